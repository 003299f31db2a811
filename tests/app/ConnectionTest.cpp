#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "MainWindowFixture.h"
#include "app/Commands.h"
#include "kits/app/Message.h"
#include "kits/interface/Alert.h"
#include "kits/interface/Button.h"
#include "kits/interface/ListView.h"
#include "server/Napster.h"
#include "settings/Preferences.h"
#include "testing/StalledPort.h"
#include "windows/common/MP3.h"
#include "windows/search/FindWindow.h"
#include "windows/settings/PrefsWindow.h"

namespace app_testing {
namespace {

// Windows run a thread named after their title: the registration forms on
// the screen.
int CountThreadsNamed(const std::string& name) {
    int count = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        if (std::getline(comm, line) && line == name)
            ++count;
    }
    return count;
}

class ConnectionTest : public MainWindowTest {
protected:
    // Opens the window with settings pointing at the scripted server,
    // connects, and accepts the connection.
    void ConnectWithSettings(const std::string& port = "0") {
        WriteSettings(server.Address(), port);
        OpenWindow();
        Post(MSG_CONNECT);
        ASSERT_TRUE(server.Accept());
    }

    // Reads the login and answers it, so that queued messages flow.
    void LogIn() {
        const std::optional<Frame> login = server.Read();
        ASSERT_TRUE(login.has_value());
        ASSERT_EQ(login->type, 2);
        // The fixture shares no directory: a login ends with the scan's
        // error line, after which the incoming thread reads on.
        const std::string scanEnd = "Not Sharing: No Shared Folder Is Set (Server > Preferences)";
        const long before = Count(scanEnd);
        server.Send(3, "anon@localhost");
        ASSERT_TRUE(WaitFor([&] { return Count(scanEnd) == before + 1; }));
    }

    long Count(const std::string& text) {
        const std::vector<std::string> texts = Texts();
        return std::count(texts.begin(), texts.end(), text);
    }

    // A server text the test waits for, so that every frame sent before it
    // has been dispatched.
    void Sync(const std::string& marker) {
        server.Send(621, marker);
        ASSERT_TRUE(WaitForLine(marker));
    }

    // Answers the alert a refused name put up with its first button and
    // waits for the registration form that opens.
    void OpenRegistrationForm() {
        EXPECT_TRUE(kits::PressAlertButton("Nick Taken", 0));
        ASSERT_TRUE(WaitFor([&] { return window->RegistrationForm().IsValid(); }));
    }

    // Closes the form a refused name opened.
    void CloseRegistrationForm() {
        const BMessenger form = window->RegistrationForm();
        const thread_id thread = [&] {
            BLooper* looper = nullptr;
            if (!form.LockTarget())
                return thread_id(-1);
            form.Target(&looper);
            const thread_id id = looper->Thread();
            looper->Unlock();
            return id;
        }();
        if (form.SendMessage(B_QUIT_REQUESTED) == B_OK && thread >= 0) {
            status_t ignored;
            wait_for_thread(thread, &ignored);
        }
    }

