// The session: connect, login, registration, time-outs and shutdown.

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/ClientCore.h"
#include "kits/kernel/OS.h"
#include "server/ConnectionObserver.h"
#include "server/ConnectionStatus.h"
#include "server/LogSink.h"
#include "server/MessageTypes.h"
#include "services/ClientCoreFixture.h"
#include "settings/Preferences.h"
#include "testing/BlockingResolver.h"
#include "testing/ScriptedServer.h"
#include "testing/StalledPort.h"
#include "testing/TestSupport.h"

namespace {

using namespace core_test;
using testing_support::Frame;
using testing_support::ScriptedServer;
using testing_support::WaitFor;

TEST_F(ClientCoreTest, LogsInAndReportsTheLoginThroughItsSeams) {
    const std::optional<Frame> login = ConnectAndReadLogin();
    ASSERT_TRUE(login);
    EXPECT_EQ(login->type, MT_LOGIN);
    EXPECT_EQ(login->payload, "corey secret 0 \"Quaver 0.4\" 4");
    EXPECT_TRUE(recorder.HasLine("Connecting...", LOG_PLAIN));
    EXPECT_TRUE(recorder.HasLine("Connected...", LOG_STATUS));
    EXPECT_TRUE(recorder.HasLine("Logging in...", LOG_STATUS));

    server.Send(MT_LOGIN_ACK, "corey@example.org");
    ASSERT_TRUE(WaitFor([&] { return recorder.HasLine("Login completed", LOG_STATUS); }));
    EXPECT_TRUE(WaitFor([&] { return recorder.unlocks.load() == 1; }))
        << "a completed login lets Find be used";

    core->GetSession().QueueServerMessage("FILENAME CONTAINS \"a\" MAX_RESULTS 10", MT_SEARCH);
    server.Send(MT_SEARCH_RESULT, "\"C:\\Music\\A.mp3\" 0123 1000 128 44100 60 bob 16777343 3");
    server.Send(MT_SEARCH_RESULT, "\"C:\\Music\\B.mp3\" 0123 1000 128 44100 60 bob 16777343 3");
    server.Send(MT_SEARCH_END);
    EXPECT_TRUE(WaitFor([&] { return recorder.unlocks.load() == 2; }));
    EXPECT_EQ(recorder.CountResults(), 2u);

    core->GetSession().Disconnect();
    EXPECT_TRUE(recorder.HasLine("Disconnected", LOG_STATUS));
    EXPECT_EQ(core->GetSession().IncomingThread(), 0);
    EXPECT_EQ(core->GetSession().OutgoingThread(), 0);
}

TEST_F(ClientCoreTest, AHealthyLoginLogsStatusLinesOnly) {
    ASSERT_TRUE(ConnectAndReadLogin());
    server.Send(MT_LOGIN_ACK, "corey@example.org");
    server.Send(MT_SERVER_STATS, "3 8 0");
    ASSERT_TRUE(
        WaitFor([&] { return recorder.HasLine("Server: 3 users, 8 files, 0 GB", LOG_STATUS); }));
    // The scan ends in one line of what is shared; its entries stay out of the log.
    EXPECT_TRUE(WaitFor([&] { return recorder.HasLine("Sharing 1 File (0.00 GB)", LOG_STATUS); }));
    for (const char* entry : {".", "..", "Tune.mp3"})
        EXPECT_FALSE(recorder.HasLine(entry, LOG_STATUS)) << entry;
    {
        std::lock_guard<std::mutex> hold(recorder.lock);
        for (const auto& [line, kind] : recorder.lines)
            EXPECT_NE(kind, LOG_ERROR) << line;
    }
    // Statistics the client cannot read are shown as the server sent them.
    server.Send(MT_SERVER_STATS, "many");
    EXPECT_TRUE(WaitFor([&] { return recorder.HasLine("[214]many", LOG_ERROR); }));
    core->GetSession().Disconnect();
}

TEST_F(ClientCoreTest, ANameTheServerRefusesAsksForAnotherThroughThePrompt) {
    ASSERT_TRUE(ConnectAndReadLogin());
    server.Send(MT_NICK_TAKEN);
    server.Send(MT_NICK_INVALID);
    ASSERT_TRUE(WaitFor([&] { return recorder.CountPrompts() == 2; }));
    std::lock_guard<std::mutex> hold(recorder.lock);
    EXPECT_EQ(recorder.prompts[0],
              "The Username you provided has been taken\nPlease choose another one.");
    EXPECT_EQ(recorder.prompts[1],
              "The Username you provided is invalid\nPlease choose another one.");
}

TEST_F(ClientCoreTest, ANewUserIsRegisteredWithTheNextVersionsClientString) {
    core->GetSession().SetRegistered(false);
    core->GetSession().Connect();
    ASSERT_TRUE(server.Accept());
    core->GetSession().Register();
    const std::optional<Frame> check = server.Read();
    ASSERT_TRUE(check);
    EXPECT_EQ(check->type, MT_NICK_CHECK);
    EXPECT_EQ(check->payload, "corey");
    server.Send(MT_NICK_FREE);
    const std::optional<Frame> first = server.Read();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->type, MT_NEW_USER);
    EXPECT_EQ(first->payload, "corey secret 0 \"Quaver v0.5\" 4 ");
}

