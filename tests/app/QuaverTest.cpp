/*
 * Runs a whole Quaver application object in each test and checks that every way of quitting tried
 * here lets Run return. A test builds the Quaver, drives its windows by messages, menu picks or
 * direct calls, queues a quit, and only then calls Run, which blocks until the quit has gone
 * through. Windows work in their own threads, so titles, frames and focus are read between
 * LockTarget and Unlock, and changes that arrive later are polled with WaitFor. The fixture points
 * the settings at a fresh directory, so a test that writes no preferences gets a first start.
 */
#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "app/Commands.h"
#include "app/LogWindow.h"
#include "app/Quaver.h"
#include "core/ClientCore.h"
#include "kits/app/AppDefs.h"
#include "kits/app/Application.h"
#include "kits/app/Looper.h"
#include "kits/app/Message.h"
#include "kits/app/Messenger.h"
#include "kits/interface/Menu.h"
#include "kits/interface/MenuBar.h"
#include "kits/interface/MenuItem.h"
#include "kits/interface/UserInput.h"
#include "kits/interface/Window.h"
#include "kits/kernel/OS.h"
#include "kits/support/Trace.h"
#include "testing/TestSupport.h"

namespace {

using testing_support::TempDir;
using testing_support::WaitFor;

class QuaverTest : public ::testing::Test {
protected:
    // Must happen before a Quaver is constructed; the final 1 replaces a value already in the
    // environment.
    void SetUp() override { setenv("XDG_CONFIG_HOME", settingsHome.Path().c_str(), 1); }

    // Call this before constructing the Quaver.
    void WriteSettings() {
        std::ofstream file(settingsHome.Path() / "Quaver.prefs", std::ios::binary);
        file << "USER=tester\nPASSWORD=secret\nPORT=0\nCONNECTION=4\nEMAIL=t@example.org\n"
                "SHAREDIR=\nDLPATH=\nINDEX=127.0.0.1:1\n.";
    }

    // A fixture member, so the directory outlives the Quaver on each test's stack.
    TempDir settingsHome;
};

TEST_F(QuaverTest, ClosingTheMainWindowEndsTheRun) {
    WriteSettings();
    Quaver quaver;
    ASSERT_NE(quaver.MainWindow(), nullptr);
    EXPECT_STREQ(quaver.Signature(), "application/x-vnd.Fernhill-Quaver");
    ASSERT_TRUE(quaver.MainWindowMessenger().IsValid());
    // The lock has to be released before the quit is sent, because the window's thread needs it to
    // handle messages.
    ASSERT_TRUE(quaver.MainWindowMessenger().LockTarget());
    EXPECT_STREQ(quaver.MainWindow()->Title(), "Quaver");
    EXPECT_EQ(quaver.MainWindow()->Frame().left, 100);
    EXPECT_EQ(quaver.MainWindow()->Frame().bottom, 400);
    EXPECT_FALSE(quaver.MainWindow()->IsHidden());
    quaver.MainWindow()->Unlock();

    // The close box: the window ends its loops, asks the application to
    // quit and goes; Run returns.
    ASSERT_EQ(quaver.MainWindowMessenger().SendMessage(B_QUIT_REQUESTED), B_OK);
    // The request sent above may be handled before this call; what the window then asks of the
    // application waits in the queue until Run reads it.
    quaver.Run();
    EXPECT_TRUE(testing_support::WaitFor([&] { return !quaver.MainWindowMessenger().IsValid(); }));
}

// Ctrl+Q in any other window asks the application: the main window still
// decides (running transfers ask first) and ends the program before the
// application goes.
TEST_F(QuaverTest, AQuitAskedOfTheApplicationGoesThroughTheMainWindow) {
    WriteSettings();
    Quaver quaver;
    ASSERT_EQ(be_app_messenger.SendMessage(B_QUIT_REQUESTED), B_OK);
    quaver.Run();
    EXPECT_TRUE(testing_support::WaitFor([&] { return !quaver.MainWindowMessenger().IsValid(); }));
}

TEST_F(QuaverTest, EveryMessageIsTracedAndTheSearchWindowsClosingIsPassedOn) {
    Quaver quaver;
    LogWindow* window = quaver.MainWindow();
    // A search window that has closed: the main window still remembers it
    // until the closing notice reaches it. The window's own notice waits in
    // the application's queue, which nothing reads before Run.
    ASSERT_EQ(quaver.MainWindowMessenger().SendMessage(MSG_SHOW_FIND), B_OK);
    BMessenger search;
    // The main window opens the search window in its own thread, so the messenger stays invalid
    // until that message is handled.
    ASSERT_TRUE(WaitFor([&] {
        search = window->SearchWindow();
        return search.IsValid();
    }));
    // Its thread runs once the main window has shown it.
    thread_id searchThread = 0;
    // A failed lock or a thread id that is not yet positive just means another try.
    ASSERT_TRUE(WaitFor([&] {
        if (!search.LockTarget())
            return false;
        BLooper* searchLooper = nullptr;
        (void)search.Target(&searchLooper);
        searchThread = searchLooper->Thread();
        searchLooper->Unlock();
        return searchThread > 0;
    }));
    ASSERT_EQ(search.SendMessage(B_QUIT_REQUESTED), B_OK);
    status_t ignored = B_OK;
    (void)wait_for_thread(searchThread, &ignored);
    ASSERT_FALSE(search.IsValid());
    const auto remembersSearchWindow = [&] {
        if (!quaver.MainWindowMessenger().LockTarget())
            return false;
        // The pointer is only compared with null, never followed, since the window it names may
        // already be gone.
        const bool remembers = window->ShownSearchWindow() != nullptr;
        window->Unlock();
        return remembers;
    };
    EXPECT_TRUE(remembersSearchWindow());

    BMessage other('abcd');
    BMessage closed(MSG_FIND_CLOSED);
    // Traced only with --verbose; the notice is passed on either way.
    for (const bool verbose : {true, false}) {
        // False comes last, which leaves tracing off for the tests that follow.
        set_tracing(verbose);
        testing::internal::CaptureStdout();
        // Called directly, so the output is complete when the capture ends. With tracing on, the
        // first message gives one "App Message!" line, and the second gives another plus
        // "Find_Close sent."
        quaver.MessageReceived(&other);
        quaver.MessageReceived(&closed);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  verbose ? "App Message!\nApp Message!\nFind_Close sent.\n" : "");
    }
    // The main window got the notice: it forgets the window that has gone.
    EXPECT_TRUE(WaitFor([&] { return !remembersSearchWindow(); }));
    ASSERT_EQ(quaver.MainWindowMessenger().SendMessage(B_QUIT_REQUESTED), B_OK);
    quaver.Run();
}

