/*
 * Drives the main window from the test's thread and checks its log, menus, layout, start and
 * closing. A typical test writes a settings file, opens the window, acts on it through LogMessage
 * or a posted message, and reads the log back as lines with text and colour. The settings have to
 * be written before OpenWindow, since the start depends on them. Views, menus and other window
 * state are read between LockTarget and Unlock, while posted commands are handled on the window's
 * own thread, so their effects are waited for. The two frame calculations are tested on plain
 * rectangles, without the fixture.
 */
#include <atomic>
#include <thread>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "MainWindowFixture.h"
#include "app/Commands.h"
#include "app/PeopleDesk.h"
#include "app/TransfersDesk.h"
#include "kits/app/Message.h"
#include "kits/interface/Menu.h"
#include "kits/interface/MenuBar.h"
#include "kits/interface/MenuItem.h"
#include "kits/interface/ScrollView.h"
#include "kits/interface/TextControl.h"
#include "kits/interface/TextLog.h"
#include "kits/interface/UserInput.h"
#include "testing/WindowForward.h"
#include "windows/people/NamePromptWindow.h"

namespace app_testing {
namespace {

using LogWindowTest = MainWindowTest;

TEST_F(LogWindowTest, StartupNoticeIsFiveStatusLinesThenAnEmptyLine) {
    // With a settings file in place the user counts as registered. Without one the start would be
    // a first start, which also puts up the registration form.
    WriteSettings("127.0.0.1:1");
    OpenWindow();
    const std::vector<LogLine> lines = Lines();
    // An assertion that stops the test, because the fixed indexes below would read past the end of
    // a shorter log.
    ASSERT_EQ(lines.size(), 6u);
    for (const LogLine& line : lines)
        EXPECT_EQ(line.color, kBlue);
    EXPECT_NE(lines[0].text.find("Quaver"), std::string::npos);
    EXPECT_NE(lines[0].text.find("0.4"), std::string::npos);
    EXPECT_NE(lines[1].text.find("GNU General Public License"), std::string::npos);
    EXPECT_NE(lines[2].text.find("WARRANTY"), std::string::npos);
    EXPECT_NE(lines[3].text.find("LICENSE"), std::string::npos);
    // The sixth line is the empty one that sets the notice apart from whatever is logged next. The
    // fifth, lines[4], is held only to its colour and to the count.
    EXPECT_EQ(lines[5].text, "");
    // The view belongs to the window's thread, so its attributes are read under the window's lock.
    ASSERT_TRUE(messenger.LockTarget());
    BTextView* logView = LogView();
    ASSERT_NE(logView, nullptr);
    EXPECT_TRUE(logView->IsStylable());
    EXPECT_FALSE(logView->IsEditable());
    EXPECT_TRUE(logView->IsSelectable());
    EXPECT_TRUE(logView->DoesWordWrap());
    EXPECT_EQ(logView->ViewColor(), make_color(0, 0, 0, 0));
    BFont font;
    logView->GetFontAndColor(0, &font);
    EXPECT_TRUE(font.IsBold());
    window->Unlock();
}

// Kind 7 stands for a kind without a colour of its own. It is logged once after red and once after
// green, so that a fixed fallback colour could not pass both times.
TEST_F(LogWindowTest, EachKindOfLineHasItsColourAndOtherKindsKeepThePreviousOne) {
    WriteSettings("127.0.0.1:1");
    OpenWindow();
    struct Case {
        const char* text;
        unsigned short kind;
        rgb_color color;
    };
    const Case cases[] = {
        {"an error", LOG_ERROR, kRed},      {"kind seven after red", 7, kRed},
        {"a message", LOG_MESSAGE, kGreen}, {"kind seven after green", 7, kGreen},
        {"a status", LOG_STATUS, kBlue},
    };
    // The order of the table matters: each "kind seven" entry takes its colour from the entry
    // logged just before it. The texts are all different because the lines are looked up by text
    // afterwards.
    for (const Case& c : cases)
        window->LogMessage(c.text, c.kind);
    for (const Case& c : cases) {
        const std::optional<LogLine> line = FindLine(c.text);
        ASSERT_TRUE(line.has_value()) << c.text;
        EXPECT_EQ(line->color, c.color) << c.text;
    }
}

// LogMessage starts a new line for the next text by itself, so the newline inside "first\n" adds a
// second break, and "second" comes after an empty line.
TEST_F(LogWindowTest, ATextEndingInANewlineLeavesAnEmptyLine) {
    WriteSettings("127.0.0.1:1");
    OpenWindow();
    window->LogMessage("first\n", LOG_STATUS);
    window->LogMessage("second", LOG_ERROR);
    EXPECT_EQ(TextsAfterNotice(), (std::vector<std::string>{"first", "", "second"}));
}

// A flood of lines leaves the latest 5,000, each in its colour; texts that
// hold newlines count as the lines they make.
TEST_F(LogWindowTest, TheLogKeepsTheLatestFiveThousandLines) {
    WriteSettings("127.0.0.1:1");
    OpenWindow();
    // Even numbers are blue and odd ones red, so a colour that slipped by one line while old lines
    // were dropped would show.
    for (int i = 0; i < 6000; ++i)
        window->LogMessage(("line " + std::to_string(i)).c_str(),
                           i % 2 == 0 ? LOG_STATUS : LOG_ERROR);
    window->LogMessage("two\nlines", LOG_MESSAGE);
    const std::vector<LogLine> lines = Lines();
    ASSERT_EQ(lines.size(), 5000u);
    EXPECT_EQ(lines.front().text, "line 1002");
    EXPECT_EQ(lines.front().color, kBlue);
    EXPECT_EQ(lines[1].text, "line 1003");
    EXPECT_EQ(lines[1].color, kRed);
    EXPECT_EQ(lines[4997].text, "line 5999");
    EXPECT_EQ(lines[4998].text, "two");
    EXPECT_EQ(lines.back().text, "lines");
    EXPECT_EQ(lines.back().color, kGreen);
}

// Both threads call LogMessage without taking the window's lock themselves, so text and colour
// have to go in as one step. If they did not, a line could be split by the other thread's or take
// its colour.
TEST_F(LogWindowTest, TwoThreadsWriteWholeLinesEachInItsOwnColour) {
    WriteSettings("127.0.0.1:1");
    OpenWindow();
    constexpr int kEach = 200;
    std::thread statuses([this] {
        for (int i = 0; i < kEach; ++i)
            window->LogMessage(("status " + std::to_string(i)).c_str(), LOG_STATUS);
    });
    std::thread errors([this] {
        for (int i = 0; i < kEach; ++i)
            window->LogMessage(("error " + std::to_string(i)).c_str(), LOG_ERROR);
    });
    statuses.join();
    errors.join();
    // The next number expected from each thread. The lines of the two may interleave in any way,
    // but within one thread they must keep their order. The notice lines match neither prefix and
    // are passed over.
    int seen[2] = {0, 0};
    for (const LogLine& line : Lines()) {
        if (line.text.rfind("status ", 0) == 0) {
            EXPECT_EQ(line.text, "status " + std::to_string(seen[0]++));
            EXPECT_EQ(line.color, kBlue);
        } else if (line.text.rfind("error ", 0) == 0) {
            EXPECT_EQ(line.text, "error " + std::to_string(seen[1]++));
            EXPECT_EQ(line.color, kRed);
        }
    }
    // A line missing in the middle already upsets the numbering above; lines missing at the end
    // show only in these totals.
    EXPECT_EQ(seen[0], kEach);
    EXPECT_EQ(seen[1], kEach);
}

// The window is 500 wide and 300 high, and the form ends at x = 609. Beside it the window starts
// at 620 and would end at 1120. On a screen ending at 1023 it is cut to 1013, 10 short of the
// edge. On one ending at 799 too little width is left, so it goes below the form at its full size,
// from 449 + 30 = 479.
TEST(LogWindowFrames, BesideTheRegistrationFormOnTheFirstStart) {
    const BRect own(100, 100, 600, 400);
    const BRect form(20, 30, 609, 449);
    const struct {
        BRect screen;
        BRect frame;
    } cases[] = {
        // To the right, as wide as it was.
        {BRect(0, 0, 1919, 1079), BRect(620, 30, 1120, 330)},
        // To the right, narrowed to the screen.
        {BRect(0, 0, 1023, 767), BRect(620, 30, 1013, 330)},
        // No room beside: below.
        {BRect(0, 0, 799, 599), BRect(20, 479, 520, 779)},
    };
    for (const auto& c : cases) {
        const BRect frame = LogWindow::FrameBeside(own, form, c.screen);
        EXPECT_EQ(frame, c.frame) << c.screen.right;
        EXPECT_FALSE(frame.Intersects(form)) << c.screen.right;
    }
}

TEST_F(LogWindowTest, MenusAndLogSitInTheWindowAsLaidOut) {
    WriteSettings("127.0.0.1:1");
    OpenWindow();
    ASSERT_TRUE(messenger.LockTarget());
    ASSERT_NE(window->MenuBar(), nullptr);
    EXPECT_STREQ(window->MenuBar()->Name(), "Quaver Menu");
    EXPECT_EQ(window->MenuBar()->CountItems(), 3);
    struct Item {
        int menu;
        const char* label;
        uint32 command;
        char shortcut;
    };
    // Labels, commands and shortcuts users rely on. "Connect To" is absent because it holds a
    // submenu rather than sending a command; it is checked by position below.
    const Item items[] = {
        {0, "Register", MSG_SHOW_REGISTRATION, 'R'}, {0, "Connect", MSG_CONNECT, 'S'},
        {0, "Disconnect", MSG_DISCONNECT, 'D'},      {0, "Preferences", MSG_SHOW_PREFERENCES, 'P'},
        {0, "Quit", B_QUIT_REQUESTED, 'Q'},          {1, "Find", MSG_SHOW_FIND, 'F'},
        {1, "Rescan Share", MSG_RESCAN_SHARE, 'U'},  {1, "Transfers", MSG_SHOW_TRANSFERS, 'T'},
        {2, "Browse...", MSG_PROMPT_BROWSE, 'B'},    {2, "Who Is...", MSG_PROMPT_WHOIS, 'I'},
        {2, "Message...", MSG_PROMPT_MESSAGE, 'M'},  {2, "Hotlist", MSG_SHOW_HOTLIST, 'H'},
        {2, "Channels", MSG_SHOW_CHANNELS, 'L'},
    };
    EXPECT_STREQ(window->MenuBar()->ItemAt(0)->Label(), "Server");
    EXPECT_STREQ(window->MenuBar()->ItemAt(1)->Label(), "MP3's");
    EXPECT_STREQ(window->MenuBar()->ItemAt(2)->Label(), "People");
    // Register, Connect, Disconnect, Connect To, Preferences, a separator and Quit.
    EXPECT_EQ(window->MenuBar()->SubmenuAt(0)->CountItems(), 7);
    EXPECT_STREQ(window->MenuBar()->SubmenuAt(0)->ItemAt(3)->Label(), "Connect To");
    EXPECT_NE(window->MenuBar()->SubmenuAt(0)->SubmenuAt(3), nullptr);
    // Find, Rescan Share and Transfers.
    EXPECT_EQ(window->MenuBar()->SubmenuAt(1)->CountItems(), 3);
    // Browse, Who Is and Message, a separator, Hotlist and Channels.
    EXPECT_EQ(window->MenuBar()->SubmenuAt(2)->CountItems(), 6);
    for (const Item& item : items) {
        BMenuItem* found = window->MenuBar()->SubmenuAt(item.menu)->FindItem(item.label);
        EXPECT_NE(found, nullptr) << item.label;
        // A missing item is reported and skipped, so that the rest of the table is still checked
        // and no null pointer is followed.
        if (found == nullptr)
            continue;
        EXPECT_EQ(found->Command(), item.command) << item.label;
        EXPECT_EQ(found->Shortcut(), item.shortcut) << item.label;
    }
    // The cast gives null both when no view has this name and when the view found is of another
    // class.
    auto* scrollView = dynamic_cast<BScrollView*>(window->FindView("scrollTextView"));
    ASSERT_NE(scrollView, nullptr);
    BTextView* logView = LogView();
    ASSERT_NE(logView, nullptr);
    EXPECT_EQ(scrollView->Target(), logView);
    EXPECT_GT(logView->Frame().top, 0);
    // The status bar spans the window's bottom, under the log and its bars.
    BView* bar = window->FindView("statusBar");
    ASSERT_NE(bar, nullptr);
    const BRect bounds = window->Bounds();
    EXPECT_EQ(bar->Frame().bottom, bounds.bottom);
    EXPECT_EQ(bar->Frame().left, bounds.left);
    EXPECT_EQ(bar->Frame().right, bounds.right);
    EXPECT_LT(scrollView->Frame().bottom, bar->Frame().top);
    // Following left, right and bottom keeps the bar as wide as the window and at its lower edge
    // when the window is resized.
    EXPECT_EQ(bar->ResizingMode(), uint32(B_FOLLOW_LEFT_RIGHT | B_FOLLOW_BOTTOM));
    window->Unlock();
}

// The frame starts at (30, 40) and is at most 800 by 600, hence 830 and 640 on the larger screens.
// On the smallest one the same margins apply on the far sides: 799 - 30 = 769 and 599 - 40 = 559.
TEST(FindWindowFrame, FitsTheScreenAndStaysWithin800By600) {
    struct Case {
        BRect screen;
        BRect expected;
    };
    const Case cases[] = {
        {BRect(0, 0, 1023, 767), BRect(30, 40, 830, 640)},
        {BRect(0, 0, 799, 599), BRect(30, 40, 769, 559)},
        {BRect(0, 0, 1919, 1079), BRect(30, 40, 830, 640)},
    };
    for (const Case& c : cases) {
        const BRect frame = LogWindow::FindWindowFrame(c.screen);
        EXPECT_EQ(frame.left, c.expected.left);
        EXPECT_EQ(frame.top, c.expected.top);
        EXPECT_EQ(frame.right, c.expected.right);
        EXPECT_EQ(frame.bottom, c.expected.bottom);
    }
}

TEST_F(LogWindowTest, SettingsFileDecidesWhetherTheUserCountsAsRegistered) {
    OpenWindow();
    EXPECT_FALSE(window->Client().GetSession().Registered());
    // The first window has to go before the file is written, so that the second start is the one
    // that finds it.
    CloseWindow();
    WriteSettings("127.0.0.1:1");
    OpenWindow();
    EXPECT_TRUE(window->Client().GetSession().Registered());
}

// A FIFO in place of the settings file holds nothing up: the window opens
// as without a file, with an error line that says why.
TEST_F(LogWindowTest, ASettingsFileThatIsNoRegularFileIsSaidSoAndTheStartGoesOn) {
    const std::string path = settingsHome / "Quaver.prefs";
    // Opening a FIFO for reading normally blocks until a writer appears, and none does here. A
    // start that simply opened the path would hang.
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    OpenWindow();
    EXPECT_FALSE(window->Client().GetSession().Registered());
    const std::optional<LogLine> line =
        FindLine("Could Not Read The Settings File " + path + ": It Is Not A Regular File");
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(line->color, kRed);
}

// A flood of long lines keeps the log within its bytes, each line cut with
// the mark, the latest last.
TEST_F(LogWindowTest, LongLinesAreCutAndTheLogKeepsToItsBytes) {
    WriteSettings("127.0.0.1:1");
    OpenWindow();
    for (int i = 0; i < 1000; ++i)
        window->LogMessage(("line " + std::to_string(i) + " " + std::string(65535, 'x')).c_str(),
                           LOG_ERROR);
    const std::vector<LogLine> lines = Lines();
    ASSERT_FALSE(lines.empty());
    // Counts one byte more than the text for each line, for its newline, as both limits include
    // it.
    size_t bytes = 0;
    for (const LogLine& line : lines) {
        bytes += line.text.size() + 1;
        EXPECT_LE(line.text.size() + 1, LogWindow::kMaxLogLineBytes);
    }
    EXPECT_LE(bytes, LogWindow::kMaxLogBytes);
    EXPECT_EQ(lines.back().text.rfind("line 999 xxx", 0), 0u);
    // The cut line ends in the mark itself, so the mark's bytes count towards the limit on the
    // line.
    EXPECT_EQ(lines.back().text.substr(lines.back().text.size() - TextLog::CutMark().size()),
              TextLog::CutMark());
    EXPECT_EQ(lines.back().color, kRed);
}

// The application's queue goes from 0 to 1 message: closing the window posts to it exactly once,
// even though no connection was ever made.
TEST_F(LogWindowTest, ClosingBeforeAnyConnectQuitsTheApplication) {
    WriteSettings("127.0.0.1:1");
    OpenWindow();
    EXPECT_EQ(app->CountQueuedMessages(), 0);
    CloseWindow();
    EXPECT_FALSE(messenger.IsValid());
    EXPECT_EQ(app->CountQueuedMessages(), 1);
}

TEST_F(LogWindowTest, ClosingWaitsUntilTheSearchWindowHasGone) {
    WriteSettings("127.0.0.1:1");
    OpenWindow();
    const BMessenger search = ShowSearchWindow();
    ASSERT_TRUE(search.IsValid());
    // The check below follows at once, without WaitFor: closing the main window must itself wait
    // for the search window to end.
    CloseWindow();
    // The search window's Quit posts to the application, which main()
    // deletes once the main window has ended: it must be gone by then.
    EXPECT_FALSE(search.LockTarget());
}

TEST_F(LogWindowTest, FindBringsTheSearchWindowForwardWithoutWaitingForItsLock) {
    // The search window logs under its own lock (a Get logs its request):
    // Find, handled under the main window's lock, must not wait for that
    // lock, or each window waits for the other's.
    WriteSettings("127.0.0.1:1");
    OpenWindow();
    const BMessenger search = ShowSearchWindow();
    ASSERT_TRUE(search.IsValid());
    // Lets the search window finish what is already queued, before this thread takes its lock and
    // holds it up.
    ASSERT_TRUE(testing_support::WaitForLooperQueue(search));
    BWindow* found = testing_support::LockHidden(search);
    ASSERT_NE(found, nullptr);
    // This thread now stands in for the search window's, at work under its
    // lock: Find is handled meanwhile, and then a line is logged.
    const status_t posted = messenger.SendMessage(MSG_SHOW_FIND);
    std::atomic<bool> handled{false};
    // The wait for the main window runs on a thread of its own, so that a blocked Find leaves this
    // thread free to give up and release the lock.
    std::thread probe([&] { handled = WaitForWindowQueue(); });
    const bool answered = WaitFor([&] { return handled.load(); });
    const char* line = "Logged under the search window's lock";
    // If Find is stuck, the main window's lock is taken and logging would block this thread too,
    // with the search window's lock never released.
    if (answered)
        window->LogMessage(line, LOG_STATUS);
    // Unlocking comes before the join: were Find waiting for this lock, the probe could not end
    // until it is free. The results are checked only after the join, since leaving the test with
    // the thread unjoined would terminate the program.
    found->Unlock();
    probe.join();
    EXPECT_EQ(posted, B_OK);
    EXPECT_TRUE(answered) << "Find waited for the search window's lock";
    EXPECT_TRUE(HasLine(line));
    // Once free, the search window shows itself and comes forward.
    EXPECT_TRUE(testing_support::WaitComesForward(search, found));
}

TEST_F(LogWindowTest, SearchesAndDownloadRequestsAreQueuedWhileOffline) {
    WriteSettings("127.0.0.1:1");
    OpenWindow();
    BMessage find(MSG_FIND);
    find.AddString("FindString", "FILENAME CONTAINS \"abba\" MAX_RESULTS 100");
    BMessage get(MSG_GET);
    get.AddString("GetString", "bob \"C:\\song.mp3\"");
    get.AddString("ResultLine",
                  "\"C:\\song.mp3\" 0123456789abcdef0123456789abcdef 1000 128 44100 60 bob 1 3");
    ASSERT_EQ(messenger.SendMessage(&find), B_OK);
    ASSERT_EQ(messenger.SendMessage(&get), B_OK);
    // The window's thread handles the two messages in its own time, so the count is waited for.
    // With no connection open nothing drains the queue, and both entries stay in it.
    ASSERT_TRUE(WaitFor([&] { return window->Client().GetSession().ServerOutbox().Count() == 2; }));
    EXPECT_TRUE(window->Client().GetSession().OutboxPending());
}

} // namespace
} // namespace app_testing