TEST_F(ClientCoreTest, ShutdownEndsTheConnectionAndEveryThreadAndIsFinal) {
    ASSERT_TRUE(ConnectAndReadLogin());
    const thread_id in = core->GetSession().IncomingThread();
    ASSERT_GT(in, 0);
    core->Shutdown();
    status_t ignored = B_OK;
    EXPECT_EQ(wait_for_thread(in, &ignored), B_BAD_THREAD_ID) << "already waited for";
    EXPECT_TRUE(server.ClientClosed());
    core->GetSession().Connect();
    EXPECT_EQ(core->GetSession().IncomingThread(), 0) << "a core that has shut down stays down";
}

// A directory server that accepts and never answers, and an index server
// whose connects stall: each gives up after its time-out with the failure
// line, and a Disconnect abandons each at once, the core waiting for its
// connecting thread.
TEST_F(ClientCoreTest, ASilentServerFailsAfterItsTimeOutOrWhenDisconnected) {
    testing_support::StalledPort stalled;
    ASSERT_TRUE(stalled.stalled) << "the fixture found no stalling port";
    ScriptedServer silentDirectory;
    struct Case {
        const char* name;
        bool directory;
        bool disconnect;
    };
    const Case cases[] = {{"silent directory, time-out", true, false},
                          {"silent directory, disconnect", true, true},
                          {"stalled index connect, time-out", false, false},
                          {"stalled index connect, disconnect", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard<std::mutex> hold(recorder.lock);
            recorder.lines.clear();
        }
        if (c.directory) {
            prefs.SetIndex("");
            prefs.SetServer(silentDirectory.Address().c_str());
        } else {
            prefs.SetIndex(("127.0.0.1:" + std::to_string(stalled.Port())).c_str());
        }
        // Where the connect failed, and why.
        const std::string failed = "Connection Failed: " +
                                   (c.directory ? silentDirectory.Address()
                                                : "127.0.0.1:" + std::to_string(stalled.Port())) +
                                   ": timed out";
        // Far beyond the test's bounds when only Disconnect may end it.
        const bigtime_t timeout = c.disconnect ? 600'000'000 : 200'000;
        core->GetSession().SetTimeouts({timeout, timeout, Session::Timeouts{}.login});
        core->GetSession().Connect(); // returns while the connect waits
        EXPECT_NE(core->GetSession().ConnectingThread(), 0);
        if (c.directory) {
            ASSERT_TRUE(silentDirectory.Accept());
        }
        if (c.disconnect) {
            if (!c.directory) {
                ASSERT_TRUE(WaitFor([&] { return recorder.HasLine("Connecting...", LOG_PLAIN); }));
            }
            core->GetSession().Disconnect();
            EXPECT_EQ(core->GetSession().ConnectingThread(), 0);
            EXPECT_TRUE(recorder.HasLine("Disconnected", LOG_STATUS));
            EXPECT_FALSE(recorder.HasLine(failed.c_str(), LOG_ERROR));
        } else {
            EXPECT_TRUE(WaitFor([&] { return recorder.HasLine(failed.c_str(), LOG_ERROR); }));
            EXPECT_TRUE(recorder.HasLine("Connecting...", LOG_PLAIN));
        }
        EXPECT_EQ(core->GetSession().IncomingThread(), 0);
    }
}

