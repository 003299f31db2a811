// The people service: the messages about other users, with recording seams
// and no window.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "people/PeopleSink.h"
#include "server/LogSink.h"
#include "server/MessageTypes.h"
#include "services/people/People.h"
#include "services/session/Session.h"
#include "settings/Preferences.h"
#include "testing/ScriptedServer.h"
#include "testing/ScriptedSessionTest.h"
#include "testing/TestSupport.h"

namespace {

using testing_support::WaitFor;

// The log and the people sink, each call kept as one line of text. Any thread.
class Recorder : public LogSink, public PeopleSink {
public:
    // Kinds other than LOG_ERROR get the same "log: " prefix. The tests rely on the two prefixes
    // to tell log lines from sink calls, so no sink line below may begin with either.
    void LogMessage(const char* text, unsigned short kind) override {
        Keep((kind == LOG_ERROR ? "error: " : "log: ") + std::string(text));
    }
    // Keeps four fields of the entry. A payload of benny, a path, d1, 3200000, 128, 44100 and 200
    // becomes "file benny C:\Music\SOS.mp3 3200000 200", so the fields left out are not checked by
    // these tests.
    void AddBrowseEntry(const BrowseEntry& e) override {
        Keep("file " + e.nick + " " + e.fileName + " " + e.size + " " + e.seconds);
    }
    void EndBrowse(const std::string& nick) override { Keep("end " + nick); }
    void UserOffline(const std::string& nick) override { Keep("offline " + nick); }
    void UserOnline(const std::string& nick, int32 speed) override {
        Keep("online " + nick + " " + std::to_string(speed));
    }
    void PrivateMessageReceived(const std::string& nick, const std::string& text) override {
        Keep("private " + nick + ": " + text);
    }
    void AddChannel(const ChannelListEntry& e) override {
        Keep("channel " + e.channel + " " + std::to_string(e.users) + " " + e.topic);
    }
    void EndChannelList() override { Keep("channels end"); }
    void ChannelJoined(const std::string& channel) override { Keep("joined " + channel); }
    // The flag separates a member listed after the user's own join ("member") from one who enters
    // later ("came").
    void ChannelMemberSeen(const ChannelMember& m, bool joined) override {
        Keep((joined ? "came " : "member ") + m.channel + " " + m.nick);
    }
    void ChannelMemberLeft(const ChannelMember& m) override {
        Keep("went " + m.channel + " " + m.nick);
    }
    void ChannelTopicSet(const ChannelTopic& t) override {
        Keep("topic " + t.channel + " " + t.topic);
    }
    void ChannelSaid(const ChannelMessage& m) override {
        Keep("said " + m.channel + " " + m.nick + ": " + m.text);
    }
    void ChannelParted(const std::string& channel) override { Keep("parted " + channel); }

    // Returns a copy made under the lock, so a test can walk it while the session's threads are
    // still appending.
    std::vector<std::string> Calls() {
        std::lock_guard<std::mutex> hold(lock);
        return calls;
    }
    // Matches a whole line, prefix included, not a part of one. It must not hold the lock itself:
    // Calls takes it, and std::mutex is not recursive.
    bool Has(const std::string& call) {
        for (const std::string& c : Calls()) {
            if (c == call)
                return true;
        }
        return false;
    }

private:
    // All the overrides append through here, which puts calls from different threads into one list
    // in the order they took the lock.
    void Keep(std::string call) {
        std::lock_guard<std::mutex> hold(lock);
        calls.push_back(std::move(call));
    }
    std::mutex lock;
    std::vector<std::string> calls;
};

// A session and the people service, which sends the hotlist at each login
// as it does in the client.
class PeopleTest : public testing_support::ScriptedSessionTest {
protected:
    // The members are already built when this body runs, so the step can use people. It is
    // installed before a test can connect, so the first login already sends the hotlist.
    PeopleTest() {
        Session::Steps steps;
        steps.loggedIn = [this] { people.SendHotlist(); };
        session->SetSteps(std::move(steps));
    }
    // The session's loops end before the service goes.
    void TearDown() override { session->Shutdown(); }

    // Connects, reads the login and acknowledges it.
    void LogIn() {
        // A failed ASSERT returns from this helper, not from the test that called it. The helper
        // also returns once the acknowledgement is sent, not when it is handled, which is why
        // tests that need the login finished wait for "Login completed".
        const auto login = ConnectAndReadLogin(*session);
        ASSERT_TRUE(login);
        ASSERT_EQ(login->type, MT_LOGIN);
        server.Send(MT_LOGIN_ACK, "corey@example.org");
    }

