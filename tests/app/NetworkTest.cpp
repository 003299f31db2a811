#include <gtest/gtest.h>

#include "MainWindowFixture.h"
#include "app/Commands.h"
#include "app/PeopleDesk.h"
#include "app/StatusBarView.h"
#include "core/ClientCore.h"
#include "kits/interface/Alert.h"
#include "kits/interface/Menu.h"
#include "kits/interface/MenuBar.h"
#include "kits/interface/MenuItem.h"
#include "people/PeopleMessages.h"
#include "server/ConnectionObserver.h"
#include "services/session/Session.h"
#include "settings/Preferences.h"
#include "testing/TestNetwork.h"

namespace app_testing {
namespace {

using testing_support::TestNetwork;

// Every status the session reports, as the status bar would show it.
class StatusRecorder : public ConnectionObserver {
public:
    void ConnectionChanged(bool) override {}
    void ConnectionStatusChanged(const ConnectionStatus& status) override {
        std::lock_guard<std::mutex> hold(lock);
        const std::string text = FormatConnectionPhase(status);
        if (shown.empty() || shown.back() != text)
            shown.push_back(text);
    }
    std::vector<std::string> Shown() {
        std::lock_guard<std::mutex> hold(lock);
        return shown;
    }
    bool Saw(const std::string& text) {
        const std::vector<std::string> all = Shown();
        return std::find(all.begin(), all.end(), text) != all.end();
    }
    // Where text was first shown, or the number of texts shown.
    size_t FirstAt(const std::string& text) {
        const std::vector<std::string> all = Shown();
        return static_cast<size_t>(std::find(all.begin(), all.end(), text) - all.begin());
    }

private:
    std::mutex lock;
    std::vector<std::string> shown;
};

class NetworkTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        network = std::make_unique<TestNetwork>(settingsHome / "frames.log",
                                                std::vector<std::string>{"--user", "taken:pw"});
        ASSERT_TRUE(network->IsRunning());
    }

    void TearDown() override {
        MainWindowTest::TearDown();
        network.reset();
    }

    long Count(const std::string& text) {
        const std::vector<std::string> texts = Texts();
        return std::count(texts.begin(), texts.end(), text);
    }

    std::string DirectoryAddress() const {
        return "127.0.0.1:" + std::to_string(network->DirectoryPort());
    }
    std::string IndexAddress() const { return "127.0.0.1:" + std::to_string(network->IndexPort()); }

    std::unique_ptr<TestNetwork> network;
    // Outlives the window and its session: it is never removed while the
    // session might still be telling it something.
    StatusRecorder recorder;
};

TEST_F(NetworkTest, ConnectsThroughTheDirectoryLogsInAndReconnects) {
    {
        std::ofstream file(settingsHome / "Quaver.prefs", std::ios::binary);
        file << "USER=tester\nPASSWORD=secret\nPORT=0\nCONNECTION=7\nEMAIL=\nSHAREDIR=\nDLPATH="
             << "\nSERVER=" << DirectoryAddress() << "\n.";
    }
    OpenWindow();
    Post(MSG_CONNECT);
    ASSERT_TRUE(WaitForLine("Welcome to the Quaver test network."));
    const std::vector<std::string> texts = TextsAfterNotice();
    ASSERT_GE(texts.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + 4),
              (std::vector<std::string>{"Connecting...", "Connected...", "Logging in...",
                                        "Login completed"}));
    const std::vector<testing_support::TestFrame> frames = network->ReadFrameLog();
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.front().type, 2);
    EXPECT_EQ(frames.front().payload.rfind("tester secret 0 ", 0), 0u);

    Post(MSG_DISCONNECT);
    ASSERT_TRUE(WaitForLine("Disconnected"));
    Post(MSG_CONNECT);
    // The server has let the name go, so the same user logs in again.
    ASSERT_TRUE(WaitFor([&] { return Count("Welcome to the Quaver test network.") == 2; }));
    EXPECT_EQ(Count("Login completed"), 2);

    network.reset();
    ASSERT_TRUE(WaitForLine("Server connection closed"));
    EXPECT_EQ(FindLine("Server connection closed")->color, kRed);
}