    ScriptedServer server;
};

TEST_F(ConnectionTest, ConnectWritesItsLinesAndLogsInWithTheSettings) {
    ConnectWithSettings();
    const std::optional<Frame> login = server.Read();
    ASSERT_TRUE(login.has_value());
    EXPECT_EQ(login->type, 2);
    EXPECT_EQ(login->payload.rfind("tester secret 0 ", 0), 0u) << login->payload;
    EXPECT_NE(login->payload.find("Quaver 0.4"), std::string::npos);
    EXPECT_EQ(login->payload.back(), '4');
    ASSERT_TRUE(WaitForLine("Logging in..."));
    EXPECT_EQ(TextsAfterNotice(),
              (std::vector<std::string>{"Connecting...", "Connected...", "Logging in..."}));
    EXPECT_EQ(FindLine("Connected...")->color, kBlue);
    // Data port 0: no listener.
    EXPECT_EQ(window->Client().GetUploads().ListenerThread(), 0);
}

TEST_F(ConnectionTest, ADataPortStartsTheListenerOnceForTheRun) {
    BNetEndpoint probe;
    ASSERT_EQ(probe.Bind(BNetAddress("127.0.0.1", 0)), B_OK);
    const std::string freePort = std::to_string(probe.LocalAddr().Port());
    probe.Close();

    ConnectWithSettings(freePort);
    ASSERT_TRUE(WaitForLine("Logging in..."));
    ASSERT_TRUE(messenger.LockTarget());
    const thread_id listener = window->Client().GetUploads().ListenerThread();
    window->Unlock();
    EXPECT_GT(listener, 0);

    Post(MSG_CONNECT);
    ASSERT_TRUE(server.Accept());
    ASSERT_TRUE(WaitFor([&] { return Texts().size() >= 12; }));
    ASSERT_TRUE(messenger.LockTarget());
    EXPECT_EQ(window->Client().GetUploads().ListenerThread(), listener);
    window->Unlock();
}

TEST_F(ConnectionTest, AFailedConnectSaysWhereAndWhyAndTheNextAttemptTakesItsColour) {
    ScriptedServer closed;
    const std::string address = closed.Address();
    closed.listener.Close();
    WriteSettings(address);
    OpenWindow();
    Post(MSG_CONNECT);
    // A connect runs on a thread of its own, and a second one abandons an
    // attempt still under way: the next begins once the first has failed.
    ASSERT_TRUE(WaitFor([&] { return TextsAfterNotice().size() == 2; }));
    Post(MSG_CONNECT);
    ASSERT_TRUE(WaitFor([&] { return TextsAfterNotice().size() == 4; }));
    const std::string failed = "Connection Failed: " + address + ": refused";
    EXPECT_EQ(TextsAfterNotice(),
              (std::vector<std::string>{"Connecting...", failed, "Connecting...", failed}));
    std::vector<LogLine> lines = Lines();
    // The first attempt follows the blue notice, the second the red failure.
    EXPECT_EQ(lines[6].color, kBlue);
    EXPECT_EQ(lines[7].color, kRed);
    EXPECT_EQ(lines[8].color, kRed);
    EXPECT_EQ(lines[9].color, kRed);
}

// The connect waits on its own thread: the window goes on answering, and
// Disconnect abandons the attempt.
TEST_F(ConnectionTest, TheWindowAnswersWhileAConnectStallsAndDisconnectEndsIt) {
    testing_support::StalledPort stalled;
    ASSERT_TRUE(stalled.stalled) << "the fixture found no stalling port";
    WriteSettings("127.0.0.1:" + std::to_string(stalled.Port()));
    OpenWindow();
    Post(MSG_CONNECT);
    ASSERT_TRUE(WaitForLine("Connecting..."));
    EXPECT_TRUE(WaitForWindowQueue());
    Post(MSG_DISCONNECT);
    ASSERT_TRUE(WaitForLine("Disconnected"));
    ASSERT_TRUE(messenger.LockTarget());
    EXPECT_EQ(window->Client().GetSession().ConnectingThread(), 0);
    window->Unlock();
    EXPECT_EQ(TextsAfterNotice(), (std::vector<std::string>{"Connecting...", "Disconnected"}));
}

TEST_F(ConnectionTest, AnIndexPortBeyondSixteenBitsFailsInsteadOfReachingAnotherPort) {
    // Cut to 16 bits, this port would be the listening server's own.
    WriteSettings("127.0.0.1:" + std::to_string(server.port + 65536));
    OpenWindow();
    Post(MSG_CONNECT);
    ASSERT_TRUE(WaitFor([&] { return TextsAfterNotice().size() == 2; }));
    EXPECT_EQ(TextsAfterNotice(),
              (std::vector<std::string>{"Connecting...", "Connection Failed: 127.0.0.1:" +
                                                             std::to_string(server.port + 65536) +
                                                             ": no port to connect to"}));
}

TEST_F(ConnectionTest, FramesInPiecesAndEmptyFramesAreDispatchedWhole) {
    ConnectWithSettings();
    LogIn();
    const std::string frame = ScriptedServer::Encode(621, "pieced together");
    for (char byte : frame)
        server.SendRaw(std::string(1, byte));
    server.Send(621);
    server.Send(404);
    Sync("after the empty frames");
    EXPECT_EQ(TextsAfterNotice(),
              (std::vector<std::string>{
                  "Connecting...", "Connected...", "Logging in...", "Login completed",
                  "Not Sharing: No Shared Folder Is Set (Server > Preferences)", "pieced together",
                  "", "after the empty frames"}));
    EXPECT_EQ(Lines()[12].color, kBlue);
}

TEST_F(ConnectionTest, DispatchTableLogsServerTextsAndUnknownTypes) {
    ConnectWithSettings();
    LogIn();
    server.Send(404, "x");
    server.Send(404);
    server.Send(0, "zero");
    server.Send(0);
    server.Send(200, "ignored");
    server.Send(202);
    server.Send(201, "\"C:\\a.mp3\" 0123abcd 4000000 128 44100 250 benny 16777343 4");
    server.Send(9999, "unknown");
    Sync("end of table");
    EXPECT_EQ(TextsAfterNotice(),
              (std::vector<std::string>{
                  "Connecting...", "Connected...", "Logging in...", "Login completed",
                  "Not Sharing: No Shared Folder Is Set (Server > Preferences)", "Server: x",
                  "Server: zero", "[9999]unknown", "end of table"}));
    // The server's errors are error lines; its texts status lines.
    EXPECT_EQ(FindLine("Server: x")->color, kRed);
    EXPECT_EQ(FindLine("Server: zero")->color, kRed);
    EXPECT_EQ(FindLine("[9999]unknown")->color, kRed);
    EXPECT_EQ(FindLine("end of table")->color, kBlue);
}

TEST_F(ConnectionTest, ResultsAndTheEndOfASearchReachTheOpenSearchWindow) {
    ConnectWithSettings();
    LogIn();
    const BMessenger find = ShowSearchWindow();
    ASSERT_TRUE(find.IsValid());
    ASSERT_TRUE(messenger.LockTarget());
    FindWindow* search = window->ShownSearchWindow();
    window->Unlock();
    // As after a Find press: the button waits for the end of the results.
    ASSERT_TRUE(find.LockTarget());
    search->findButton->SetEnabled(false);
    search->Unlock();
    window->Client().GetSession().QueueServerMessage("FILENAME CONTAINS \"abba\" MAX_RESULTS 100",
                                                     200);

    for (int i = 0; i < 3; ++i)
        server.Send(201, "\"C:\\Music\\Abba - Song " + std::to_string(i) +
                             ".mp3\" 0123abcd 4000000 128 44100 250 benny 16777343 4");
    server.Send(202);
    ASSERT_TRUE(WaitFor([&] {
        if (!find.LockTarget())
            return false;
        const bool done = search->resultList->CountItems() == 3 && search->findButton->IsEnabled();
        search->Unlock();
        return done;
    }));
    ASSERT_TRUE(find.LockTarget());
    const bool first = static_cast<MP3*>(search->resultList->ItemAt(0))->shaded;
    EXPECT_NE(static_cast<MP3*>(search->resultList->ItemAt(1))->shaded, first);
    EXPECT_EQ(static_cast<MP3*>(search->resultList->ItemAt(2))->shaded, first);
    search->Unlock();

    // Choosing Find again shows the same window.
    Post(MSG_SHOW_FIND);
    ASSERT_TRUE(WaitForWindowQueue());
    ASSERT_TRUE(messenger.LockTarget());
    EXPECT_EQ(window->ShownSearchWindow(), search);
    window->Unlock();

    // Once it has closed, results are dropped without a trace.
    ASSERT_EQ(find.SendMessage(B_QUIT_REQUESTED), B_OK);
    ASSERT_TRUE(WaitFor([&] { return !find.IsValid(); }));
    Post(MSG_FIND_CLOSED);
    server.Send(201, "\"C:\\late.mp3\" 0123abcd 4000000 128 44100 250 benny 16777343 4");
    server.Send(202);
    Sync("after the window closed");
    // The notice is handled on the window thread, which the server texts
    // above do not pass through.
    EXPECT_TRUE(WaitFor([&] {
        if (!messenger.LockTarget())
            return false;
        const bool forgotten = window->ShownSearchWindow() == nullptr;
        window->Unlock();
        return forgotten;
    }));
}

TEST_F(ConnectionTest, NameChecksRaiseAlertsThatTheUserAnswers) {
    ConnectWithSettings();
    LogIn();
    struct Case {
        unsigned short type;
        const char* text;
        bool errorLine;
    };
    const Case cases[] = {
        {9, "The Username you provided has been taken\nPlease choose another one.", false},
        {10, "The Username you provided is invalid\nPlease choose another one.", true},
    };
    for (const Case& c : cases) {
        const size_t before = Texts().size();
        server.Send(c.type);
        ASSERT_TRUE(WaitFor([] { return kits::OpenAlerts().size() == 1; })) << c.type;
        const kits::OpenAlert alert = kits::OpenAlerts().front();
        EXPECT_EQ(alert.title, "Nick Taken");
        EXPECT_EQ(alert.text, c.text);
        EXPECT_EQ(alert.buttons, std::vector<std::string>{"OK"});
        // The alert does not hold the incoming thread: what the server
        // sends next is read while it is up.
        const std::string marker = "after alert " + std::to_string(c.type);
        server.Send(621, marker);
        ASSERT_TRUE(WaitForLine(marker));
        EXPECT_EQ(kits::OpenAlerts().size(), 1u);
        // While the form is up further refusals are dropped.
        ASSERT_NO_FATAL_FAILURE(OpenRegistrationForm());
        CloseRegistrationForm();
        std::vector<std::string> added = Texts();
        added.erase(added.begin(), added.begin() + static_cast<long>(before));
        if (c.errorLine)
            EXPECT_EQ(added, (std::vector<std::string>{"The nick requested is invalid", marker}));
        else
            EXPECT_EQ(added, std::vector<std::string>{marker});
        Post(MSG_DISCONNECT);
        ASSERT_TRUE(WaitForLine("Disconnected"));
        Post(MSG_CONNECT);
        ASSERT_TRUE(server.Accept());
        LogIn();
    }
    EXPECT_EQ(FindLine("The nick requested is invalid")->color, kRed);
}

// Thirty refusals in a row: one alert, then one form; the rest arrive while
// one of them is up and are dropped. Once the form has gone, the next
// refusal asks again.
TEST_F(ConnectionTest, AFloodOfRefusedNamesAsksOnceAtATime) {
    const int before = CountThreadsNamed("Registration");
    ConnectWithSettings();
    LogIn();
    for (int i = 0; i < 30; ++i)
        server.Send(9);
    ASSERT_TRUE(WaitFor([] { return kits::OpenAlerts().size() == 1; }));
    EXPECT_TRUE(kits::PressAlertButton("Nick Taken", 0));
    ASSERT_TRUE(WaitFor([&] { return CountThreadsNamed("Registration") == before + 1; }));
    Sync("after the flood");
    EXPECT_TRUE(kits::OpenAlerts().empty());
    EXPECT_EQ(CountThreadsNamed("Registration"), before + 1);

    CloseRegistrationForm();
    ASSERT_TRUE(WaitFor([&] { return CountThreadsNamed("Registration") == before; }));
    server.Send(9);
    ASSERT_TRUE(WaitFor([] { return kits::OpenAlerts().size() == 1; }));
    EXPECT_TRUE(kits::PressAlertButton("Nick Taken", 0));
    EXPECT_TRUE(WaitFor([&] { return CountThreadsNamed("Registration") == before + 1; }));
    CloseRegistrationForm();
}

// Closing the main window while the alert is up closes the alert, ends the
// program's threads and opens no form.
TEST_F(ConnectionTest, QuittingClosesAWaitingAlertAndOpensNoForm) {
    const int formsBefore = CountThreadsNamed("Registration");
    ConnectWithSettings();
    LogIn();
    server.Send(9);
    ASSERT_TRUE(WaitFor([] { return kits::OpenAlerts().size() == 1; }));
    ASSERT_TRUE(messenger.LockTarget());
    const thread_id in = window->Client().GetSession().IncomingThread();
    window->Unlock();
    CloseWindow();
    EXPECT_TRUE(kits::OpenAlerts().empty());
    status_t ignored;
    EXPECT_EQ(wait_for_thread(in, &ignored), B_BAD_THREAD_ID);
    EXPECT_EQ(CountThreadsNamed("Registration"), formsBefore);
}

// Disconnecting while the alert is up does not wait for its OK: the
// connection ends and says so with the alert still up, and the answer,
// given later, still opens the form.
TEST_F(ConnectionTest, DisconnectingWhileANameAlertIsUpDoesNotWaitForIt) {
    ConnectWithSettings();
    LogIn();
    server.Send(9);
    ASSERT_TRUE(WaitFor([] { return kits::OpenAlerts().size() == 1; }));
    Post(MSG_DISCONNECT);
    ASSERT_TRUE(WaitForLine("Disconnected"));
    EXPECT_TRUE(server.ClientClosed());
    EXPECT_EQ(kits::OpenAlerts().size(), 1u) << "the alert waits for its answer alone";
    ASSERT_NO_FATAL_FAILURE(OpenRegistrationForm());
    CloseRegistrationForm();
}

// The forms hold the settings store the main window deletes as it goes: a
// form left open (here the first start's registration form, saving just
// then) is closed and waited for before.
TEST_F(ConnectionTest, QuittingClosesTheOpenFormsBeforeTheSettingsStoreGoes) {
    const int formsBefore = CountThreadsNamed("Registration");
    OpenWindow();
    ASSERT_TRUE(WaitFor([&] { return CountThreadsNamed("Registration") == formsBefore + 1; }));
    BMessenger form;
    ASSERT_TRUE(WaitFor([&] {
        form = window->FirstRegistration();
        return form.IsValid();
    }));
    (void)form.SendMessage(MSG_PREFS_SAVE);
    CloseWindow();
    EXPECT_FALSE(form.IsValid());
    EXPECT_EQ(CountThreadsNamed("Registration"), formsBefore);
}

TEST_F(ConnectionTest, QueuedMessagesGoOutAfterTheLoginInTheOrderEachThreadQueuedThem) {
    WriteSettings(server.Address());
    OpenWindow();
    window->Client().GetSession().QueueServerMessage("queued offline", 200);
    Post(MSG_CONNECT);
    ASSERT_TRUE(server.Accept());
    std::optional<Frame> first = server.Read();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->type, 2);
    server.Send(3);

