#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include <QTimer>
#include <QWidget>
#include <QtTest/QTest>

#include "kits/app/AppDefs.h"
#include "kits/app/Application.h"
#include "kits/app/Messenger.h"
#include "kits/interface/Button.h"
#include "kits/interface/Window.h"
#include "kits/render/qt/Screenshot.h"
#include "testing/TestSupport.h"

namespace {

// A window that refuses every quit request, as a panel that only hides does.
class StubbornWindow : public BWindow {
public:
    StubbornWindow()
        : BWindow(BRect(50, 50, 250, 150), "Stubborn", B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL,
                  0, B_CURRENT_WORKSPACE) {}
    bool QuitRequested() override { return false; }
};

// Asks itself to quit once its loop runs, so the request arrives inside the
// toolkit's event loop.
class QuittingApp : public BApplication {
public:
    QuittingApp() : BApplication("application/x-vnd.Fernhill-Quaver-test") {}
    void ReadyToRun() override { (void)be_app_messenger.SendMessage(B_QUIT_REQUESTED); }
};

// Runs app; a hang would block the test program for good, so a Run that
// has not returned within a minute ends it, saying why.
void RunOrEnd(BApplication& app, const char* why) {
    std::atomic<bool> returned{false};
    std::thread watchdog([&] {
        if (!testing_support::WaitFor([&] { return returned.load(); }, std::chrono::seconds(60))) {
            std::fprintf(stderr, "%s\n", why);
            std::_Exit(1);
        }
    });
    app.Run();
    returned = true;
    watchdog.join();
}

TEST(QtMainLoop, TheApplicationQuitsWhileAWindowStaysOpen) {
    QuittingApp app;
    auto* window = new StubbornWindow();
    window->Show();
    BMessenger messenger(window);

    RunOrEnd(app, "Run() did not return once the application quit");

    EXPECT_TRUE(messenger.IsValid()) << "the window decides for itself";
    ASSERT_TRUE(messenger.LockTarget());
    // The window's thread must be gone before the application and the
    // process's statics are.
    const thread_id windowThread = window->Thread();
    window->Quit();
    status_t ignored;
    (void)wait_for_thread(windowThread, &ignored);
}

// Says when it was asked to quit, and agrees.
class CountingApp : public BApplication {
public:
    CountingApp() : BApplication("application/x-vnd.Fernhill-Quaver-test") {}
    // Runs on the application thread.
    bool QuitRequested() override {
        asked = true;
        return true;
    }
    std::atomic<bool> asked{false};
};

// A window with no menu, so no Quit item of its own: Ctrl+Q typed in it
// asks the application.
TEST(QtMainLoop, CtrlQInAWindowWithoutAQuitItemAsksTheApplicationToQuit) {
    CountingApp app;
    auto* window = new BWindow(BRect(50, 50, 250, 150), "Plain", B_TITLED_WINDOW_LOOK,
                               B_NORMAL_WINDOW_FEEL, 0, B_CURRENT_WORKSPACE);
    auto* button = new BButton(BRect(10, 10, 100, 34), "Press", "Press", nullptr);
    window->AddChild(button);
    window->Show();
    BMessenger messenger(window);

    // Inside the toolkit's loop, once the button shows: the key goes to it
    // and, unused there, to its window.
    QTimer press;
    QObject::connect(&press, &QTimer::timeout, [&] {
        QWidget* widget = kits::qt::MirrorWidget(window, button, std::chrono::milliseconds(0));
        if (widget == nullptr || !widget->isVisible())
            return;
        press.stop();
        QTest::keyClick(widget, Qt::Key_Q, Qt::ControlModifier);
    });
    press.start(20);

    RunOrEnd(app, "Ctrl+Q did not reach the application");
    EXPECT_TRUE(app.asked.load());

    ASSERT_TRUE(messenger.LockTarget());
    const thread_id windowThread = window->Thread();
    window->Quit();
    status_t ignored;
    (void)wait_for_thread(windowThread, &ignored);
}

} // namespace