// The connection goes as connections go: the server drops it, then
// refuses while it is down, then takes the connection and says nothing.
// The status bar follows each step, the program comes back by itself with
// waits that grow (a second of them a millisecond here), the hotlist and the
// open channel follow every login, and Disconnect ends the waiting.
TEST_F(NetworkTest, TheStatusBarFollowsDropsRefusalsAndSilenceAndReconnectsByItself) {
    const std::string index = IndexAddress();
    {
        std::ofstream file(settingsHome / "Quaver.prefs", std::ios::binary);
        file << "USER=tester\nPASSWORD=secret\nPORT=0\nCONNECTION=7\nEMAIL=\nSHAREDIR=\nDLPATH="
             << "\nINDEX=" << index << "\nHOTLIST=alice\n.";
    }
    OpenWindow();
    ASSERT_TRUE(messenger.LockTarget());
    Session& session = window->Client().GetSession();
    Session::Timeouts timeouts;
    timeouts.reconnectSecond = std::chrono::milliseconds(1);
    session.SetTimeouts(timeouts);
    session.AddConnectionObserver(&recorder);
    window->Unlock();
    auto bar = [&] {
        if (!messenger.LockTarget())
            return std::string();
        std::string text = window->StatusBar()->ConnectionText();
        window->Unlock();
        return text;
    };
    // Connect and Disconnect as the Server menu offers them now.
    auto offered = [&] {
        if (!messenger.LockTarget())
            return std::pair<bool, bool>();
        BMenu* server = window->MenuBar()->SubmenuAt(0);
        const std::pair<bool, bool> both{server->FindItem("Connect")->IsEnabled(),
                                         server->FindItem("Disconnect")->IsEnabled()};
        window->Unlock();
        return both;
    };
    auto framesOf = [&](int type, const std::string& payload) {
        long count = 0;
        for (const auto& frame : network->ReadFrameLog())
            count += frame.type == type && frame.payload == payload ? 1 : 0;
        return count;
    };
    const std::string online = "Online As tester On " + index;
    EXPECT_EQ(bar(), "Offline");
    ASSERT_TRUE(messenger.LockTarget());
    EXPECT_STREQ(window->StatusBar()->TransfersText(), "Down: 0  Up: 0");
    window->Unlock();
    EXPECT_EQ(offered(), std::make_pair(true, false));

    Post(MSG_CONNECT);
    ASSERT_TRUE(WaitFor([&] { return bar().rfind(online, 0) == 0; })) << bar();
    // The window is told before the recorder.
    ASSERT_TRUE(WaitFor([&] { return recorder.Saw(online); }));
    const std::vector<std::string> first = recorder.Shown();
    ASSERT_GE(first.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(first.begin(), first.begin() + 3),
              (std::vector<std::string>{"Connecting To " + index, "Logging In", online}));
    // The server's counts follow its statistics.
    EXPECT_TRUE(WaitFor([&] { return bar() == online + " - 1 User, 0 Files, 0 GB"; })) << bar();
    EXPECT_TRUE(WaitFor([&] { return offered() == std::make_pair(false, true); }));
    // As the channel list's Join asks.
    window->People().JoinChannel("Lobby");
    ASSERT_TRUE(WaitFor([&] { return framesOf(400, "Lobby") == 1; }));

    // Dropped: the countdown starts at 5 seconds, and the login comes back
    // with the hotlist and the channel whose window is open.
    ASSERT_TRUE(network->DropUser("tester"));
    ASSERT_TRUE(WaitFor([&] { return Count("Login completed") == 2; }));
    EXPECT_TRUE(recorder.Saw("Reconnecting In 0:05"));
    EXPECT_EQ(FindLine("Reconnecting In 0:05")->color, kBlue);
    EXPECT_TRUE(WaitFor([&] { return framesOf(400, "Lobby") == 2; }));
    // The hotlist and the join go out on different steps of the login.
    EXPECT_TRUE(WaitFor([&] { return framesOf(208, "alice") == 2; })) << framesOf(208, "alice");
    EXPECT_TRUE(WaitFor([&] { return bar().rfind(online, 0) == 0; })) << bar();

    // Refused while down: each failed try says why and waits longer, up to
    // five minutes; once the server is back, the next try gets in.
    ASSERT_TRUE(network->SetIndexListening(false));
    ASSERT_TRUE(network->DropUser("tester"));
    ASSERT_TRUE(WaitFor([&] { return recorder.Saw("Reconnecting In 5:00"); }));
    const std::string refused = "Connection Failed: " + index + ": refused";
    ASSERT_TRUE(FindLine(refused).has_value());
    EXPECT_EQ(FindLine(refused)->color, kRed);
    size_t last = 0;
    for (const char* wait : {"0:05", "0:10", "0:30", "1:00", "5:00"}) {
        const size_t at = recorder.FirstAt(std::string("Reconnecting In ") + wait);
        EXPECT_GT(at, last) << wait;
        last = at;
    }
    EXPECT_TRUE(WaitFor([&] { return offered() == std::make_pair(true, true); }));
    ASSERT_TRUE(network->SetIndexListening(true));
    ASSERT_TRUE(WaitFor([&] { return Count("Login completed") == 3; }));

    // Silent: the try gets no answer to its login, and waits again, until
    // the user's Disconnect ends the waiting. Only this login is waited out
    // quickly: the server answers every other one, however slowly.
    ASSERT_TRUE(messenger.LockTarget());
    timeouts.login = 300'000;
    session.SetTimeouts(timeouts);
    window->Unlock();
    ASSERT_TRUE(network->SetIndexSilent(true));
    ASSERT_TRUE(network->DropUser("tester"));
    ASSERT_TRUE(WaitFor([&] { return Count("Login Failed: No Answer From The Server") >= 1; }));
    ASSERT_TRUE(WaitFor([&] { return recorder.Saw("Reconnecting In 0:10"); }));
    Post(MSG_DISCONNECT);
    ASSERT_TRUE(WaitFor([&] { return bar() == "Offline"; })) << bar();
    EXPECT_FALSE(session.ReconnectWaiting());
    EXPECT_TRUE(WaitFor([&] { return offered() == std::make_pair(true, false); }));
    ASSERT_TRUE(network->SetIndexSilent(false));
    Post(MSG_CONNECT);
    ASSERT_TRUE(WaitFor([&] { return Count("Login completed") == 4; }));
}

