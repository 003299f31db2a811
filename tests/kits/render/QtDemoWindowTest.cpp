#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QWidget>

#include "kits/app/Messenger.h"
#include "kits/interface/Alert.h"
#include "kits/interface/Button.h"
#include "kits/interface/ListView.h"
#include "kits/interface/MenuField.h"
#include "kits/interface/MenuItem.h"
#include "kits/interface/StatusBar.h"
#include "kits/interface/TextControl.h"
#include "kits/interface/UserInput.h"
#include "kits/render/qt/Screenshot.h"
#include "testing/DemoWindow.h"

namespace {

using kits::qt::ProcessEventsUntil;

// Reads the window's model under its lock.
template <typename Read> auto Locked(BWindow* window, Read read) {
    window->Lock();
    auto value = read();
    window->Unlock();
    return value;
}

std::string Shot(const char* name) {
    return kits::qt::ScreenshotDir() + "/" + name;
}

TEST(QtDemoWindow, OpensIsDrivenThroughMessagesAndIsSavedAsAScreenshot) {
    auto* window = new DemoWindow();
    window->Show();
    BMessenger messenger(window);

    ASSERT_EQ(kits::SimulateTyping(window->artist, "Beatles"), B_OK);
    ASSERT_EQ(kits::SimulateClick(window->find), B_OK);
    ASSERT_TRUE(ProcessEventsUntil(
        [&] { return Locked(window, [&] { return window->results->CountItems() == 40; }); }));
    ASSERT_EQ(kits::SimulateSelectRow(window->results, 2), B_OK);
    ASSERT_EQ(kits::SimulatePick(window->dslItem), B_OK);
    ASSERT_EQ(kits::SimulatePick(window->connectItem), B_OK);
    ASSERT_TRUE(ProcessEventsUntil([&] {
        return Locked(window, [&] {
            return window->results->CurrentSelection() == 2 &&
                   std::string(window->speed->MenuItem()->Label()) == "DSL" &&
                   std::string(window->log->Text()).find("Connecting...") != std::string::npos;
        });
    }));
    EXPECT_FLOAT_EQ(Locked(window, [&] { return window->progress->CurrentValue(); }), 420);
    EXPECT_FALSE(Locked(window, [&] { return window->find->IsEnabled(); }));

    const std::string path = Shot("demo_window.png");
    ASSERT_TRUE(kits::qt::SaveWindowScreenshot(window, path.c_str()));
    EXPECT_GT(std::filesystem::file_size(path), 10000u);

    // What a person sees: the log is black, the selected row is pink, the
    // row below it shaded blue, the header grey.
    rgb_color pixel{};
    ASSERT_TRUE(kits::qt::GrabWindowPixel(window, BPoint(700, 560), &pixel));
    EXPECT_EQ(pixel, make_color(0, 0, 0));
    const float rowTop = 20 + 150 + 1 + 2 * 16;
    ASSERT_TRUE(kits::qt::GrabWindowPixel(window, BPoint(300, rowTop + 2), &pixel));
    EXPECT_EQ(pixel, make_color(255, 240, 240));
    ASSERT_TRUE(kits::qt::GrabWindowPixel(window, BPoint(300, rowTop + 18), &pixel));
    EXPECT_EQ(pixel, make_color(255, 255, 255));
    ASSERT_TRUE(kits::qt::GrabWindowPixel(window, BPoint(300, rowTop + 34), &pixel));
    EXPECT_EQ(pixel, make_color(240, 240, 255));
    ASSERT_TRUE(kits::qt::GrabWindowPixel(window, BPoint(300, 20 + 140), &pixel));
    EXPECT_EQ(pixel, make_color(180, 180, 180));

    // An alert asked for on another thread shows, is answered, and Go returns.
    std::atomic<int32> answer{-1};
    std::thread asker([&] {
        answer = (new BAlert("Nick Taken",
                             "The Username you provided has been taken\nPlease choose another one.",
                             "OK"))
                     ->Go();
    });
    ASSERT_TRUE(ProcessEventsUntil([] { return !kits::OpenAlerts().empty(); }));
    // Waits for the alert's native window to show its model, then keeps it.
    // The alert is listed just before Go shows it: a hidden alert's model is
    // in sync too.
    BWindow* alert = nullptr;
    ASSERT_TRUE(ProcessEventsUntil([&] {
        alert = kits::OpenAlertWindow("Nick Taken");
        return alert != nullptr && !Locked(alert, [&] { return alert->IsHidden(); }) &&
               kits::qt::IsWindowSynced(alert);
    }));
    const thread_id alertThread = Locked(alert, [&] { return alert->Thread(); });
    EXPECT_TRUE(kits::qt::SaveWindowScreenshot(alert, Shot("alert.png").c_str()));
    EXPECT_TRUE(kits::PressAlertButton("Nick Taken", 0));
    ASSERT_TRUE(ProcessEventsUntil([&] { return answer.load() == 0; }));
    asker.join();

    const thread_id windowThread = Locked(window, [&] { return window->Thread(); });
    ASSERT_EQ(kits::SimulateClose(window), B_OK);
    ASSERT_TRUE(ProcessEventsUntil([&] { return !messenger.IsValid(); }));
    // Both looper threads must be gone before the process's statics are: one
    // that ends after Qt's thread storage has gone crashes on its way out.
    status_t ignored;
    (void)wait_for_thread(alertThread, &ignored);
    (void)wait_for_thread(windowThread, &ignored);
}

} // namespace

namespace {

// Every window carries the program's icon, not the window manager's
// generic one: here the built-in picture, as no icon theme holds it.
TEST(QtDemoWindow, TheWindowCarriesTheProgramsIcon) {
    auto* window = new DemoWindow();
    window->Show();
    BMessenger messenger(window);
    QWidget* native = nullptr;
    ASSERT_TRUE(ProcessEventsUntil([&] {
        native = Locked(window, [&] { return kits::qt::ViewWidget(window->log); });
        return native != nullptr;
    }));
    const QImage icon = native->window()->windowIcon().pixmap(32, 32).toImage();
    ASSERT_FALSE(icon.isNull());
    // The tile is blue, the note white, the corners clear.
    const QColor tile = icon.pixelColor(6, 26);
    EXPECT_GT(tile.blue(), 150);
    EXPECT_LT(tile.red(), 100);
    EXPECT_EQ(icon.pixelColor(16, 20), QColor(Qt::white));
    EXPECT_EQ(icon.pixelColor(0, 0).alpha(), 0);
    if (window->Lock())
        window->Quit();
    ASSERT_TRUE(ProcessEventsUntil([&] { return !messenger.IsValid(); }));
}

} // namespace