namespace app_testing {
namespace {

TEST_F(LogWindowTest, ThePeopleMenuOpensAPromptWhoseNameOpensTheUsersFiles) {
    WriteSettings("127.0.0.1:1");
    OpenWindow();
    ASSERT_TRUE(messenger.LockTarget());
    BMenu* people = window->MenuBar()->SubmenuAt(2);
    // The lookups tolerate null and the assertions wait until after Unlock, so that a failed one
    // does not leave the test with the window still locked.
    BMenuItem* browse = people != nullptr ? people->FindItem("Browse...") : nullptr;
    BMenuItem* hotlist = people != nullptr ? people->FindItem("Hotlist") : nullptr;
    window->Unlock();
    ASSERT_NE(browse, nullptr);
    ASSERT_NE(hotlist, nullptr);

    ASSERT_EQ(kits::SimulatePick(browse), B_OK);
    BMessenger prompt;
    // The assignment inside the condition keeps the messenger that was found valid for use after
    // the wait.
    ASSERT_TRUE(WaitFor([&] { return (prompt = window->People().PromptMessenger()).IsValid(); }));
    BTextControl* field = nullptr;
    ASSERT_TRUE(prompt.LockTarget());
    BLooper* looper = nullptr;
    prompt.Target(&looper);
    auto* promptWindow = static_cast<NamePromptWindow*>(looper);
    EXPECT_STREQ(promptWindow->Title(), "Browse");
    field = dynamic_cast<BTextControl*>(promptWindow->FindView("txtName"));
    looper->Unlock();
    // No button is pressed after this: typing the name has to be enough to open the browse window.
    ASSERT_EQ(kits::SimulateTyping(field, "benny", true), B_OK);
    ASSERT_TRUE(WaitFor([&] { return window->People().BrowseWindowFor("benny").IsValid(); }));
    // Offline, the request waits in the queue for the connection.
    EXPECT_EQ(window->Client().GetSession().ServerOutbox().Count(), 1u);

    ASSERT_EQ(kits::SimulatePick(hotlist), B_OK);
    EXPECT_TRUE(WaitFor([&] { return window->People().HotlistMessenger().IsValid(); }));
}

} // namespace
} // namespace app_testing
