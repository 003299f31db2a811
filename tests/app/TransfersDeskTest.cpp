/*
 * Checks how the main window's transfers desk reacts to transfer events: when quitting asks first,
 * when the list window opens by itself, and how the menu reaches it. Tests build events with
 * Running, adjust their state and hand them to the desk's feed. The main window and the list each
 * have a lock, and the helpers release the first before taking the second. Where a test expects
 * nothing to happen, it first lets the main window's queue drain, so that a late reaction cannot
 * be missed.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>

#include "app/MainWindowFixture.h"
#include "app/TransfersDesk.h"
#include "kits/interface/Alert.h"
#include "kits/interface/Button.h"
#include "kits/interface/MenuBar.h"
#include "kits/interface/MenuItem.h"
#include "kits/interface/UserInput.h"
#include "testing/WindowForward.h"
#include "transfer/TransferTexts.h"

namespace {

using app_testing::MainWindowTest;
using testing_support::WaitFor;

// Builds an event for a transfer under way, 10 of 1000 bytes done. The id also names the song, so
// Running(2) is for "Song 2.mp3"; tests that need another state overwrite it.
TransferEvent Running(uint64 id, TransferDirection direction = TransferDirection::Down) {
    TransferEvent event;
    event.id = id;
    event.direction = direction;
    event.state = TransferState::Transferring;
    event.user = "holder";
    event.remoteName = "C:\\Music\\Song " + std::to_string(id) + ".mp3";
    event.size = 1000;
    event.done = 10;
    return event;
}

class TransfersDeskTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // The final 1 replaces a value already set. It has to be in place before a test opens the
        // window, so that state goes to the temporary directory.
        setenv("XDG_STATE_HOME", (settingsHome / "state").c_str(), 1);
    }

    // False also when the main window cannot be locked, so a false answer alone does not prove
    // that the list was closed.
    bool ListOpen() {
        if (!messenger.LockTarget())
            return false;
        const bool open = window->Transfers().List().IsValid();
        window->Unlock();
        return open;
    }

    // Copies the list's messenger under the main window's lock and lets that go before locking the
    // list, so the two locks are not held together. An empty title means that one of the windows
    // could not be locked.
    std::string ListTitle() {
        if (!messenger.LockTarget())
            return std::string();
        const BMessenger list = window->Transfers().List();
        window->Unlock();
        std::string title;
        if (list.LockTarget()) {
            BLooper* looper = nullptr;
            (void)list.Target(&looper);
            title = static_cast<BWindow*>(looper)->Title();
            looper->Unlock();
        }
        return title;
    }

    // Asks the window to close as its close box does.
    void AskToQuit() { ASSERT_EQ(messenger.SendMessage(B_QUIT_REQUESTED), B_OK); }
};

TEST_F(TransfersDeskTest, QuitWithNothingRunningAsksNothing) {
    OpenWindow();
    TransferEvent done = Running(1);
    done.state = TransferState::Complete;
    window->Transfers().Feed().TransferChanged(done);
    // The thread id is taken while the window still exists; after the quit the pointer may no
    // longer be used.
    const thread_id thread = window->Thread();
    AskToQuit();
    status_t ignored;
    wait_for_thread(thread, &ignored);
    EXPECT_FALSE(messenger.IsValid());
    EXPECT_TRUE(kits::OpenAlerts().empty());
    // A window deletes itself when it quits, so the pointer would be left dangling.
    window = nullptr;
}

TEST_F(TransfersDeskTest, QuitWhileTransfersRunAsksAndEscapeKeepsThemRunning) {
    OpenWindow();
    window->Transfers().Feed().TransferChanged(Running(1));
    window->Transfers().Feed().TransferChanged(Running(2));
    window->Transfers().Feed().TransferChanged(Running(3, TransferDirection::Up));
    AskToQuit();
    ASSERT_TRUE(WaitFor([] { return kits::OpenAlertWindow("Quit") != nullptr; }));
    const kits::OpenAlert shown = kits::OpenAlerts().front();
    EXPECT_EQ(shown.text, QuitAlertText(2, 1));
    EXPECT_NE(shown.text.find(".part"), std::string::npos);
    EXPECT_EQ(shown.buttons, (std::vector<std::string>{"Quit", "Keep Running"}));
    BAlert* alert = kits::OpenAlertWindow("Quit");
    ASSERT_TRUE(alert->Lock());
    EXPECT_TRUE(alert->ButtonAt(1)->IsDefault()) << "Keep Running is the default";
    alert->Unlock();

    // Asked again while it is up: still one alert.
    AskToQuit();
    // The second request must have been handled before the alerts are counted, or the count of one
    // would prove nothing.
    ASSERT_TRUE(testing_support::WaitForLooperQueue(messenger));
    EXPECT_EQ(kits::OpenAlerts().size(), 1u);
    ASSERT_EQ(kits::SimulateKeyDown(alert, "\x1b"), B_OK);
    ASSERT_TRUE(WaitFor([] { return kits::OpenAlerts().empty(); }));
    // The alert closing does not mean that its answer has been handled. The queue is drained
    // first, so that a wrongly started quit would show.
    ASSERT_TRUE(testing_support::WaitForLooperQueue(messenger));
    EXPECT_TRUE(messenger.IsValid()) << "Escape keeps the program running";

    // Quit in the alert quits.
    const thread_id thread = window->Thread();
    AskToQuit();
    ASSERT_TRUE(WaitFor([] { return kits::OpenAlertWindow("Quit") != nullptr; }));
    // Button 0 is Quit and button 1 is Keep Running, in the order checked above.
    ASSERT_TRUE(kits::PressAlertButton("Quit", 0));
    status_t ignored;
    wait_for_thread(thread, &ignored);
    EXPECT_FALSE(messenger.IsValid());
    window = nullptr;
}

TEST_F(TransfersDeskTest, TheMenuOpensTheListAndTheFirstTransferOpensItByItself) {
    OpenWindow();
    ASSERT_TRUE(messenger.LockTarget());
    BMenuItem* item = window->MenuBar()->FindItem("Transfers");
    ASSERT_NE(item, nullptr);
    uint32 modifiers = 0;
    EXPECT_EQ(item->Shortcut(&modifiers), 'T');
    window->Unlock();
    ASSERT_EQ(kits::SimulatePick(item), B_OK);
    ASSERT_TRUE(WaitFor([&] { return ListOpen(); }));
    EXPECT_EQ(ListTitle(), "Transfers");
    // The desk is the main window's: touched with its lock held.
    ASSERT_TRUE(messenger.LockTarget());
    (void)window->Transfers().CloseList();
    window->Unlock();
    ASSERT_TRUE(WaitFor([&] { return !ListOpen(); }));
    CloseWindow();

    // A new run: a download kept from the last one is no transfer of this
    // run; its first transfer opens the list.
    OpenWindow();
    TransferEvent kept = Running(2);
    kept.state = TransferState::Queued;
    kept.fromEarlierRun = true;
    window->Transfers().Feed().TransferChanged(kept);
    // The list staying closed can be judged only after the event's message has been handled.
    ASSERT_TRUE(testing_support::WaitForLooperQueue(messenger));
    TransferEvent queued = Running(1);
    queued.state = TransferState::Queued;
    EXPECT_FALSE(ListOpen());
    window->Transfers().Feed().TransferChanged(queued);
    ASSERT_TRUE(WaitFor([&] { return ListOpen(); }));
    queued.state = TransferState::Cancelled;
    window->Transfers().Feed().TransferChanged(queued);
}

TEST_F(TransfersDeskTest, TheMenuBringsTheListForwardWithoutWaitingForItsLock) {
    // The list's commands log under its lock (a queued download cancelled):
    // the menu's Transfers, handled under the main window's lock, must not
    // wait for that lock, or each window waits for the other's.
    OpenWindow();
    Post(MSG_SHOW_TRANSFERS);
    ASSERT_TRUE(WaitFor([&] { return ListOpen(); }));
    ASSERT_TRUE(messenger.LockTarget());
    const BMessenger list = window->Transfers().List();
    window->Unlock();
    // Lets the list finish the work of opening before this thread takes its lock.
    ASSERT_TRUE(testing_support::WaitForLooperQueue(list));
    BWindow* shown = testing_support::LockHidden(list);
    ASSERT_NE(shown, nullptr);
    // This thread now stands in for the list's, at work under its lock:
    // the menu's command is handled meanwhile, and then a line is logged.
    const status_t posted = messenger.SendMessage(MSG_SHOW_TRANSFERS);
    // Written by the probe thread while this one polls it, hence atomic.
    std::atomic<bool> handled{false};
    // The wait for the main window's queue runs on a thread of its own, so a blocked window shows
    // as a time-out here and not as a hang. No ASSERT may stand between here and the join:
    // returning with a joinable thread ends the program.
    std::thread probe([&] { handled = WaitForWindowQueue(); });
    const bool answered = WaitFor([&] { return handled.load(); });
    const char* line = "Logged under the list's lock";
    if (answered)
        window->LogMessage(line, LOG_STATUS);
    // The lock goes before the join. If the menu's command is stuck on it, the probe can finish
    // only once it is free.
    shown->Unlock();
    probe.join();
    EXPECT_EQ(posted, B_OK);
    EXPECT_TRUE(answered) << "Transfers waited for the list's lock";
    EXPECT_TRUE(HasLine(line));
    // Once free, the list shows itself and comes forward.
    EXPECT_TRUE(testing_support::WaitComesForward(list, shown));
}

TEST_F(TransfersDeskTest, TheSettingKeepsTheListClosedAtTheFirstTransfer) {
    WriteSettings("127.0.0.1:1");
    // Opened for appending, so the settings just written stay; the leading newline keeps the new
    // entry off an unfinished last line.
    std::ofstream(settingsHome / "Quaver.prefs", std::ios::app) << "\nOPENTRANSFERS=0\n";
    OpenWindow();
    TransferEvent ended = Running(1);
    ended.state = TransferState::Failed;
    window->Transfers().Feed().TransferChanged(ended);
    ASSERT_TRUE(testing_support::WaitForLooperQueue(messenger));
    EXPECT_FALSE(ListOpen());
}

} // namespace