TEST_F(QuaverTest, QuitInTheServerMenuEndsTheRunAsTheCloseBoxDoes) {
    WriteSettings();
    Quaver quaver;
    ASSERT_TRUE(quaver.MainWindowMessenger().LockTarget());
    BMenuItem* quit = quaver.MainWindow()->MenuBar()->SubmenuAt(0)->FindItem("Quit");
    quaver.MainWindow()->Unlock();
    // Checked after unlocking, so a failure does not return with the window still locked.
    ASSERT_NE(quit, nullptr);
    ASSERT_EQ(kits::SimulatePick(quit), B_OK);
    quaver.Run();
    EXPECT_TRUE(testing_support::WaitFor([&] { return !quaver.MainWindowMessenger().IsValid(); }));
}

TEST_F(QuaverTest, TheFirstStartsRegistrationFormComesUpBesideTheMainWindowWithFocusInUsername) {
    Quaver quaver;
    ASSERT_TRUE(testing_support::WaitFor([&] {
        if (!quaver.MainWindowMessenger().LockTarget())
            return false;
        const bool open = quaver.MainWindow()->FirstRegistration().IsValid();
        quaver.MainWindow()->Unlock();
        return open;
    }));
    ASSERT_TRUE(quaver.MainWindowMessenger().LockTarget());
    // Frame and messenger are copied out under the lock, so the main window is free again before
    // the form is locked.
    const BRect main = quaver.MainWindow()->Frame();
    const bool mainShown = !quaver.MainWindow()->IsHidden();
    const BMessenger form = quaver.MainWindow()->FirstRegistration();
    quaver.MainWindow()->Unlock();
    EXPECT_TRUE(mainShown);

    BLooper* looper = nullptr;
    ASSERT_TRUE(form.LockTarget());
    auto* window = dynamic_cast<BWindow*>(form.Target(&looper));
    ASSERT_NE(window, nullptr);
    EXPECT_STREQ(window->Title(), "Registration");
    EXPECT_FALSE(window->IsHidden());
    EXPECT_FALSE(window->Frame().Intersects(main));
    ASSERT_NE(window->CurrentFocus(), nullptr);
    EXPECT_STREQ(window->CurrentFocus()->Name(), "txtUsername");
    // Quit needs the window locked and destroys it, so no Unlock follows and the pointer is dead
    // afterwards.
    window->Quit();

    ASSERT_EQ(quaver.MainWindowMessenger().SendMessage(B_QUIT_REQUESTED), B_OK);
    quaver.Run();
}

} // namespace
