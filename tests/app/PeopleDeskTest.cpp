#include "app/PeopleDesk.h"
#include "windows/people/UnreadWindow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/Commands.h"
#include "kits/app/Application.h"
#include "kits/app/Looper.h"
#include "kits/app/Message.h"
#include "kits/interface/ListView.h"
#include "kits/interface/StringView.h"
#include "kits/interface/TextControl.h"
#include "kits/interface/TextView.h"
#include "kits/interface/UserInput.h"
#include "kits/interface/Window.h"
#include "people/PeopleMessages.h"
#include "search/SearchMessages.h"
#include "server/MessageTypes.h"
#include "server/PeopleProtocol.h"
#include "settings/Preferences.h"
#include "testing/LooperQueue.h"
#include "testing/PostedCommands.h"
#include "testing/TestSupport.h"
#include "testing/WindowForward.h"
#include "windows/common/MP3.h"
#include "windows/common/ResultList.h"
#include "windows/common/SearchColumns.h"
#include "windows/people/BrowseWindow.h"
#include "windows/people/ChannelWindow.h"
#include "windows/people/ChatLog.h"
#include "windows/people/HotlistWindow.h"
#include "windows/people/MessageWindow.h"
#include "windows/people/PeopleTestSupport.h"
#include "windows/people/WhoisWindow.h"

using testing_support::TempDir;
using testing_support::WaitFor;

namespace {

using Sent = std::pair<std::string, unsigned short>;

class PeopleDeskTest : public ::testing::Test {
protected:
    PeopleDeskTest() {
        setenv("XDG_CONFIG_HOME", settingsHome.Path().c_str(), 1);
        setenv("XDG_DATA_HOME", dataHome.Path().c_str(), 1);
        commands = new people_testing::CommandLog;
        commands->Run();
        prefs.SetUser("bjorn");
        searches.target = BMessenger(commands);
        desk = std::make_unique<PeopleDesk>(
            prefs, searches, [this](const std::string& payload, unsigned short type) {
                std::lock_guard<std::mutex> hold(sentLock);
                sent.emplace_back(payload, type);
            });
    }

public:
    ~PeopleDeskTest() override {
        for (thread_id thread : desk->CloseWindows()) {
            status_t ignored = B_OK;
            (void)wait_for_thread(thread, &ignored);
        }
        desk.reset();
        commands->Lock();
        commands->Quit();
    }

protected:
    std::vector<Sent> Sends() {
        std::lock_guard<std::mutex> hold(sentLock);
        return sent;
    }

    void Command(uint32 what, const std::vector<std::pair<const char*, std::string>>& fields = {}) {
        BMessage message(what);
        for (const auto& [name, value] : fields)
            message.AddString(name, value.c_str());
        EXPECT_TRUE(desk->HandleCommand(&message));
    }

    // Runs check on the window messenger names, locked; false when it has gone.
    template <class Window, class Check> static bool With(const BMessenger& window, Check check) {
        if (!window.LockTarget())
            return false;
        BLooper* looper = nullptr;
        window.Target(&looper);
        check(static_cast<Window*>(looper));
        looper->Unlock();
        return true;
    }

    std::string Conversation(const BMessenger& window) {
        std::string text;
        With<MessageWindow>(window, [&](MessageWindow* w) { text = w->conversation->Text(); });
        return text;
    }

    std::vector<HotlistEntry> HotlistRows() {
        std::vector<HotlistEntry> rows;
        With<HotlistWindow>(desk->HotlistMessenger(), [&](HotlistWindow* w) {
            for (int32 i = 0; i < w->nameList->CountItems(); ++i)
                rows.push_back(static_cast<HotlistItem*>(w->nameList->ItemAt(i))->entry);
        });
        return rows;
    }