    constexpr int kEach = 100;
    auto produce = [this](unsigned short type) {
        for (int i = 0; i < kEach; ++i)
            window->Client().GetSession().QueueServerMessage(std::to_string(i).c_str(), type);
    };
    std::thread searches(produce, 200);
    std::thread requests(produce, 203);
    searches.join();
    requests.join();

    std::optional<Frame> offline = server.Read();
    ASSERT_TRUE(offline.has_value());
    EXPECT_EQ(offline->type, 200);
    EXPECT_EQ(offline->payload, "queued offline");
    int next[2] = {0, 0};
    for (int i = 0; i < 2 * kEach; ++i) {
        const std::optional<Frame> frame = server.Read();
        ASSERT_TRUE(frame.has_value());
        ASSERT_TRUE(frame->type == 200 || frame->type == 203);
        int& expected = next[frame->type == 200 ? 0 : 1];
        EXPECT_EQ(frame->payload, std::to_string(expected++));
    }
    EXPECT_TRUE(WaitFor([&] { return !window->Client().GetSession().OutboxPending(); }));
}

TEST_F(ConnectionTest, DisconnectEndsTheLoopsAndALaterConnectStartsAfresh) {
    ConnectWithSettings();
    LogIn();
    Post(MSG_DISCONNECT);
    ASSERT_TRUE(WaitForLine("Disconnected"));
    EXPECT_TRUE(server.ClientClosed());
    ASSERT_TRUE(messenger.LockTarget());
    EXPECT_EQ(window->Client().GetSession().IncomingThread(), 0);
    EXPECT_EQ(window->Client().GetSession().OutgoingThread(), 0);
    Napster* first = window->Client().GetSession().CurrentConnection();
    window->Unlock();
    EXPECT_FALSE(first->connected.load());
    EXPECT_EQ(FindLine("Disconnected")->color, kBlue);

    // A second disconnect has nothing to end.
    Post(MSG_DISCONNECT);
    Post(MSG_CONNECT);
    ASSERT_TRUE(server.Accept());
    LogIn();
    window->Client().GetSession().QueueServerMessage("after reconnect", 200);
    const std::optional<Frame> frame = server.Read();
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(frame->payload, "after reconnect");
    EXPECT_NE(window->Client().GetSession().CurrentConnection(), first);

    // Connect while connected closes the old connection first.
    Post(MSG_CONNECT);
    EXPECT_TRUE(server.ClientClosed());
    ASSERT_TRUE(server.Accept());
    LogIn();
    std::vector<std::string> texts = TextsAfterNotice();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Disconnected"), 2);
    EXPECT_FALSE(HasLine("Server connection closed"));
}