    // Declaration order matters: the session and the service are given this recorder, so it is
    // built first and destroyed last. The service is destroyed before the session, hence the
    // explicit Shutdown in TearDown.
    Recorder recorder;
    std::unique_ptr<Session> session = MakeSession(recorder);
    // The same recorder is passed twice, as the log and as the sink, so both kinds of call land in
    // one ordered list.
    People people{*session, prefs, recorder, &recorder};
};

TEST_F(PeopleTest, EachMessageReachesThePeopleSinkAndMalformedOnesAreDropped) {
    // Set before the login, because the login step sends the hotlist. Having benny on it is what
    // lets the later "benny 8" sign-on through.
    prefs.SetHotlist({"benny"});
    LogIn();
    ASSERT_TRUE(WaitFor([&] { return recorder.Has("log: Login completed"); }));
    // What the user asked for.
    session->QueueServerMessage("benny", MT_BROWSE);
    // Without these two requests the browse entries and the join acknowledgement below would be
    // dropped as unasked for.
    session->QueueServerMessage("#abba", MT_JOIN);
    // Of the 22 messages, 14 give a sink call and the last gives the closing log line. Five are
    // malformed: an entry without its last number, a speed that is not a number, a private message
    // without text, a list entry with a name alone, and a quoted nick. The hotlist acknowledgement
    // and the end of the member list are well formed but make no sink call. The double space in
    // "hi  there" must survive.
    const std::pair<unsigned short, std::string> messages[] = {
        {MT_BROWSE_ENTRY, "benny \"C:\\Music\\SOS.mp3\" d1 3200000 128 44100 200"},
        {MT_BROWSE_ENTRY, "benny \"C:\\Music\\SOS.mp3\" d1 3200000 128 44100"},
        {MT_BROWSE_END, "benny 16777343"},
        {MT_USER_OFFLINE, "frida"},
        {MT_USER_ONLINE, "benny 8"},
        {MT_USER_ONLINE, "benny fast"},
        {MT_PRIVATE_MESSAGE, "benny hi  there"},
        {MT_PRIVATE_MESSAGE, "benny"},
        {MT_HOTLIST_ACK, "benny"},
        {MT_CHANNEL_LIST_ENTRY, "#abba 12 Dancing queen"},
        {MT_CHANNEL_LIST_ENTRY, "#abba"},
        {MT_CHANNEL_LIST, ""},
        {MT_JOIN_ACK, "#abba"},
        {MT_CHANNEL_MEMBER, "#abba benny 42 8"},
        {MT_CHANNEL_MEMBERS_END, "#abba"},
        {MT_CHANNEL_TOPIC, "#abba Waterloo"},
        {MT_CHANNEL_JOINED, "#abba frida 3 2"},
        {MT_CHANNEL_MESSAGE, "#abba frida hello"},
        {MT_CHANNEL_MESSAGE, "#abba \"frida\" hello"},
        {MT_CHANNEL_PARTED, "#abba frida 3 2"},
        {MT_PART, "#abba"},
        {MT_SERVER_TEXT, "done"},
    };
    for (const auto& [type, payload] : messages)
        server.Send(type, payload);
    // The text was sent last, so once it is logged the messages before it have been handled and
    // the list can be compared.
    ASSERT_TRUE(WaitFor([&] { return recorder.Has("log: done"); }));
    std::vector<std::string> calls = recorder.Calls();
    const auto first = std::find(calls.begin(), calls.end(), "log: Login completed");
    // The wait above saw this line and the recorder never removes any, so first is not end() and
    // first + 1 is valid.
    calls.erase(calls.begin(), first + 1);
    // Only the sink's calls, and the line that ends the run.
    calls.erase(std::remove_if(calls.begin(), calls.end(),
                               [](const std::string& c) {
                                   // rfind with position 0 tests for a prefix without searching
                                   // the rest of the string.
                                   return c != "log: done" &&
                                          (c.rfind("log: ", 0) == 0 || c.rfind("error: ", 0) == 0);
                               }),
                calls.end());
    const std::vector<std::string> expected = {
        "file benny C:\\Music\\SOS.mp3 3200000 200",
        "end benny",
        "offline frida",
        "online benny 8",
        "private benny: hi  there",
        "channel #abba 12 Dancing queen",
        "channels end",
        "joined #abba",
        "member #abba benny",
        "topic #abba Waterloo",
        "came #abba frida",
        "said #abba frida: hello",
        "went #abba frida",
        "parted #abba",
        "log: done",
    };
    EXPECT_EQ(calls, expected);
}

// What nobody asked for does not reach the windows: a join acknowledgement
// for a channel the user did not ask to join, news of channels not joined,
// sign-on notices of names not on the hotlist and browse entries after
// their end or of no browse; and what was asked for is capped.
TEST_F(PeopleTest, NewsNobodyAskedForIsDroppedAndEveryListIsCapped) {
    prefs.SetHotlist({"frida"});
    LogIn();
    ASSERT_TRUE(WaitFor([&] { return recorder.Has("log: Login completed"); }));
    session->QueueServerMessage("benny", MT_BROWSE);
    session->QueueServerMessage("#asked", MT_JOIN);
    // The cases share one session and depend on their order: the join of #asked must be
    // acknowledged before its members count, and benny's browse must fill up before its end closes
    // it. The payload is a plain function pointer, so its lambdas cannot capture.
    const struct Case {
        const char* name;
        unsigned short type;
        std::string (*payload)(int i);
        int count;
        size_t passed; // sink calls it makes
    } cases[] = {
        {"unasked joins", MT_JOIN_ACK, [](int i) { return "#c" + std::to_string(i); }, 300, 0},
        {"the asked join, twice", MT_JOIN_ACK, [](int) { return std::string("#asked"); }, 2, 1},
        {"members of channels not joined", MT_CHANNEL_MEMBER,
         [](int i) { return "#c" + std::to_string(i) + " n" + std::to_string(i) + " 1 2"; }, 500,
         0},
        {"members of the joined channel", MT_CHANNEL_JOINED,
         [](int i) { return "#asked n" + std::to_string(i) + " 1 2"; },
         int(People::kMaxMembers) + 300, People::kMaxMembers},
        {"words in channels not joined", MT_CHANNEL_MESSAGE,
         [](int i) { return "#c" + std::to_string(i) + " n hi"; }, 300, 0},
        {"sign-ons off the hotlist", MT_USER_ONLINE,
         [](int i) { return "n" + std::to_string(i) + " 3"; }, 1000, 0},
        {"a sign-on on the hotlist", MT_USER_ONLINE, [](int) { return std::string("frida 3"); }, 1,
         1},
        {"entries of no browse", MT_BROWSE_ENTRY,
         [](int i) { return "n" + std::to_string(i) + " \"a.mp3\" d 1 128 44100 2"; }, 300, 0},
        {"entries of the browse", MT_BROWSE_ENTRY,
         [](int) { return std::string("benny \"a.mp3\" d 1 128 44100 2"); },
         int(People::kMaxBrowseEntries) + 100, People::kMaxBrowseEntries},
        {"its end", MT_BROWSE_END, [](int) { return std::string("benny"); }, 1, 1},
        {"entries after its end", MT_BROWSE_ENTRY,
         [](int) { return std::string("benny \"b.mp3\" d 1 128 44100 2"); }, 300, 0},
        {"ends of no browse", MT_BROWSE_END, [](int) { return std::string("benny"); }, 10, 0},
        {"a long channel list", MT_CHANNEL_LIST_ENTRY,
         [](int i) { return "#l" + std::to_string(i) + " 1 t"; },
         int(People::kMaxChannelListEntries) + 50, People::kMaxChannelListEntries},
    };
    // The sink's calls so far, without the log's lines.
    const auto sinkCalls = [&] {
        size_t n = 0;
        for (const std::string& call : recorder.Calls())
            n += call.rfind("log: ", 0) != 0 && call.rfind("error: ", 0) != 0 ? 1 : 0;
        return n;
    };
    for (const Case& c : cases) {
        // The previous marker has been seen by now, so no sink call from an earlier case can still
        // arrive and be counted here.
        const size_t before = sinkCalls();
        for (int i = 0; i < c.count; i++)
            server.Send(c.type, c.payload(i));
        // The case's name makes the marker unique, so Has cannot match an earlier one. It arrives
        // as a log line, which sinkCalls leaves out.
        const std::string marker = std::string("after ") + c.name;
        server.Send(MT_SERVER_TEXT, marker);
        ASSERT_TRUE(WaitFor([&] { return recorder.Has("log: " + marker); })) << c.name;
        // The difference isolates this case: two acknowledgements for #asked must add 1, and
        // kMaxMembers + 300 different nicks must add kMaxMembers.
        EXPECT_EQ(sinkCalls() - before, c.passed) << c.name;
    }
}

TEST_F(PeopleTest, WhoIsIsABlockOfStatusLinesAndARefusedEntryAnErrorLine) {
    LogIn();
    // 3723 seconds is 3600 + 120 + 3, shown as 1 h 02 min 03 s. The 42 is the shared files, 1 and
    // 2 the transfers down and up, and 8 the speed shown as DSL.
    server.Send(MT_WHOIS_INFO,
                "benny \"User\" 3723 \"#abba\" \"Active\" 42 1 2 8 \"Quaver 0.4\" x");
    // Cut short after the online time, so it must not open a second block; the count at the end
    // checks that.
    server.Send(MT_WHOIS_INFO, "benny \"User\" 3723");
    server.Send(MT_HOTLIST_REFUSED, "nobody");
    server.Send(MT_SERVER_TEXT, "done");
    ASSERT_TRUE(WaitFor([&] { return recorder.Has("log: done"); }));
    // Checks that the lines are present, not their order.
    for (const char* line :
         {"log: Who is benny:", "log:   Level: User", "log:   Online: 1 h 02 min 03 s",
          "log:   Shared: 42 files", "log:   Transfers: 1 down, 2 up", "log:   Speed: DSL",
          "log:   Client: Quaver 0.4", "error: The server keeps no hotlist entry for nobody"})
        EXPECT_TRUE(recorder.Has(line)) << line;
    size_t blocks = 0;
    for (const std::string& call : recorder.Calls())
        blocks += call == "log: Who is benny:" ? 1 : 0;
    EXPECT_EQ(blocks, 1u);
}

} // namespace
