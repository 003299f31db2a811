#include <gtest/gtest.h>

#include "MainWindowFixture.h"
#include "app/Commands.h"
#include "kits/interface/Alert.h"
#include "settings/Preferences.h"
#include "testing/TestNetwork.h"

namespace app_testing {
namespace {

using testing_support::TestNetwork;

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

TEST_F(NetworkTest, ANewUserRegistersFromTheFormAndATakenNameIsRefused) {
    OpenWindow();
    window->prefs->SetIndex(IndexAddress().c_str());
    window->prefs->SetUser("taken");
    window->prefs->SetPassword("other");
    window->prefs->SetPort("0");
    window->prefs->SetConnection("3");
    Post(MSG_REGISTER);
    ASSERT_TRUE(WaitFor([] { return kits::OpenAlerts().size() == 1; }));
    EXPECT_EQ(kits::OpenAlerts().front().text,
              "The Username you provided has been taken\nPlease choose another one.");
    EXPECT_TRUE(kits::PressAlertButton("Nick Taken", 0));
    ASSERT_TRUE(WaitFor([] { return kits::OpenAlerts().empty(); }));

    // The user picks another name and saves the form again.
    window->prefs->SetUser("newcomer");
    Post(MSG_REGISTER);
    ASSERT_TRUE(WaitForLine("Login completed"));
    EXPECT_TRUE(window->core->GetSession().Registered());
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