TEST_F(ConnectionTest, AServerThatClosesTheConnectionIsReportedAndTheUserCanReconnect) {
    ConnectWithSettings();
    LogIn();
    server.CloseClient();
    ASSERT_TRUE(WaitForLine("Server connection closed"));
    EXPECT_EQ(FindLine("Server connection closed")->color, kRed);
    EXPECT_TRUE(WaitFor(
        [&] { return !window->Client().GetSession().CurrentConnection()->connected.load(); }));

    // A frame cut short is a lost connection too.
    Post(MSG_CONNECT);
    ASSERT_TRUE(server.Accept());
    LogIn();
    server.SendRaw(ScriptedServer::Encode(621, "cut short").substr(0, 7));
    server.CloseClient();
    ASSERT_TRUE(WaitFor([&] {
        const std::vector<std::string> texts = Texts();
        return std::count(texts.begin(), texts.end(), "Server connection closed") == 2;
    }));
    EXPECT_FALSE(HasLine("cut short"));
    EXPECT_FALSE(HasLine("Disconnected"));
}

TEST_F(ConnectionTest, ANewUserRegistersConnectingFirstAndThenCountsAsRegistered) {
    OpenWindow();
    ASSERT_FALSE(window->Client().GetSession().Registered());
    window->Settings().SetUser("newbie");
    window->Settings().SetPassword("pw");
    window->Settings().SetPort("0");
    window->Settings().SetConnection("4");
    window->Settings().SetEmail("newbie@example.org");
    window->Settings().SetIndex(server.Address().c_str());

    // The form was saved with no connection open: connect, then check.
    Post(MSG_REGISTER);
    ASSERT_TRUE(server.Accept());
    std::optional<Frame> check = server.Read();
    ASSERT_TRUE(check.has_value());
    EXPECT_EQ(check->payload, "newbie");
    EXPECT_EQ(TextsAfterNotice(),
              (std::vector<std::string>{"Connecting...", "Connected...", "Logging in..."}));

    server.Send(8);
    std::optional<Frame> newUser = server.Read();
    ASSERT_TRUE(newUser.has_value());
    EXPECT_EQ(newUser->type, 6);
    EXPECT_EQ(newUser->payload.rfind("newbie pw 0 ", 0), 0u) << newUser->payload;
    EXPECT_NE(newUser->payload.find("Quaver v0.5"), std::string::npos);
    EXPECT_EQ(newUser->payload.substr(newUser->payload.size() - 20), "4 newbie@example.org");
    EXPECT_FALSE(window->Client().GetSession().Registered());

    server.Send(3);
    ASSERT_TRUE(WaitForLine("Login completed"));
    // Noted just after the line is logged.
    EXPECT_TRUE(WaitFor([&] { return window->Client().GetSession().Registered(); }));

    // A later save sends no check; the next frame is the queued search.
    Post(MSG_REGISTER);
    window->Client().GetSession().QueueServerMessage("search", 200);
    std::optional<Frame> next = server.Read();
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(next->type, 200);

    // And the next connect logs in.
    Post(MSG_CONNECT);
    ASSERT_TRUE(server.Accept());
    std::optional<Frame> login = server.Read();
    ASSERT_TRUE(login.has_value());
    EXPECT_EQ(login->type, 2);
}

