// The client: what its services do together at a login, over the whole
// client with recording seams and no window.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/ClientCore.h"
#include "server/LogSink.h"
#include "server/MessageTypes.h"
#include "services/session/Session.h"
#include "settings/Preferences.h"
#include "testing/ScriptedServer.h"
#include "testing/ScriptedSessionTest.h"
#include "testing/SearchRecorder.h"
#include "testing/TestSupport.h"

namespace {

using testing_support::Frame;
using testing_support::WaitFor;

using Recorder = testing_support::SearchRecorder;

// The whole client, one file shared (Tune.mp3).
class ClientCoreTest : public testing_support::ScriptedSessionTest {
protected:
    // The song is written before the core is built, so it is there for the scan at login. One
    // recorder serves as both log and results seam, and the core gets its address, not a copy.
    ClientCoreTest() {
        std::ofstream(share.Path() / "Tune.mp3", std::ios::binary) << std::string(4000, 'x');
        ClientCore::Seams seams;
        seams.log = &recorder;
        seams.results = &recorder;
        core = std::make_unique<ClientCore>(prefs, seams, nullptr);
        core->GetSession().SetRegistered(true);
    }

    // Connects and reads the login the client sends.
    std::optional<Frame> ConnectAndReadLogin() {
        return ScriptedSessionTest::ConnectAndReadLogin(core->GetSession());
    }
    // Connects, reads the login and acknowledges it.
    void LogIn() {
        // An ASSERT here leaves only this helper, not the test that called it; the acknowledgement
        // is then never sent.
        const std::optional<Frame> login = ConnectAndReadLogin();
        ASSERT_TRUE(login);
        ASSERT_EQ(login->type, MT_LOGIN);
        server.Send(MT_LOGIN_ACK, "corey@example.org");
    }

    // Declared before the core so that it is destroyed after it: the core's threads may log until
    // the core is gone.
    Recorder recorder;
    std::unique_ptr<ClientCore> core;
};

TEST_F(ClientCoreTest, LogsInAndReportsTheLoginThroughItsSeams) {
    const std::optional<Frame> login = ConnectAndReadLogin();
    ASSERT_TRUE(login);
    EXPECT_EQ(login->type, MT_LOGIN);
    EXPECT_EQ(login->payload, "corey secret 0 \"Quaver 0.4\" 4");
    EXPECT_TRUE(recorder.Has("Connecting...", LOG_PLAIN));
    EXPECT_TRUE(recorder.Has("Connected...", LOG_STATUS));
    EXPECT_TRUE(recorder.Has("Logging in...", LOG_STATUS));

    server.Send(MT_LOGIN_ACK, "corey@example.org");
    ASSERT_TRUE(WaitFor([&] { return recorder.Has("Login completed", LOG_STATUS); }));
    // The counter is followed through the test: the completed login brings it to 1 and the end of
    // the search to 2.
    EXPECT_TRUE(WaitFor([&] { return recorder.unlocks.load() == 1; }))
        << "a completed login lets Find be used";

    // The search is queued before the results are sent, since results that come while no search
    // runs are dropped.
    core->GetSession().QueueServerMessage("FILENAME CONTAINS \"a\" MAX_RESULTS 10", MT_SEARCH);
    server.Send(MT_SEARCH_RESULT, "\"C:\\Music\\A.mp3\" 0123 1000 128 44100 60 bob 16777343 3");
    server.Send(MT_SEARCH_RESULT, "\"C:\\Music\\B.mp3\" 0123 1000 128 44100 60 bob 16777343 3");
    server.Send(MT_SEARCH_END);
    // The end of the search is sent after both results, so once it has been handled the count
    // below is final.
    EXPECT_TRUE(WaitFor([&] { return recorder.unlocks.load() == 2; }));
    EXPECT_EQ(recorder.CountResults(), 2u);

    core->GetSession().Disconnect();
    EXPECT_TRUE(recorder.Has("Disconnected", LOG_STATUS));
    // Checked without polling: Disconnect returns only when both loops have ended and their ids
    // are back at 0.
    EXPECT_EQ(core->GetSession().IncomingThread(), 0);
    EXPECT_EQ(core->GetSession().OutgoingThread(), 0);
}

TEST_F(ClientCoreTest, AHealthyLoginLogsStatusLinesOnly) {
    ASSERT_TRUE(ConnectAndReadLogin());
    server.Send(MT_LOGIN_ACK, "corey@example.org");
    // The three numbers are users, files and gigabytes, in the order in which the status line
    // shows them.
    server.Send(MT_SERVER_STATS, "3 8 0");
    ASSERT_TRUE(
        WaitFor([&] { return recorder.Has("Server: 3 users, 8 files, 0 GB", LOG_STATUS); }));
    // The scan ends in one line of what is shared; its entries stay out of the log.
    EXPECT_TRUE(WaitFor([&] { return recorder.Has("Sharing 1 File (0.00 GB)", LOG_STATUS); }));
    for (const char* entry : {".", "..", "Tune.mp3"})
        EXPECT_FALSE(recorder.Has(entry, LOG_STATUS)) << entry;
    {
        // The client is still connected and may log at any moment, so the lines are walked under
        // the recorder's lock.
        std::lock_guard<std::mutex> hold(recorder.lock);
        for (const auto& [line, kind] : recorder.lines)
            EXPECT_NE(kind, LOG_ERROR) << line;
    }
    // Statistics the client cannot read are shown as the server sent them.
    server.Send(MT_SERVER_STATS, "many");
    EXPECT_TRUE(WaitFor([&] { return recorder.Has("[214]many", LOG_ERROR); }));
    core->GetSession().Disconnect();
}

TEST_F(ClientCoreTest, TheHotlistGoesOutRightAfterTheLoginAheadOfTheShares) {
    // Set before the login, because the entries are sent as soon as it is acknowledged.
    prefs.SetHotlist({"benny", "frida"});
    LogIn();
    std::vector<Frame> frames;
    // Two hotlist entries and the first shared file make three frames. Frames are kept in the
    // order they came, so a share sent too early would take the place of an entry and fail the
    // checks.
    for (int i = 0; i < 3; ++i) {
        const auto frame = server.Read();
        ASSERT_TRUE(frame) << i;
        frames.push_back(*frame);
    }
    EXPECT_EQ(frames[0].type, MT_HOTLIST_ENTRY);
    EXPECT_EQ(frames[0].payload, "benny");
    EXPECT_EQ(frames[1].type, MT_HOTLIST_ENTRY);
    EXPECT_EQ(frames[1].payload, "frida");
    EXPECT_EQ(frames[2].type, MT_SHARE_FILE);
}

} // namespace