    std::string SettingsFile() {
        std::ifstream in(settingsHome / "Quaver.prefs", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    TempDir settingsHome;
    TempDir dataHome;
    BApplication app{"application/x-vnd.Fernhill-Quaver-desk-test"};
    Preferences prefs{nullptr};
    people_testing::CommandLog* commands = nullptr;
    // The browse windows' Get, posted to commands.
    testing_support::PostedCommands searches;
    std::mutex sentLock;
    std::vector<Sent> sent;
    std::unique_ptr<PeopleDesk> desk;
};

std::string Entries(const std::vector<HotlistEntry>& rows) {
    std::string text;
    for (const HotlistEntry& row : rows)
        text += row.nick + (row.online ? " online " + std::to_string(row.speed) : " offline") + ";";
    return text;
}

TEST_F(PeopleDeskTest, AMessageFromSomeoneWithoutAWindowOpensOneAndLaterOnesGoThere) {
    EXPECT_FALSE(desk->MessageWindowFor("benny").IsValid());
    desk->PrivateMessageReceived("benny", "hej bjorn");
    const BMessenger first = desk->MessageWindowFor("benny");
    ASSERT_TRUE(first.IsValid());
    ASSERT_TRUE(With<MessageWindow>(first, [](MessageWindow* w) {
        EXPECT_STREQ(w->Title(), "Message benny");
        EXPECT_EQ(w->ownNick, "bjorn");
    }));
    desk->PrivateMessageReceived("benny", "are you there?");
    ASSERT_TRUE(WaitFor([&] {
        const std::string text = Conversation(first);
        return text.find("benny: hej bjorn\n") != std::string::npos &&
               text.find("benny: are you there?\n") != std::string::npos;
    })) << Conversation(first);
    EXPECT_EQ(desk->MessageWindowFor("benny"), first);

    // Closed, the conversation opens again with the next message, and shows
    // what was said before.
    ASSERT_EQ(first.SendMessage(B_QUIT_REQUESTED), B_OK);
    ASSERT_TRUE(WaitFor([&] { return !first.IsValid(); }));
    EXPECT_FALSE(desk->MessageWindowFor("benny").IsValid());
    desk->PrivateMessageReceived("benny", "hello again");
    const BMessenger second = desk->MessageWindowFor("benny");
    ASSERT_TRUE(second.IsValid());
    EXPECT_NE(second, first);
    ASSERT_TRUE(WaitFor(
        [&] { return Conversation(second).find("benny: hello again\n") != std::string::npos; }));
    const std::string again = Conversation(second);
    EXPECT_LT(again.find("benny: hej bjorn\n"), again.find("benny: are you there?\n")) << again;
    EXPECT_LT(again.find("benny: are you there?\n"), again.find("benny: hello again\n")) << again;

    // Asking for a conversation brings the open one forward; nothing is sent.
    desk->Converse("benny");
    desk->Converse("agnetha");
    EXPECT_EQ(desk->MessageWindowFor("benny"), second);
    EXPECT_TRUE(desk->MessageWindowFor("agnetha").IsValid());
    EXPECT_TRUE(Sends().empty());
}

// Strangers cannot open windows without bound: a handful of conversations
// open by themselves, the rest wait in the unread conversations window and
// show, whole, when the user opens one of them.
TEST_F(PeopleDeskTest, StrangersOpenAHandfulOfWindowsAndTheRestWaitUnread) {
    constexpr int kStrangers = 300;
    for (int i = 0; i < kStrangers; ++i) {
        const std::string nick = "stranger" + std::to_string(i);
        desk->PrivateMessageReceived(nick, "hello from " + nick);
        desk->PrivateMessageReceived(nick, "again from " + nick);
    }
    size_t open = 0;
    for (int i = 0; i < kStrangers; ++i)
        open += desk->MessageWindowFor("stranger" + std::to_string(i)).IsValid() ? 1 : 0;
    EXPECT_EQ(open, PeopleDesk::kOpenedByThemselves);
    EXPECT_TRUE(WaitFor([&] {
        return Conversation(desk->MessageWindowFor("stranger0")).find("again from stranger0") !=
               std::string::npos;
    }));
    EXPECT_EQ(desk->CountUnread(), PeopleDesk::kMaxUnreadNicks);
    const auto rows = [&] {
        int32 count = -1;
        With<UnreadWindow>(desk->UnreadMessenger(),
                           [&](UnreadWindow* w) { count = w->nameList->CountItems(); });
        return count;
    };
    ASSERT_TRUE(WaitFor([&] { return rows() == int32(PeopleDesk::kMaxUnreadNicks); }));
    int32 row = -1;
    With<UnreadWindow>(desk->UnreadMessenger(),
                       [&](UnreadWindow* w) { row = w->RowOf("stranger50"); });
    EXPECT_GE(row, 0);

    desk->Converse("stranger50");
    const BMessenger opened = desk->MessageWindowFor("stranger50");
    ASSERT_TRUE(opened.IsValid());
    EXPECT_TRUE(WaitFor([&] {
        const std::string text = Conversation(opened);
        return text.find("hello from stranger50") != std::string::npos &&
               text.find("again from stranger50") != std::string::npos;
    }));
    EXPECT_TRUE(WaitFor([&] { return rows() == int32(PeopleDesk::kMaxUnreadNicks) - 1; }));
    EXPECT_EQ(desk->CountUnread(), PeopleDesk::kMaxUnreadNicks - 1);
    // Later messages from an opened conversation go to its window.
    desk->PrivateMessageReceived("stranger50", "third");
    EXPECT_TRUE(WaitFor([&] { return Conversation(opened).find("third") != std::string::npos; }));
}

// Long messages that wait are held cut as a conversation would show them,
// so that the names and messages that may wait hold a bounded number of
// bytes.
TEST_F(PeopleDeskTest, LongMessagesWaitCutAsAConversationShowsThem) {
    for (size_t i = 0; i < PeopleDesk::kOpenedByThemselves; ++i)
        desk->PrivateMessageReceived("opener" + std::to_string(i), "hi");
    constexpr size_t kNames = 3;
    for (size_t i = 0; i < kNames * PeopleDesk::kMaxUnreadPerNick; ++i)
        desk->PrivateMessageReceived("longwinded" + std::to_string(i % kNames),
                                     std::string(60000, 'z'));
    EXPECT_EQ(desk->CountUnread(), kNames);
    EXPECT_LE(desk->UnreadBytes(), kNames * PeopleDesk::kMaxUnreadPerNick * ChatLog::kMaxLineBytes);
    EXPECT_GT(desk->UnreadBytes(), 0u);
}

// While a conversation window is busy, what a stranger says beyond the
// messages it may have waiting is dropped: a flood queues no more, and the
// window shows what it took once it is free.
TEST_F(PeopleDeskTest, AFloodIntoABusyConversationQueuesNoMoreThanItsBound) {
    desk->PrivateMessageReceived("flooder", "first");
    const BMessenger window = desk->MessageWindowFor("flooder");
    ASSERT_TRUE(window.IsValid());
    ASSERT_TRUE(WaitFor([&] { return Conversation(window).find("first") != std::string::npos; }));
    // The window's thread waits for its lock while the test holds it.
    ASSERT_TRUE(window.LockTarget());
    BLooper* looper = nullptr;
    window.Target(&looper);
    for (int i = 0; i < 1000; ++i)
        desk->PrivateMessageReceived("flooder", "flood " + std::to_string(i) + ".");
    const int32 queued = window.CountQueuedMessages();
    looper->Unlock();
    EXPECT_LE(queued, PeopleDesk::kMaxQueuedTexts);
    EXPECT_TRUE(WaitFor([&] {
        return window.CountQueuedMessages() == 0 &&
               Conversation(window).find("flood 0.") != std::string::npos;
    }));
    EXPECT_EQ(Conversation(window).find("flood 999."), std::string::npos);
    desk->PrivateMessageReceived("flooder", "later");
    EXPECT_TRUE(WaitFor([&] { return Conversation(window).find("later") != std::string::npos; }));
}

TEST_F(PeopleDeskTest, HotlistStatesAreKeptForAHotlistWindowOpenedLater) {
    prefs.SetHotlist({"benny", "agnetha", "frida"});
    desk->ConnectionChanged(true);
    desk->UserOnline("benny", 8);
    desk->UserOnline("frida", 3);
    desk->UserOffline("frida");
    Command(MSG_SHOW_HOTLIST);
    ASSERT_TRUE(desk->HotlistMessenger().IsValid());
    EXPECT_EQ(Entries(HotlistRows()), "benny online 8;agnetha offline;frida offline;");

    desk->UserOnline("agnetha", 4);
    ASSERT_TRUE(WaitFor([&] {
        return Entries(HotlistRows()) == "benny online 8;agnetha online 4;frida offline;";
    })) << Entries(HotlistRows());
    // The connection's end takes everyone offline.
    desk->ConnectionChanged(false);
    ASSERT_TRUE(WaitFor([&] {
        return Entries(HotlistRows()) == "benny offline;agnetha offline;frida offline;";
    })) << Entries(HotlistRows());
    EXPECT_EQ(Entries(desk->HotlistEntries()), "benny offline;agnetha offline;frida offline;");
}

TEST_F(PeopleDeskTest, HotlistChangesAreWrittenAndSentOnlyWhileLoggedIn) {
    desk->AddToHotlist("benny");
    EXPECT_EQ(prefs.GetHotlist(), std::vector<std::string>{"benny"});
    EXPECT_NE(SettingsFile().find("HOTLIST=benny\n"), std::string::npos) << SettingsFile();
    EXPECT_TRUE(Sends().empty()) << "the next login sends it";

    desk->ConnectionChanged(true);
    desk->AddToHotlist("agnetha");
    desk->AddToHotlist("agnetha");
    desk->AddToHotlist("two words");
    desk->AddToHotlist("a,b");
    desk->RemoveFromHotlist("benny");
    desk->RemoveFromHotlist("nobody");
    EXPECT_EQ(Sends(),
              (std::vector<Sent>{{"agnetha", MT_HOTLIST_ADD}, {"benny", MT_HOTLIST_REMOVE}}));
    EXPECT_EQ(prefs.GetHotlist(), std::vector<std::string>{"agnetha"});
    EXPECT_NE(SettingsFile().find("HOTLIST=agnetha\n"), std::string::npos) << SettingsFile();
}

TEST_F(PeopleDeskTest, TheWindowsCommandsBecomeServerMessages) {
    desk->ConnectionChanged(true);
    const struct {
        const char* name;
        std::function<void(PeopleCommands&)> ask;
        std::vector<Sent> expected;
    } cases[] = {
        {"private",
         [](PeopleCommands& c) { c.SendPrivate("benny", "hi there"); },
         {{"benny hi there", 205}}},
        {"private to no name", [](PeopleCommands& c) { c.SendPrivate("two words", "hi"); }, {}},
        {"empty private", [](PeopleCommands& c) { c.SendPrivate("benny", ""); }, {}},
        {"who is", [](PeopleCommands& c) { c.WhoIs("benny"); }, {{"benny", 603}}},
        {"who is no name", [](PeopleCommands& c) { c.WhoIs("a\"b"); }, {}},
        {"list", [](PeopleCommands& c) { c.ListChannels(); }, {{"", 617}}},
        {"join", [](PeopleCommands& c) { c.JoinChannel("#abba"); }, {{"#abba", 400}}},
        {"say",
         [](PeopleCommands& c) { c.SayInChannel("#abba", "hello all"); },
         {{"#abba hello all", 402}}},
        {"say nothing", [](PeopleCommands& c) { c.SayInChannel("#abba", ""); }, {}},
        {"part", [](PeopleCommands& c) { c.PartChannel("#abba"); }, {{"#abba", 401}}},
    };
    for (const auto& c : cases) {
        {
            std::lock_guard<std::mutex> hold(sentLock);
            sent.clear();
        }
        c.ask(*desk);
        EXPECT_EQ(Sends(), c.expected) << c.name;
    }
    BMessage other(MSG_BROWSE_USER);
    other.AddString("nick", "benny");
    EXPECT_FALSE(desk->HandleCommand(&other)) << "not a command of the People menu";
    EXPECT_FALSE(desk->BrowseWindowFor("benny").IsValid());
}

// The windows the desk opens ask it themselves, on their own threads: a
// line typed to a user, a channel the user leaves (and one closed at the
// program's end, which asks nothing), a browse window's Get.
TEST_F(PeopleDeskTest, ItsWindowsAskTheDeskThemselves) {
    desk->ConnectionChanged(true);
    desk->Converse("benny");
    BTextControl* line = nullptr;
    ASSERT_TRUE(With<MessageWindow>(desk->MessageWindowFor("benny"),
                                    [&](MessageWindow* w) { line = w->messageField; }));
    ASSERT_EQ(kits::SimulateTyping(line, "hi benny", true), B_OK);
    ASSERT_TRUE(WaitFor([&] { return !Sends().empty(); }));
    EXPECT_EQ(Sends(), (std::vector<Sent>{{"benny hi benny", MT_PRIVATE_MESSAGE}}));

    desk->ChannelJoined("#abba");
    desk->ChannelJoined("Lobby");
    const BMessenger abba = desk->ChannelWindowFor("#abba");
    ASSERT_EQ(abba.SendMessage(B_QUIT_REQUESTED), B_OK);
    ASSERT_TRUE(WaitFor([&] { return !abba.IsValid(); }));
    EXPECT_EQ(Sends().back(), Sent("#abba", MT_PART));
    EXPECT_FALSE(desk->ChannelWindowFor("#abba").IsValid());

    desk->Browse("benny");
    const BMessenger browse = desk->BrowseWindowFor("benny");
    desk->AddBrowseEntry(BrowseEntry{"benny", "C:\\Music\\Abba - SOS.mp3",
                                     "0123456789abcdef0123456789abcdef", "3456789", "128", "44100",
                                     "215"});
    ASSERT_TRUE(WaitFor([&] {
        int32 rows = 0;
        With<BrowseWindow>(browse, [&](BrowseWindow* w) { rows = w->results->CountResults(); });
        return rows == 1;
    }));
    BListView* files = nullptr;
    ASSERT_TRUE(With<BrowseWindow>(browse, [&](BrowseWindow* w) { files = w->results->List(); }));
    ASSERT_EQ(kits::SimulateInvokeRow(files, 0), B_OK);
    ASSERT_TRUE(WaitFor([&] { return commands->Count(MSG_GET) == 1; }));
    EXPECT_EQ(commands->Strings(MSG_GET, "GetString"),
              std::vector<std::string>{"benny \"C:\\Music\\Abba - SOS.mp3\""});

    const size_t before = Sends().size();
    for (thread_id thread : desk->CloseWindows()) {
        status_t ignored = B_OK;
        (void)wait_for_thread(thread, &ignored);
    }
    EXPECT_EQ(Sends().size(), before) << "Lobby is not left at the program's end";
}

TEST_F(PeopleDeskTest, ABrowseOpensTheUsersFilesAsksOnceAndFillsThem) {
    desk->Browse("benny");
    const BMessenger window = desk->BrowseWindowFor("benny");
    ASSERT_TRUE(window.IsValid());
    desk->Browse("benny");
    EXPECT_EQ(Sends(), (std::vector<Sent>{{"benny", MT_BROWSE}}));
    ASSERT_TRUE(With<BrowseWindow>(
        window, [](BrowseWindow* w) { EXPECT_STREQ(w->Title(), "Files of benny"); }));

    desk->AddBrowseEntry(BrowseEntry{"benny", "C:\\Music\\Abba - SOS.mp3",
                                     "0123456789abcdef0123456789abcdef", "3456789", "128", "44100",
                                     "215"});
    desk->AddBrowseEntry(BrowseEntry{"carol", "C:\\elsewhere.mp3", "0", "1", "1", "1", "1"});
    desk->EndBrowse("benny");
    ASSERT_TRUE(WaitFor([&] {
        bool ended = false;
        With<BrowseWindow>(window, [&](BrowseWindow* w) { ended = w->Ended(); });
        return ended;
    }));
    ASSERT_TRUE(With<BrowseWindow>(window, [](BrowseWindow* w) {
        ASSERT_EQ(w->results->CountResults(), 1);
        EXPECT_STREQ(w->countLine->Text(), "1 file");
    }));

    // A browse of someone not online says so.
    desk->Browse("carol");
    desk->UserOffline("carol");
    ASSERT_TRUE(WaitFor([&] {
        std::string line;
        With<BrowseWindow>(desk->BrowseWindowFor("carol"),
                           [&](BrowseWindow* w) { line = w->countLine->Text(); });
        return line == "carol is not online";
    }));
}

TEST_F(PeopleDeskTest, AJoinOpensTheChannelsWindowWhereItsNewsGoUntilTheServerParts) {
    desk->ConnectionChanged(true);
    desk->ChannelJoined("#abba");
    const BMessenger window = desk->ChannelWindowFor("#abba");
    ASSERT_TRUE(window.IsValid());
    desk->ChannelMemberSeen(ChannelMember{"#abba", "bjorn", 3, 8}, false);
    desk->ChannelMemberSeen(ChannelMember{"#abba", "benny", 5, 4}, true);
    desk->ChannelMemberSeen(ChannelMember{"#other", "frida", 5, 4}, true);
    desk->ChannelTopicSet(ChannelTopic{"#abba", "Waterloo"});
    desk->ChannelSaid(ChannelMessage{"#abba", "benny", "hej"});
    ASSERT_TRUE(WaitFor([&] {
        std::string text;
        With<ChannelWindow>(window, [&](ChannelWindow* w) { text = w->conversation->Text(); });
        return text.find("benny: hej") != std::string::npos;
    }));
    ASSERT_TRUE(With<ChannelWindow>(window, [](ChannelWindow* w) {
        EXPECT_STREQ(w->Title(), "#abba");
        EXPECT_STREQ(w->topicView->Text(), "Waterloo");
        ASSERT_EQ(w->CountMembers(), 2);
        EXPECT_STREQ(w->MemberAt(0), "benny");
        EXPECT_STREQ(w->MemberAt(1), "bjorn");
    }));
    // Joined already: the window comes forward and nothing is asked.
    desk->JoinChannel("#abba");
    EXPECT_TRUE(Sends().empty());

    desk->ChannelParted("#abba");
    ASSERT_TRUE(WaitFor([&] { return !window.IsValid(); }));
    EXPECT_FALSE(desk->ChannelWindowFor("#abba").IsValid());
    EXPECT_TRUE(Sends().empty()) << "parted by the server, we ask nothing";
}

TEST_F(PeopleDeskTest, ClosingTheWindowsClosesEveryOneAndOpensNoMore) {
    desk->PrivateMessageReceived("benny", "hej");
    Command(MSG_SHOW_HOTLIST);
    Command(MSG_SHOW_CHANNELS);
    Command(MSG_PROMPT_BROWSE);
    desk->ChannelJoined("#abba");
    const std::vector<BMessenger> windows = {
        desk->MessageWindowFor("benny"), desk->HotlistMessenger(), desk->ChannelListMessenger(),
        desk->PromptMessenger(), desk->ChannelWindowFor("#abba")};
    for (const BMessenger& window : windows)
        ASSERT_TRUE(window.IsValid());
    EXPECT_EQ(Sends(), (std::vector<Sent>{{"", MT_CHANNEL_LIST}})) << "the list opens asking";

    const std::vector<thread_id> threads = desk->CloseWindows();
    EXPECT_EQ(threads.size(), windows.size());
    for (thread_id thread : threads) {
        status_t ignored = B_OK;
        (void)wait_for_thread(thread, &ignored);
    }
    for (const BMessenger& window : windows)
        EXPECT_FALSE(window.IsValid());
    desk->PrivateMessageReceived("benny", "still there?");
    desk->ChannelJoined("#abba");
    Command(MSG_SHOW_HOTLIST);
    EXPECT_FALSE(desk->MessageWindowFor("benny").IsValid());
    EXPECT_FALSE(desk->ChannelWindowFor("#abba").IsValid());
    EXPECT_FALSE(desk->HotlistMessenger().IsValid());
}

TEST_F(PeopleDeskTest, AWindowIsBroughtForwardWithoutWaitingForItsLock) {
    // The caller may hold a window's lock (the main window's for its menu,
    // a people window's for its own commands), and the window brought
    // forward may wait for that lock under its own (a browse window's Get
    // logs): the desk must not wait for the window's lock.
    desk->ConnectionChanged(true);
    desk->ChannelJoined("#abba");
    const struct {
        const char* name;
        std::function<void()> open;
        std::function<BMessenger()> window;
    } cases[] = {
        {"hotlist", [&] { Command(MSG_SHOW_HOTLIST); }, [&] { return desk->HotlistMessenger(); }},
        {"channel list", [&] { Command(MSG_SHOW_CHANNELS); },
         [&] { return desk->ChannelListMessenger(); }},
        {"browse", [&] { desk->Browse("benny"); }, [&] { return desk->BrowseWindowFor("benny"); }},
        {"who is", [&] { desk->WhoIs("benny"); }, [&] { return desk->WhoisWindowFor("benny"); }},
        {"conversation", [&] { desk->Converse("benny"); },
         [&] { return desk->MessageWindowFor("benny"); }},
        {"channel", [&] { desk->JoinChannel("#abba"); },
         [&] { return desk->ChannelWindowFor("#abba"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.open();
        const BMessenger window = c.window();
        ASSERT_TRUE(window.IsValid());
        ASSERT_TRUE(testing_support::WaitForLooperQueue(window));
        BWindow* shown = testing_support::LockHidden(window);
        ASSERT_NE(shown, nullptr);
        // This thread now stands in for the window's, at work under its
        // lock; another asks for the window again.
        std::atomic<bool> asked{false};
        std::thread caller([&] {
            c.open();
            asked = true;
        });
        const bool answered = WaitFor([&] { return asked.load(); });
        shown->Unlock();
        caller.join();
        EXPECT_TRUE(answered) << "the desk waited for the window's lock";
        // Once free, the window shows itself and comes forward.
        EXPECT_TRUE(testing_support::WaitComesForward(window, shown));
    }
}

TEST_F(PeopleDeskTest, ClosingTheWindowsWaitsForNoWindowsLock) {
    // The program's end closes the people windows under the main window's
    // lock, and a browse window logs under its own (a Get's request).
    desk->Browse("benny");
    const BMessenger window = desk->BrowseWindowFor("benny");
    ASSERT_TRUE(testing_support::WaitForLooperQueue(window));
    ASSERT_TRUE(window.LockTarget());
    BLooper* looper = nullptr;
    (void)window.Target(&looper);
    const thread_id browseThread = looper->Thread();
    std::atomic<bool> closed{false};
    std::vector<thread_id> threads;
    std::thread closer([&] {
        threads = desk->CloseWindows();
        closed = true;
    });
    const bool answered = WaitFor([&] { return closed.load(); });
    looper->Unlock();
    closer.join();
    EXPECT_TRUE(answered) << "closing waited for the browse window's lock";
    EXPECT_EQ(threads, std::vector<thread_id>{browseThread});
    for (thread_id thread : threads) {
        status_t ignored = B_OK;
        (void)wait_for_thread(thread, &ignored);
    }
    EXPECT_FALSE(window.IsValid());
}

} // namespace

namespace {

TEST_F(PeopleDeskTest, WhoIsOpensAWindowThatTheAnswerFillsAndTellsABrowseItsSpeed) {
    desk->ConnectionChanged(true);
    desk->Browse("benny");
    desk->WhoIs("benny");
    desk->WhoIs("benny");
    const BMessenger window = desk->WhoisWindowFor("benny");
    ASSERT_TRUE(window.IsValid());
    EXPECT_EQ(Sends(),
              (std::vector<Sent>{{"benny", MT_BROWSE}, {"benny", MT_WHOIS}, {"benny", MT_WHOIS}}));
    desk->WhoisAnswered(WhoisInfo{"benny", "User", 60, "Lobby", "Active", 12, 0, 1, 8, "x"});
    ASSERT_TRUE(WaitFor([&] {
        std::string level;
        With<WhoisWindow>(window, [&](WhoisWindow* w) { level = w->ValueOf("Level:"); });
        return level == "User";
    }));
    ASSERT_TRUE(With<WhoisWindow>(window, [](WhoisWindow* w) {
        EXPECT_STREQ(w->Title(), "Who Is benny");
        EXPECT_STREQ(w->ValueOf("Line speed:"), "DSL");
    }));
    // The browse window learnt the speed; one opened later knows it at once.
    desk->AddBrowseEntry(BrowseEntry{"benny", "C:\\a.mp3", "d", "1", "128", "44100", "60"});
    ASSERT_TRUE(WaitFor([&] {
        std::string speed;
        With<BrowseWindow>(desk->BrowseWindowFor("benny"), [&](BrowseWindow* w) {
            if (w->results->CountShown() == 1)
                speed = w->results->ResultAt(0)->ColumnText(kConnectionColumn);
        });
        return speed == "DSL";
    }));
}

TEST_F(PeopleDeskTest, AfterTheNextLoginTheOpenChannelsAreJoinedAgain) {
    desk->ConnectionChanged(true);
    desk->ChannelJoined("Lobby");
    desk->ChannelJoined("Demo");
    const BMessenger lobby = desk->ChannelWindowFor("Lobby");
    ASSERT_TRUE(lobby.IsValid());
    // Demo is closed by the user before the connection goes.
    const BMessenger demo = desk->ChannelWindowFor("Demo");
    ASSERT_EQ(demo.SendMessage(B_QUIT_REQUESTED), B_OK);
    ASSERT_TRUE(WaitFor([&] { return !demo.IsValid(); }));

    desk->ConnectionChanged(false);
    ASSERT_TRUE(WaitFor([&] {
        bool offline = false;
        With<ChannelWindow>(lobby, [&](ChannelWindow* w) { offline = !w->IsOnline(); });
        return offline;
    }));
    {
        std::lock_guard<std::mutex> hold(sentLock);
        sent.clear();
    }
    desk->ConnectionChanged(true);
    EXPECT_EQ(Sends(), (std::vector<Sent>{{"Lobby", MT_JOIN}}));
    ASSERT_TRUE(WaitFor([&] {
        bool online = false;
        With<ChannelWindow>(lobby, [&](ChannelWindow* w) { online = w->IsOnline(); });
        return online;
    }));
    // The server's join answer goes to the open window; no second one opens.
    desk->ChannelJoined("Lobby");
    EXPECT_EQ(desk->ChannelWindowFor("Lobby"), lobby);
}

TEST_F(PeopleDeskTest, AConversationOpenedAfterARestartShowsWhatWasSaid) {
    desk->PrivateMessageReceived("benny", "see you tomorrow");
    ASSERT_TRUE(WaitFor([&] {
        return Conversation(desk->MessageWindowFor("benny")).find("see you tomorrow") !=
               std::string::npos;
    }));
    for (thread_id thread : desk->CloseWindows()) {
        status_t ignored = B_OK;
        (void)wait_for_thread(thread, &ignored);
    }
    // The next run of the program.
    desk = std::make_unique<PeopleDesk>(prefs, searches, [](const std::string&, unsigned short) {});
    desk->Converse("benny");
    const std::string text = Conversation(desk->MessageWindowFor("benny"));
    EXPECT_NE(text.find("benny: see you tomorrow"), std::string::npos) << text;
    EXPECT_TRUE(std::filesystem::exists(dataHome / "quaver/conversations/user-benny.txt"));

    // With the setting off, a later run neither shows nor writes it.
    for (thread_id thread : desk->CloseWindows()) {
        status_t ignored = B_OK;
        (void)wait_for_thread(thread, &ignored);
    }
    prefs.SetKeepsConversations(false);
    desk = std::make_unique<PeopleDesk>(prefs, searches, [](const std::string&, unsigned short) {});
    desk->PrivateMessageReceived("agnetha", "hi");
    ASSERT_TRUE(WaitFor([&] { return !Conversation(desk->MessageWindowFor("agnetha")).empty(); }));
    EXPECT_FALSE(std::filesystem::exists(dataHome / "quaver/conversations/user-agnetha.txt"));
    desk->Converse("benny");
    EXPECT_EQ(Conversation(desk->MessageWindowFor("benny")).find("see you"), std::string::npos);
}

} // namespace