TEST_F(ConnectionTest, WithoutSettingsTheConnectSendsNoLogin) {
    OpenWindow();
    window->Settings().SetUser("anon");
    window->Settings().SetIndex(server.Address().c_str());
    Post(MSG_CONNECT);
    ASSERT_TRUE(server.Accept());
    ASSERT_TRUE(WaitForLine("Logging in..."));
    // The check is the first frame the server sees.
    Post(MSG_REGISTER);
    std::optional<Frame> first = server.Read();
    ASSERT_TRUE(first.has_value());
    EXPECT_NE(first->type, 2);
    EXPECT_EQ(first->payload, "anon");
}

TEST_F(ConnectionTest, ClosingTheWindowEndsBothLoopsAndQuitsTheApplication) {
    ConnectWithSettings();
    LogIn();
    ASSERT_TRUE(messenger.LockTarget());
    const thread_id in = window->Client().GetSession().IncomingThread();
    const thread_id out = window->Client().GetSession().OutgoingThread();
    window->Unlock();
    ASSERT_GT(in, 0);
    ASSERT_GT(out, 0);
    CloseWindow();
    EXPECT_TRUE(server.ClientClosed());
    // Both loops have returned: nobody is left to wait for.
    status_t ignored;
    EXPECT_EQ(wait_for_thread(in, &ignored), B_BAD_THREAD_ID);
    EXPECT_EQ(wait_for_thread(out, &ignored), B_BAD_THREAD_ID);
    EXPECT_EQ(app->CountQueuedMessages(), 1);
}

} // namespace
} // namespace app_testing
