// The session: connect, login, registration, time-outs and shutdown.

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kits/kernel/OS.h"
#include "server/ConnectionObserver.h"
#include "server/ConnectionStatus.h"
#include "server/LogSink.h"
#include "server/MessageTypes.h"
#include "services/session/RegistrationPrompt.h"
#include "services/session/Session.h"
#include "settings/Preferences.h"
#include "testing/BlockingResolver.h"
#include "testing/LogRecorder.h"
#include "testing/ScriptedServer.h"
#include "testing/ScriptedSessionTest.h"
#include "testing/StalledPort.h"
#include "testing/TestSupport.h"

namespace {

using testing_support::Frame;
using testing_support::ScriptedServer;
using testing_support::WaitFor;

// The log and the registration prompt, recording what reaches them. Any
// thread.
class Recorder : public testing_support::LogRecorder, public RegistrationPrompt {
public:
    void AskForRegistration(const char* reason) override {
        std::lock_guard<std::mutex> hold(lock);
        prompts.push_back(reason);
    }
    size_t CountPrompts() {
        std::lock_guard<std::mutex> hold(lock);
        return prompts.size();
    }

    std::vector<std::string> prompts;
};

// A session alone over the scripted server.
class SessionTest : public testing_support::ScriptedSessionTest {
protected:
    std::optional<Frame> ConnectAndReadLogin() {
        return ScriptedSessionTest::ConnectAndReadLogin(*session);
    }