// A name service that never answers, for the directory server's name or
// the index server's: the connect fails after its time-out as any failed
// connect does, and Disconnect or Shutdown abandons the look-up at once.
TEST_F(ClientCoreTest, AServerNameThatNeverResolvesFailsAfterItsTimeOutOrWhenDisconnected) {
    enum class End { TimeOut, Disconnect, Shutdown };
    const struct {
        const char* name;
        bool directory;
        End end;
    } cases[] = {{"directory name, time-out", true, End::TimeOut},
                 {"directory name, disconnect", true, End::Disconnect},
                 {"index name, time-out", false, End::TimeOut},
                 {"index name, disconnect", false, End::Disconnect},
                 {"index name, shutdown", false, End::Shutdown}}; // last: it is final
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard<std::mutex> hold(recorder.lock);
            recorder.lines.clear();
        }
        testing_support::BlockingResolver resolver;
        if (c.directory) {
            prefs.SetIndex("");
            prefs.SetServer("directory.invalid:8875");
        } else {
            prefs.SetIndex("index.invalid:8888");
        }
        const std::string failed = std::string("Connection Failed: ") +
                                   (c.directory ? "directory.invalid:8875" : "index.invalid:8888") +
                                   ": timed out";
        core->GetSession().SetResolver(resolver.Seam());
        // Far beyond the test's bounds when only Disconnect may end it.
        const bigtime_t timeout = c.end == End::TimeOut ? 200'000 : 600'000'000;
        core->GetSession().SetTimeouts({timeout, timeout, Session::Timeouts{}.login});
        core->GetSession().Connect(); // returns while the look-up waits
        ASSERT_TRUE(WaitFor([&] { return resolver.Holding() == 1; }));
        switch (c.end) {
        case End::TimeOut:
            EXPECT_TRUE(WaitFor([&] { return recorder.HasLine(failed.c_str(), LOG_ERROR); }));
            break;
        case End::Disconnect:
            core->GetSession().Disconnect();
            EXPECT_EQ(core->GetSession().ConnectingThread(), 0);
            EXPECT_TRUE(recorder.HasLine("Disconnected", LOG_STATUS));
            EXPECT_FALSE(recorder.HasLine(failed.c_str(), LOG_ERROR));
            break;
        case End::Shutdown:
            core->Shutdown();
            EXPECT_EQ(core->GetSession().ConnectingThread(), 0);
            break;
        }
        EXPECT_EQ(resolver.Holding(), 1) << "the look-up was given up on, not answered";
        EXPECT_EQ(core->GetSession().IncomingThread(), 0);
    }
}

TEST_F(ClientCoreTest, ALoginNeverAcknowledgedEndsInAnErrorLineAndADisconnect) {
    Session::Timeouts timeouts;
    timeouts.login = 200'000;
    core->GetSession().SetTimeouts(timeouts);
    ASSERT_TRUE(ConnectAndReadLogin());
    EXPECT_TRUE(WaitFor(
        [&] { return recorder.HasLine("Login Failed: No Answer From The Server", LOG_ERROR); }));
    EXPECT_TRUE(server.ClientClosed());

    // An acknowledged login is left alone.
    ASSERT_TRUE(ConnectAndReadLogin());
    server.Send(MT_LOGIN_ACK, "corey@example.org");
    ASSERT_TRUE(WaitFor([&] { return recorder.HasLine("Login completed", LOG_STATUS); }));
    server.Send(MT_SERVER_TEXT, "still here");
    EXPECT_TRUE(WaitFor([&] { return recorder.HasLine("still here", LOG_STATUS); }));
    size_t failures = 0;
    {
        std::lock_guard<std::mutex> hold(recorder.lock);
        for (const auto& line : recorder.lines)
            failures += line.first == "Login Failed: No Answer From The Server";
    }
    EXPECT_EQ(failures, 1u);
}