TEST_F(NetworkTest, ANewUserRegistersFromTheFormAndATakenNameIsRefused) {
    OpenWindow();
    window->Settings().SetIndex(IndexAddress().c_str());
    window->Settings().SetUser("taken");
    window->Settings().SetPassword("other");
    window->Settings().SetPort("0");
    window->Settings().SetConnection("3");
    Post(MSG_REGISTER);
    ASSERT_TRUE(WaitFor([] { return kits::OpenAlerts().size() == 1; }));
    EXPECT_EQ(kits::OpenAlerts().front().text,
              "The Username you provided has been taken\nPlease choose another one.");
    EXPECT_TRUE(kits::PressAlertButton("Nick Taken", 0));
    ASSERT_TRUE(WaitFor([] { return kits::OpenAlerts().empty(); }));

    // The user picks another name and saves the form again.
    window->Settings().SetUser("newcomer");
    Post(MSG_REGISTER);
    ASSERT_TRUE(WaitForLine("Login completed"));
    // Noted just after the line is logged.
    EXPECT_TRUE(WaitFor([&] { return window->Client().GetSession().Registered(); }));
    ASSERT_TRUE(WaitForLine("Welcome to the Quaver test network."));
    std::vector<int> types;
    for (const testing_support::TestFrame& frame : network->ReadFrameLog())
        types.push_back(frame.type);
    // Check of the taken name, check of the new one, then the new-user login.
    ASSERT_GE(types.size(), 3u);
    EXPECT_EQ(std::vector<int>(types.begin(), types.begin() + 3), (std::vector<int>{7, 7, 6}));
}

} // namespace
} // namespace app_testing