    Recorder recorder;
    std::unique_ptr<Session> session = MakeSession(recorder, &recorder);
};

TEST_F(SessionTest, ANameTheServerRefusesAsksForAnotherThroughThePrompt) {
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

TEST_F(SessionTest, ANewUserIsRegisteredWithTheNextVersionsClientString) {
    session->SetRegistered(false);
    session->Connect();
    ASSERT_TRUE(server.Accept());
    session->Register();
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

TEST_F(SessionTest, ShutdownEndsTheConnectionAndEveryThreadAndIsFinal) {
    ASSERT_TRUE(ConnectAndReadLogin());
    const thread_id in = session->IncomingThread();
    ASSERT_GT(in, 0);
    session->Shutdown();
    status_t ignored = B_OK;
    EXPECT_EQ(wait_for_thread(in, &ignored), B_BAD_THREAD_ID) << "already waited for";
    EXPECT_TRUE(server.ClientClosed());
    session->Connect();
    EXPECT_EQ(session->IncomingThread(), 0) << "a session that has shut down stays down";
}

// A directory server that accepts and never answers, and an index server
// whose connects stall: each gives up after its time-out with the failure
// line, and a Disconnect abandons each at once, the session waiting for its
// connecting thread.
TEST_F(SessionTest, ASilentServerFailsAfterItsTimeOutOrWhenDisconnected) {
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
        session->SetTimeouts({timeout, timeout, Session::Timeouts{}.login});
        session->Connect(); // returns while the connect waits
        EXPECT_NE(session->ConnectingThread(), 0);
        if (c.directory) {
            ASSERT_TRUE(silentDirectory.Accept());
        }
        if (c.disconnect) {
            if (!c.directory) {
                ASSERT_TRUE(WaitFor([&] { return recorder.Has("Connecting...", LOG_PLAIN); }));
            }
            session->Disconnect();
            EXPECT_EQ(session->ConnectingThread(), 0);
            EXPECT_TRUE(recorder.Has("Disconnected", LOG_STATUS));
            EXPECT_FALSE(recorder.Has(failed.c_str(), LOG_ERROR));
        } else {
            EXPECT_TRUE(WaitFor([&] { return recorder.Has(failed.c_str(), LOG_ERROR); }));
            EXPECT_TRUE(recorder.Has("Connecting...", LOG_PLAIN));
        }
        EXPECT_EQ(session->IncomingThread(), 0);
    }
}

// A name service that never answers, for the directory server's name or
// the index server's: the connect fails after its time-out as any failed
// connect does, and Disconnect or Shutdown abandons the look-up at once.
TEST_F(SessionTest, AServerNameThatNeverResolvesFailsAfterItsTimeOutOrWhenDisconnected) {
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
        session->SetResolver(resolver.Seam());
        // Far beyond the test's bounds when only Disconnect may end it.
        const bigtime_t timeout = c.end == End::TimeOut ? 200'000 : 600'000'000;
        session->SetTimeouts({timeout, timeout, Session::Timeouts{}.login});
        session->Connect(); // returns while the look-up waits
        ASSERT_TRUE(WaitFor([&] { return resolver.Holding() == 1; }));
        switch (c.end) {
        case End::TimeOut:
            EXPECT_TRUE(WaitFor([&] { return recorder.Has(failed.c_str(), LOG_ERROR); }));
            break;
        case End::Disconnect:
            session->Disconnect();
            EXPECT_EQ(session->ConnectingThread(), 0);
            EXPECT_TRUE(recorder.Has("Disconnected", LOG_STATUS));
            EXPECT_FALSE(recorder.Has(failed.c_str(), LOG_ERROR));
            break;
        case End::Shutdown:
            session->Shutdown();
            EXPECT_EQ(session->ConnectingThread(), 0);
            break;
        }
        EXPECT_EQ(resolver.Holding(), 1) << "the look-up was given up on, not answered";
        EXPECT_EQ(session->IncomingThread(), 0);
    }
}

TEST_F(SessionTest, ALoginNeverAcknowledgedEndsInAnErrorLineAndADisconnect) {
    Session::Timeouts timeouts;
    timeouts.login = 200'000;
    session->SetTimeouts(timeouts);
    ASSERT_TRUE(ConnectAndReadLogin());
    EXPECT_TRUE(WaitFor(
        [&] { return recorder.Has("Login Failed: No Answer From The Server", LOG_ERROR); }));
    EXPECT_TRUE(server.ClientClosed());

    // An acknowledged login is left alone.
    ASSERT_TRUE(ConnectAndReadLogin());
    server.Send(MT_LOGIN_ACK, "corey@example.org");
    ASSERT_TRUE(WaitFor([&] { return recorder.Has("Login completed", LOG_STATUS); }));
    server.Send(MT_SERVER_TEXT, "still here");
    EXPECT_TRUE(WaitFor([&] { return recorder.Has("still here", LOG_STATUS); }));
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
TEST_F(SessionTest, AConnectionEndedBeforeTheLoginSaysWhyAndIsNotTriedAgain) {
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
        ASSERT_TRUE(WaitFor([&] { return recorder.Has(failed, LOG_ERROR); }));
        if (c.refusal != nullptr) {
            EXPECT_TRUE(recorder.Has(std::string("Server: ") + c.refusal, LOG_ERROR));
        }
        EXPECT_TRUE(WaitFor([&] { return session->Status().phase == ConnectionPhase::Offline; }));
        EXPECT_FALSE(session->ReconnectWaiting());
        session->Disconnect();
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

// The observer is let go and the session with its timer thread ends before
// the observer goes, however the test ended.
class ReconnectTickTest : public SessionTest {
protected:
    void SetUp() override { session->AddConnectionObserver(&observer); }
    void TearDown() override {
        observer.Release();
        session.reset();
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
        ASSERT_TRUE(WaitFor([&] { return recorder.Has("Login completed", LOG_STATUS); }));
        server.CloseClient();
        ASSERT_TRUE(observer.WaitUntilHeld());
        std::thread user([&] { session->Disconnect(); });
        // Logged once the countdown is cancelled, just before the status changes.
        EXPECT_TRUE(WaitFor([&] { return recorder.Has("Disconnected", LOG_STATUS); }));
        observer.Release();
        user.join();
        EXPECT_EQ(session->Status().phase, ConnectionPhase::Offline);
        EXPECT_EQ(observer.Last(), ConnectionPhase::Offline);
        EXPECT_FALSE(session->ReconnectWaiting());
    }
}

} // namespace