// A connection that ends before the login is acknowledged says why: the
// server's own words when it refused the login, else that it closed. It
// is not tried again by itself: only a connection that was up and dropped
// is. The status ends Offline.
TEST_F(ClientCoreTest, AConnectionEndedBeforeTheLoginSaysWhyAndIsNotTriedAgain) {
    const struct {
        const char* name;
        const char* refusal; // type 0 before the close, or none
        const char* reason;
    } cases[] = {{"refused", "Invalid Password", "login refused: Invalid Password"},
                 {"closed", nullptr, "closed by the server"}};
    const std::string address = server.Address();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard<std::mutex> hold(recorder.lock);
            recorder.lines.clear();
        }
        ASSERT_TRUE(ConnectAndReadLogin());
        if (c.refusal != nullptr)
            server.Send(MT_LOGIN_ERROR, c.refusal);
        server.CloseClient();
        const std::string failed = "Connection Failed: " + address + ": " + c.reason;
        ASSERT_TRUE(WaitFor([&] { return recorder.HasLine(failed, LOG_ERROR); }));
        if (c.refusal != nullptr) {
            EXPECT_TRUE(recorder.HasLine(std::string("Server: ") + c.refusal, LOG_ERROR));
        }
        EXPECT_TRUE(
            WaitFor([&] { return core->GetSession().Status().phase == ConnectionPhase::Offline; }));
        EXPECT_FALSE(core->GetSession().ReconnectWaiting());
        core->GetSession().Disconnect();
    }
}

// Holds the first reconnect tick it is told of until released; the phase it
// was told last.
class HoldingObserver : public ConnectionObserver {
public:
    void ConnectionChanged(bool) override {}
    void ConnectionStatusChanged(const ConnectionStatus& status) override {
        std::unique_lock<std::mutex> hold(lock);
        if (status.phase == ConnectionPhase::Reconnecting && !held) {
            held = true;
            changed.notify_all();
            changed.wait(hold, [this] { return released; });
        }
        last = status.phase;
    }
    bool WaitUntilHeld() {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, std::chrono::seconds(10), [this] { return held; });
    }
    void Release() {
        std::lock_guard<std::mutex> hold(lock);
        released = true;
        changed.notify_all();
    }
    // Holds the next first tick again.
    void Rearm() {
        std::lock_guard<std::mutex> hold(lock);
        held = false;
        released = false;
    }
    ConnectionPhase Last() {
        std::lock_guard<std::mutex> hold(lock);
        return last;
    }

private:
    std::mutex lock;
    std::condition_variable changed;
    bool held = false;
    bool released = false;
    ConnectionPhase last = ConnectionPhase::Offline;
};

// The observer is let go and the core with its timer thread ends before
// the observer goes, however the test ended.
class ReconnectTickTest : public ClientCoreTest {
protected:
    void SetUp() override {
        ClientCoreTest::SetUp();
        core->GetSession().AddConnectionObserver(&observer);
    }
    void TearDown() override {
        observer.Release();
        core.reset();
    }

    HoldingObserver observer;
};

// The user disconnects while the countdown after a drop is telling the
// observers its first second: what they hear last is Offline, as the
// status is, not the countdown's second. The two meet in many ways; each
// round is one more.
TEST_F(ReconnectTickTest, ADisconnectDuringATickIsTheLastStatusTheObserversHear) {
    for (int round = 0; round < 20; round++) {
        SCOPED_TRACE(round);
        {
            std::lock_guard<std::mutex> hold(recorder.lock);
            recorder.lines.clear();
        }
        observer.Rearm();
        ASSERT_TRUE(ConnectAndReadLogin());
        server.Send(MT_LOGIN_ACK, "corey@example.org");
        ASSERT_TRUE(WaitFor([&] { return recorder.HasLine("Login completed", LOG_STATUS); }));
        server.CloseClient();
        ASSERT_TRUE(observer.WaitUntilHeld());
        std::thread user([&] { core->GetSession().Disconnect(); });
        // Logged once the countdown is cancelled, just before the status changes.
        EXPECT_TRUE(WaitFor([&] { return recorder.HasLine("Disconnected", LOG_STATUS); }));
        observer.Release();
        user.join();
        EXPECT_EQ(core->GetSession().Status().phase, ConnectionPhase::Offline);
        EXPECT_EQ(observer.Last(), ConnectionPhase::Offline);
        EXPECT_FALSE(core->GetSession().ReconnectWaiting());
    }
}

} // namespace
