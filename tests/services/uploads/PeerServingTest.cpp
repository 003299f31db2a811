/*
 * Runs a real listener on a loopback port and talks to it as other users' clients would, with raw
 * GET and SEND requests over sockets. A request is honoured only when a permit exists for that
 * user and name, which a test creates through BeginUpload, ExpectPush or a direct Grant before it
 * connects. Results are then checked from four sides: the bytes the peer reads, the files in the
 * download folder, the log, and the frames the scripted server received. The listener serves on
 * threads of its own, so checks on the server's frames and the serving count wait for a condition
 * before they compare. Time-outs are in microseconds and are shortened or stretched to suit each
 * test.
 */
#include "transfer/Listener.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kits/net/NetAddress.h"
#include "server/MessageTypes.h"
#include "server/Napster.h"
#include "services/session/Session.h"
#include "services/uploads/SharedSongTest.h"
#include "settings/Preferences.h"
#include "testing/TestSupport.h"
#include "testing/TransferLog.h"
#include "transfer/Download.h"
#include "transfer/HolderPeer.h"
#include "transfer/TransferDescriptors.h"
#include "transfer/TransferEvent.h"

namespace {

using testing_support::Frame;
using testing_support::WaitFor;

// Reads the file as raw bytes. A file that cannot be opened gives an empty string, the same as an
// empty file.
std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A peer connected to the listener.
class PeerSession {
public:
    // Waits for the listener's first byte, so a constructed peer has been either greeted or turned
    // away. The greeting stays empty when the connection closes without a byte, which is how the
    // tests tell the two kinds of refusal apart.
    explicit PeerSession(unsigned short port) {
        endpoint.Connect("127.0.0.1", port);
        char byte = 0;
        if (endpoint.Receive(&byte, 1) == 1)
            greeting.assign(1, byte);
    }
    void Send(std::string_view piece) { endpoint.Send(piece.data(), piece.size()); }
    // Reads until count bytes arrived or the listener closed.
    std::string Read(size_t count = SIZE_MAX) {
        std::string bytes;
        char buffer[4096];
        // Each wait lasts up to 10 seconds, after which whatever has arrived is returned. A close
        // also counts as pending data, and the receive of 0 bytes then ends the loop.
        while (bytes.size() < count && endpoint.IsDataPending(10'000'000)) {
            // Never asks for more than is still wanted, so Read(4) on "5003" followed by the song
            // takes the size alone and leaves the song for the next Read.
            const int32 got =
                endpoint.Receive(buffer, std::min(sizeof buffer, count - bytes.size()));
            if (got <= 0)
                break;
            bytes.append(buffer, static_cast<size_t>(got));
        }
        return bytes;
    }
    // True once the listener has closed the connection.
    bool Closed() {
        // A socket that is readable but yields 0 bytes is at its end. An unread byte makes the
        // answer false and is consumed, so a true result also shows that nothing more was sent.
        char byte;
        return endpoint.IsDataPending(10'000'000) && endpoint.Receive(&byte, 1) == 0;
    }

    std::string greeting;
    BNetEndpoint endpoint;
};

// The shared song's service with a listener on 127.0.0.1.
class PeerServingTest : public testing_support::SharedSongTest {
protected:
    // The base class goes first because the listener is built on its transfers service; TearDown
    // undoes the two in the opposite order.
    void SetUp() override {
        SharedSongTest::SetUp();
        StartListening();
    }
    void TearDown() override {
        StopListening();
        SharedSongTest::TearDown();
    }

    // A listener on 127.0.0.1 with the transfers' time-outs, changed as given.
    void StartListening(const std::function<void(TransferTimeouts&)>& change = {}) {
        // Starts from fresh defaults each time, so a change made for an earlier listener does not
        // carry over. The values are set before the listener exists and can accept anyone.
        TransferTimeouts timeouts;
        if (change)
            change(timeouts);
        services.transfers.SetTimeouts(timeouts);
        listener = std::make_unique<Listener>(&services.transfers);
        // Port 0 lets the system choose a free port, which Port() then reports.
        ASSERT_EQ(listener->Bind(BNetAddress("127.0.0.1", 0)), B_OK);
        listening = std::thread([this] { listener->Run(); });
    }
    // Close makes Run return, the join waits for that, and only then is the listener destroyed,
    // since its thread uses it until the end. A second call finds no listener and does nothing, so
    // a test may stop it before TearDown does.
    void StopListening() {
        if (listener == nullptr)
            return;
        listener->Close();
        listening.join();
        listener.reset();
    }
    // The new listener has a new port and its own settings: Port() must be read again, and calls
    // such as SetRequestTimeout belong after this one.
    void RestartListening(const std::function<void(TransferTimeouts&)>& change) {
        StopListening();
        StartListening(change);
    }

    std::string Log() { return log.Text(); }
    bool LogHas(const std::string& line) { return log.WaitForPiece(line); }
    unsigned short Port() const { return listener->Port(); }
    // What a new connection reads for carol's GET of the song, acknowledged
    // just before.
    std::string ServedToCarol() {
        char request[] = "carol \"Music/Song One.mp3\"";
        // Grants the one GET that follows. Every call needs its own, because serving a file uses
        // the permit up.
        services.uploads.BeginUpload(request);
        PeerSession peer(Port());
        peer.Send("GETcarol \"Music/Song One.mp3\" 0");
        return peer.Read();
    }

    std::unique_ptr<Listener> listener;
    std::thread listening;
};

// The acknowledgement repeats the user and the quoted name but not the number that trailed the
// request.
TEST_F(PeerServingTest, UploadRequestIsAcknowledgedOnceWithTheQuotedName) {
    char request[] = "carol \"Music/Song One.mp3\" 7";
    services.uploads.BeginUpload(request);
    ASSERT_TRUE(WaitFor([&] { return server.Frames().size() == 1; }));
    EXPECT_EQ(server.Frames()[0], (Frame{MT_UPLOAD_ACCEPT, "carol  \"Music/Song One.mp3\""}));
    EXPECT_TRUE(LogHas("Upload Request Received For: Music/Song One.mp3 From:  carol "));
    EXPECT_TRUE(LogHas("Upload Of Music/Song One.mp3 Acknowledged"));

    // Neither name is one that was announced. The second would lead to the shared song on disk,
    // yet it is refused, because the name itself has to match.
    for (const char* name : {"Music/Other.mp3", "Music/../Music/Song One.mp3"}) {
        std::string text = std::string("carol \"") + name + "\"";
        services.uploads.BeginUpload(text.data());
        EXPECT_TRUE(LogHas(std::string("Error While Attempting To Upload ") + name));
    }
    EXPECT_EQ(server.Frames().size(), 1u) << "nothing more is acknowledged";
}

// Follows one upload from start to end: acknowledgement, size, start notice, file, end notice.
TEST_F(PeerServingTest, AcknowledgedGetIsServedBetweenTheServerNotices) {
    char request[] = "carol \"Music/Song One.mp3\"";
    services.uploads.BeginUpload(request);
    // Waits for the acknowledgement to arrive first, so that it is frame 0 and the start notice
    // can be looked for at index 1.
    ASSERT_TRUE(WaitFor([&] { return server.Frames().size() == 1; }));

    PeerSession peer(Port());
    EXPECT_EQ(peer.greeting, "\n");
    // The request is split over two sends, so the listener has to put it together from pieces.
    peer.Send("GET");
    peer.Send("carol \"Music/Song One.mp3\" 0");
    EXPECT_EQ(peer.Read(4), "5003");
    ASSERT_TRUE(WaitFor([&] { return server.Frames().size() >= 2; }));
    EXPECT_EQ(server.Types()[1], MT_UPLOAD_START);
    EXPECT_EQ(peer.Read(), song);
    ASSERT_TRUE(WaitFor([&] { return server.Frames().size() == 3; }));
    EXPECT_EQ(server.Types(),
              (std::vector<unsigned short>{MT_UPLOAD_ACCEPT, MT_UPLOAD_START, MT_UPLOAD_END}));
    EXPECT_TRUE(LogHas("Received request from carol  To download Music/Song One.mp3"));
    EXPECT_TRUE(LogHas("Transfer of Music/Song One.mp3 to carol  successful"));

    // The same request again finds its permit spent. It is closed after the greeting and causes no
    // further frame.
    PeerSession again(Port());
    again.Send("GETcarol \"Music/Song One.mp3\" 0");
    EXPECT_TRUE(again.Closed()) << "one acknowledgement serves one GET";
    EXPECT_EQ(server.Frames().size(), 3u);
}

TEST_F(PeerServingTest, APeerThatHangsUpMidFileIsNoSuccess) {
    // Far more than the socket buffers hold, so the sends fail once the
    // peer has gone.
    const std::filesystem::path bigPath = share.Path() / "Music" / "Big.mp3";
    // 64 << 20 is 67108864 bytes, whose eight digits are the size reply read below.
    std::ofstream(bigPath, std::ios::binary) << std::string(64 << 20, 'b');
    // The file was written by the test itself, so its name is added to the served names by hand.
    services.share.Files().Announce("Music/Big.mp3", bigPath.string());
    char request[] = "carol \"Music/Big.mp3\"";
    services.uploads.BeginUpload(request);
    ASSERT_TRUE(WaitFor([&] { return server.Frames().size() == 1; }));
    {
        // The block ends the peer's life, and with it the connection, after the size was read and
        // while most of the file is still unsent.
        PeerSession peer(Port());
        peer.Send("GETcarol \"Music/Big.mp3\" 0");
        EXPECT_EQ(peer.Read(8), "67108864");
    }
    EXPECT_TRUE(LogHas("An Error Occured While Sending Music/Big.mp3 to carol "));
    ASSERT_TRUE(WaitFor([&] { return server.Frames().size() == 3; }));
    EXPECT_EQ(server.Types().back(), MT_UPLOAD_END) << "221 goes out all the same";
    EXPECT_EQ(Log().find("Transfer of Music/Big.mp3"), std::string::npos);
}

TEST_F(PeerServingTest, UnacknowledgedUnannouncedAndMalformedRequestsGetNothing) {
    // Acknowledged by hand, as if the name had been announced.
    services.uploads.UploadPermits().Grant("mallory", "Music/../../etc/passwd");
    // A permit is one condition and an announced name the other. These two grants meet the first
    // alone, so the requests for them get past the permit and fail on the name.
    services.uploads.UploadPermits().Grant("mallory", "Music/Song Two.mp3");
    const std::string requests[] = {
        "GETmallory \"Music/Song One.mp3\" 0", // never acknowledged
        "GETmallory \"Music/../../etc/passwd\" 0",
        "GETmallory \"Music/Song Two.mp3\" 0", // not announced
        "HELLO there 1",
        "GETmallory \"" + std::string(5000, 'x') + "\" 0",
        "GET",                            // then silence
        "SENDmallory \"Song One.mp3\" 3", // no push was asked for
    };
    // The silent one is waited out quickly.
    listener->SetRequestTimeout(300'000);
    // The time-out of 0.3 seconds is for the bare "GET", which never becomes a whole request;
    // without it that case would last as long as the default allows.
    for (const std::string& request : requests) {
        SCOPED_TRACE(request.substr(0, 40));
        PeerSession peer(Port());
        // The greeting goes out before the request is read, so even a peer that will be refused
        // receives it.
        EXPECT_EQ(peer.greeting, "\n");
        peer.Send(request);
        EXPECT_EQ(peer.Read(), "") << "closed with nothing sent";
    }
    EXPECT_TRUE(LogHas("Could not open Music/../../etc/passwdfor reading"));
    // Permits granted directly send no acknowledgement, so an upload notice would be the only
    // possible frame here, and there is none.
    EXPECT_TRUE(server.Frames().empty());
    EXPECT_TRUE(std::filesystem::is_empty(downloads.Path()));
}

// The permit holds the whole remote name, backslashes included, while the stored name is what
// follows the last separator. Since Pushed.mp3 is taken, the new file becomes "Pushed (1).mp3" and
// the old one keeps its content.
TEST_F(PeerServingTest, PushedFileIsStoredUnderItsLastComponentBesideAnExistingOne) {
    std::ofstream(downloads / "Pushed.mp3") << "mine";
    services.uploads.PushPermits().Grant("dave", "C:\\Music\\Pushed.mp3");
    services.uploads.PushPermits().Grant("dave", "Empty.mp3");

    PeerSession peer(Port());
    peer.Send("SEND");
    peer.Send("dave \"C:\\Music\\Pushed.mp3\" 700");
    // The "0" is the offset from which the peer is to send. Reading it first shows that the push
    // was accepted before any file data goes out.
    EXPECT_EQ(peer.Read(1), "0");
    peer.Send(std::string(700, 'p'));
    // The file is compared only after the close, when the listener has finished with it.
    EXPECT_TRUE(peer.Closed());
    EXPECT_EQ(Contents(downloads / "Pushed (1).mp3"), std::string(700, 'p'));
    EXPECT_EQ(Contents(downloads / "Pushed.mp3"), "mine");
    EXPECT_TRUE(LogHas("Succesfully Received C:\\Music\\Pushed.mp3 from dave "));

    PeerSession empty(Port());
    // With a size of 0 there is nothing to wait for: the offset is sent and the connection closes
    // at once.
    empty.Send("SENDdave \"Empty.mp3\" 0");
    EXPECT_EQ(empty.Read(), "0");
    EXPECT_EQ(Contents(downloads / "Empty.mp3"), "");
    EXPECT_TRUE(server.Frames().empty()) << "pushes send the server nothing";
}

TEST_F(PeerServingTest, ServedAndPushedFilesAreReportedAsTransfersOfTheirOwn) {
    // The observer is a local object, so it must be removed from the service before the test
    // returns.
    testing_support::TransferLog reported;
    services.uploads.AddObserver(&reported);
    char request[] = "carol \"Music/Song One.mp3\"";
    services.uploads.BeginUpload(request);
    ASSERT_TRUE(WaitFor([&] { return server.Frames().size() == 1; }));
    PeerSession get(Port());
    get.Send("GETcarol \"Music/Song One.mp3\" 0");
    EXPECT_EQ(get.Read(4), "5003");
    EXPECT_EQ(get.Read(), song);
    services.uploads.PushPermits().Grant("dave", "C:\\Music\\Pushed.mp3");
    PeerSession send(Port());
    send.Send("SENDdave \"C:\\Music\\Pushed.mp3\" 700");
    EXPECT_EQ(send.Read(1), "0");
    send.Send(std::string(700, 'p'));
    EXPECT_TRUE(send.Closed());

    struct Expected {
        TransferDirection direction;
        const char* name;
        uint64 size;
    };
    const Expected expected[] = {
        {TransferDirection::Up, "Music/Song One.mp3", 5003},
        {TransferDirection::Down, "C:\\Music\\Pushed.mp3", 700},
    };
    // Both transfers run on other threads. The wait ends when there are exactly two ids and the
    // last event of each is a finished state.
    ASSERT_TRUE(WaitFor([&] {
        const auto byId = reported.ById();
        return byId.size() == 2 && std::all_of(byId.begin(), byId.end(), [](const auto& entry) {
                   return IsFinished(entry.second.back().state);
               });
    }));
    services.uploads.RemoveObserver(&reported);
    // Taken again after the observer was removed, so the events no longer change while they are
    // examined.
    const auto byId = reported.ById();
    for (const Expected& e : expected) {
        // Ids are not known in advance, so each transfer is found by the remote name in its first
        // event.
        const auto found = std::find_if(byId.begin(), byId.end(), [&](const auto& entry) {
            return entry.second.front().remoteName == e.name;
        });
        ASSERT_NE(found, byId.end()) << e.name;
        const std::vector<TransferEvent>& events = found->second;
        EXPECT_NE(found->first, 0u);
        // Direction and size must be right from the first event on, not just in the last.
        for (const TransferEvent& event : events) {
            EXPECT_EQ(event.direction, e.direction) << e.name;
            EXPECT_EQ(event.size, e.size) << e.name;
        }
        EXPECT_EQ(events.front().state, TransferState::Transferring) << e.name;
        EXPECT_EQ(events.back().state, TransferState::Complete) << e.name;
        EXPECT_EQ(events.back().done, e.size) << e.name;
    }
}

// The push is left half done while the GET runs to its end. A listener that served one connection
// at a time would keep the getter waiting for the pusher's second half.
TEST_F(PeerServingTest, GetAndSendOnTwoConnectionsAreServedAtOnce) {
    char request[] = "carol \"Music/Song One.mp3\"";
    services.uploads.BeginUpload(request);
    services.uploads.PushPermits().Grant("dave", "Two.mp3");

    PeerSession pusher(Port());
    pusher.Send("SENDdave \"Two.mp3\" 2000");
    ASSERT_EQ(pusher.Read(1), "0");
    pusher.Send(std::string(1000, 'a')); // half now, the rest after the GET

    PeerSession getter(Port());
    getter.Send("GETcarol \"Music/Song One.mp3\" 0");
    EXPECT_EQ(getter.Read(), "5003" + song);

    pusher.Send(std::string(1000, 'b'));
    EXPECT_TRUE(pusher.Closed());
    EXPECT_EQ(Contents(downloads / "Two.mp3"), std::string(1000, 'a') + std::string(1000, 'b'));
}

// A push that sent part of its file and went silent, and a peer that never
// finishes its request, hold their serving threads in a receive; closing the
// listener closes their connections, so that it ends at once.
// A push must be the file the download asked for: a SEND whose size is not
// the result's is refused with a line that says so, and nothing is kept;
// one of the right size is received.
TEST_F(PeerServingTest, APushWhoseSizeIsNotTheResultsIsRefusedAndNothingKept) {
    // The sizes are compared with the 4000 given to ExpectPush. The first case offers 4294967295,
    // the largest 32-bit value, and must be refused before any file is created.
    const struct {
        const char* name;
        std::string size;
        bool received;
    } cases[] = {
        {"Big.mp3", "4294967295", false},
        {"Right.mp3", "4000", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        services.uploads.ExpectPush("dave", c.name, 4000);
        PeerSession pusher(Port());
        pusher.Send("SENDdave \"" + std::string(c.name) + "\" " + c.size);
        if (c.received) {
            ASSERT_EQ(pusher.Read(1), "0");
            pusher.Send(std::string(4000, 'r'));
            // The success line is awaited before the file is read, because the last bytes are
            // written on the serving thread.
            EXPECT_TRUE(LogHas(std::string("Succesfully Received ") + c.name + " from dave"));
            EXPECT_EQ(Contents((downloads.Path() / c.name).string()), std::string(4000, 'r'));
            continue;
        }
        EXPECT_EQ(pusher.Read(), "") << "nothing after the greeting";
        EXPECT_TRUE(LogHas(std::string("Refused ") + c.name +
                           " from dave At 127.0.0.1: It Offered " + c.size +
                           " Bytes Where The Result Said 4000"));
        EXPECT_FALSE(std::filesystem::exists(downloads.Path() / c.name));
    }
}

TEST_F(PeerServingTest, ClosingTheListenerEndsServingThreadsStuckOnStalledPeers) {
    // 600000000 microseconds are ten minutes, far beyond the five seconds allowed below, so no
    // time-out can end the stalled connections in place of the close.
    RestartListening([](TransferTimeouts& timeouts) {
        timeouts.requestDeadline = 600'000'000;
        timeouts.stall = 600'000'000;
    });
    listener->SetRequestTimeout(600'000'000);
    services.uploads.PushPermits().Grant("dave", "Stalled.mp3");
    PeerSession pusher(Port());
    pusher.Send("SENDdave \"Stalled.mp3\" 2000");
    ASSERT_EQ(pusher.Read(1), "0");
    pusher.Send(std::string(700, 'a'));
    PeerSession silent(Port());
    silent.Send("GE");
    // Both connections must have a serving thread before the close, or the test could pass without
    // one being stuck.
    ASSERT_TRUE(WaitFor([&] { return listener->Serving() == 2; }));

    std::atomic<bool> ended{false};
    // The close runs on a thread of its own so that the test can put a limit on how long it takes.
    std::thread closing([&] {
        StopListening();
        ended = true;
    });
    const bool inTime = WaitFor([&] { return ended.load(); }, std::chrono::seconds(5));
    EXPECT_TRUE(inTime) << "the listener waits for its stalled peers";
    if (!inTime) {
        closing.detach();
        return;
    }
    closing.join();
    EXPECT_TRUE(pusher.Closed());
    EXPECT_TRUE(silent.Closed());
    EXPECT_TRUE(LogHas("Incomplete Upload Of Stalled.mp3 from dave "));
}

// With every place held by a request that is not whole, a new connection
// takes the place of the oldest one, so idle peers cannot keep a real one
// out; the others keep theirs.
TEST_F(PeerServingTest, ANewConnectionTakesThePlaceOfTheOldestUnfinishedOne) {
    RestartListening([](TransferTimeouts& timeouts) { timeouts.requestDeadline = 600'000'000; });
    listener->SetRequestTimeout(600'000'000);
    // All the peers share one address, and the usual limit per address would turn them away early.
    // One more than the maximum leaves room for the newcomer as well.
    listener->SetUnfinishedPerAddress(Listener::kMaxConnections + 1);
    std::vector<std::unique_ptr<PeerSession>> held;
    // Each peer is greeted before the next connects, which fixes their order and makes the front
    // one the oldest.
    for (int32 i = 0; i < Listener::kMaxConnections; i++) {
        held.push_back(std::make_unique<PeerSession>(Port()));
        ASSERT_EQ(held.back()->greeting, "\n");
        held.back()->Send("GE");
    }
    ASSERT_TRUE(WaitFor([&] { return listener->Serving() == Listener::kMaxConnections; }));

    char request[] = "carol \"Music/Song One.mp3\"";
    services.uploads.BeginUpload(request);
    PeerSession real(Port());
    ASSERT_EQ(real.greeting, "\n");
    real.Send("GETcarol \"Music/Song One.mp3\" 0");
    EXPECT_EQ(real.Read(), "5003" + song);
    EXPECT_TRUE(held.front()->Closed());
    // A closed connection would count as having data pending. Polling with no wait and finding
    // none shows that the others are still open.
    for (size_t i = 1; i < held.size(); i++)
        EXPECT_FALSE(held[i]->endpoint.IsDataPending(0)) << "connection " << i << " kept its place";
    EXPECT_TRUE(LogHas("Refused A Request From 127.0.0.1: Its Place Went To A Newer Connection "
                       "Before Its Request Was Complete"));
}

// While the listener is busy, connections wait in the system's queue for
// their accept, as many as the system allows, instead of being left
// unanswered once a short queue is full.
TEST_F(PeerServingTest, ConnectionsWaitingForTheirAcceptAreQueuedNotLeftUnanswered) {
    // This listener is bound but Run is never called, so nothing accepts. A connect succeeds only
    // because the system completes it in the queue.
    Listener idle(&services.transfers);
    ASSERT_EQ(idle.Bind(BNetAddress("127.0.0.1", 0)), B_OK);
    const BNetAddress address("127.0.0.1", idle.Port());
    // Keeps every endpoint open, so the queue fills up to 100 instead of draining as the loop goes
    // on.
    std::vector<std::unique_ptr<BNetEndpoint>> waiting;
    for (int i = 0; i < 100; i++) {
        waiting.push_back(std::make_unique<BNetEndpoint>());
        ASSERT_EQ(waiting.back()->Connect(address, 2'000'000), B_OK) << "connection " << i;
    }
}

// Places whose requests are whole are not taken: with all of them busy
// with transfers, a further connection is closed after the greeting, and
// the places free up again when the transfers end.
TEST_F(PeerServingTest, ConnectionsBeyondTheLimitOfWholeRequestsAreClosedAfterTheGreeting) {
    std::vector<std::unique_ptr<PeerSession>> pushing;
    // The "0" shows that each request was read whole and accepted. None of the 2000 bytes follow,
    // so every place stays occupied by a running transfer.
    for (int32 i = 0; i < Listener::kMaxConnections; i++) {
        const std::string name = "Pushed " + std::to_string(i) + ".mp3";
        services.uploads.PushPermits().Grant("dave", name);
        pushing.push_back(std::make_unique<PeerSession>(Port()));
        ASSERT_EQ(pushing.back()->greeting, "\n");
        pushing.back()->Send("SENDdave \"" + name + "\" 2000");
        ASSERT_EQ(pushing.back()->Read(1), "0");
    }
    PeerSession extra(Port());
    EXPECT_EQ(extra.greeting, "\n");
    EXPECT_TRUE(extra.Closed());
    // Destroying the peers closes their connections and so ends the pushes. The places are given
    // back on the serving threads, hence the wait.
    pushing.clear();
    ASSERT_TRUE(WaitFor([&] { return listener->Serving() == 0; }));

    EXPECT_EQ(ServedToCarol(), "5003" + song) << "places free up again";
}

// Every connection counts against the transfers' share of descriptors. With
// every connection of the share moving a file, a new one is greeted and
// closed with a line that says why, until one ends; with one whose request
// is not whole, the new one takes its place and its descriptors.
TEST_F(PeerServingTest, ConnectionsBeyondTheTransfersShareOfDescriptorsAreClosed) {
    constexpr int32 kPer = TransferDescriptors::kPerTransfer;
    TransferDescriptors* descriptors = services.transfers.Descriptors();
    // The room kept for the user's downloads, and two connections.
    descriptors->SetLimit(kPer * kMaxDownloads + 2 * kPer);
    // Returns once the offset has been read, when the push is under way and its descriptors are
    // held.
    const auto push = [&](const std::string& name) {
        services.uploads.PushPermits().Grant("dave", name);
        auto peer = std::make_unique<PeerSession>(Port());
        peer->Send("SENDdave \"" + name + "\" 2000");
        EXPECT_EQ(peer->Read(1), "0") << name;
        return peer;
    };
    std::unique_ptr<PeerSession> first = push("First.mp3");
    std::unique_ptr<PeerSession> second = push("Second.mp3");
    EXPECT_EQ(descriptors->Held(), 2 * kPer);
    PeerSession extra(Port());
    EXPECT_EQ(extra.greeting, "\n");
    EXPECT_TRUE(extra.Closed());
    EXPECT_TRUE(LogHas("Refused A Connection From 127.0.0.1: The Transfers' Share Of Open Files "
                       "Is Used Up"));
    EXPECT_EQ(listener->Serving(), 2);

    // Ends one push to free a single share, which the idle peer then takes with an unfinished
    // request. The limit is reached again, but now one holder can be displaced.
    second.reset();
    ASSERT_TRUE(WaitFor([&] { return descriptors->Held() == kPer; }));
    PeerSession idle(Port());
    idle.Send("GE");
    ASSERT_TRUE(WaitFor([&] { return descriptors->Held() == 2 * kPer; }));
    // The permit is granted directly, so the GET needs no acknowledgement by way of the server.
    services.uploads.UploadPermits().Grant("carol", "Music/Song One.mp3");
    {
        PeerSession real(Port());
        real.Send("GETcarol \"Music/Song One.mp3\" 0");
        EXPECT_EQ(real.Read(), "5003" + song) << "it took the idle one's place";
    }
    EXPECT_TRUE(idle.Closed());
    first.reset();
    EXPECT_TRUE(WaitFor([&] { return descriptors->Held() == 0; }));
}

// The reply states the size of the whole file whatever the offset: from 1000 it is "5003" and the
// last 4003 bytes. An offset of 5003, equal to the size, is valid and sends no data, while 5004 is
// refused.
TEST_F(PeerServingTest, AGetIsServedFromItsOffsetWithTheWholeSizeInTheReply) {
    const struct {
        uint32 offset;
        std::string reply;
    } cases[] = {
        {1000, "5003" + song.substr(1000)},
        {5003, "5003"},
        {5004, ""}, // past the end: nothing after the greeting
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        char request[] = "carol \"Music/Song One.mp3\"";
        services.uploads.BeginUpload(request);
        PeerSession peer(Port());
        peer.Send("GETcarol \"Music/Song One.mp3\" " + std::to_string(c.offset));
        EXPECT_EQ(peer.Read(), c.reply);
    }
    EXPECT_TRUE(
        LogHas("Refused To Send Music/Song One.mp3 To carol: Offset 5004 Lies Past Its End"));
    // Two served requests give three frames each and the refused one just its acknowledgement, 3 +
    // 3 + 1 = 7.
    ASSERT_TRUE(WaitFor([&] { return server.Frames().size() == 7; }));
    EXPECT_EQ(server.Types(),
              (std::vector<unsigned short>{MT_UPLOAD_ACCEPT, MT_UPLOAD_START, MT_UPLOAD_END,
                                           MT_UPLOAD_ACCEPT, MT_UPLOAD_START, MT_UPLOAD_END,
                                           MT_UPLOAD_ACCEPT}))
        << "no notices for a GET past the end";
}

TEST_F(PeerServingTest, ARefusalFloodCostsOneLineAndSummariesAtMostOncePerInterval) {
    // Summaries come at most every 0.3 seconds here, so the test need not wait out the default
    // interval.
    RestartListening([](TransferTimeouts& timeouts) { timeouts.refusalSummary = 300'000; });
    constexpr int kRequests = 300;
    for (int i = 0; i < kRequests; i++) {
        PeerSession peer(Port());
        peer.Send("GETmallory \"Music/Song One.mp3\" 0");
        // Each peer waits for its close before the next connects, so the refusals come one after
        // another and none is turned away for too many open requests.
        ASSERT_EQ(peer.Read(), "");
    }
    // Every refusal after the first is counted in a summary.
    const auto summed = [&] {
        // Adds up the counts of all summary lines, as the flood may be spread over several. Of 300
        // refusals the first has its own line, which leaves 299.
        std::istringstream lines(Log());
        std::string line;
        long total = 0;
        while (std::getline(lines, line)) {
            long count = 0;
            if (std::sscanf(line.c_str(), "Refused %ld Requests From 127.0.0.1 In The Last Minute",
                            &count) == 1)
                total += count;
        }
        return total;
    };
    EXPECT_TRUE(WaitFor([&] { return summed() == kRequests - 1; })) << summed();
    const std::string log = Log();
    size_t ownLines = 0;
    for (size_t at = log.find("Refused To Send"); at != std::string::npos;
         at = log.find("Refused To Send", at + 1))
        ownLines++;
    EXPECT_EQ(ownLines, 1u);
    EXPECT_TRUE(LogHas("Refused To Send Music/Song One.mp3 To mallory At 127.0.0.1: No Upload Of "
                       "It To mallory Was Acknowledged"));
    // A refused request must not leave the lines of an upload that began or failed, or the flood
    // would fill the log through those.
    EXPECT_EQ(log.find("Received request from mallory"), std::string::npos);
    EXPECT_EQ(log.find("An Error Occured"), std::string::npos);
}

TEST_F(PeerServingTest, SlowRequestsFromOneAddressHoldFewPlacesAndOnlyUntilTheDeadline) {
    // Silence alone would keep them for 20 seconds; the deadline ends them first.
    RestartListening([](TransferTimeouts& timeouts) { timeouts.requestDeadline = 500'000; });
    listener->SetRequestTimeout(20'000'000);
    std::vector<std::unique_ptr<PeerSession>> slow;
    // Fills the address's allowance with requests that stop after "GET". They have to be
    // unfinished, since whole requests do not count towards this limit.
    for (int32 i = 0; i < Listener::kMaxUnfinishedPerAddress; i++) {
        slow.push_back(std::make_unique<PeerSession>(Port()));
        ASSERT_EQ(slow.back()->greeting, "\n");
        slow.back()->Send("GET");
    }
    // This refusal comes before the greeting, unlike the one for a full listener, so the peer
    // reads nothing at all.
    PeerSession extra(Port());
    EXPECT_EQ(extra.greeting, "") << "closed before the greeting";
    EXPECT_TRUE(
        LogHas("Refused A Connection From 127.0.0.1: Too Many Unfinished Requests From It"));
    // Closed waits at most 10 seconds for each peer, less than the 20 seconds of silence allowed,
    // so it is the deadline of half a second that must have ended them.
    for (auto& peer : slow)
        EXPECT_TRUE(peer->Closed());

    EXPECT_EQ(ServedToCarol(), "5003" + song) << "the places are free again";
}

TEST_F(PeerServingTest, StalledTransfersEndWithAnErrorLineNamingFileAndPeer) {
    RestartListening([](TransferTimeouts& timeouts) { timeouts.stall = 300'000; });
    const std::filesystem::path bigPath = share.Path() / "Music" / "Big.mp3";
    // The file is far larger than the socket buffers. Once the reader stops, they fill up and the
    // sending side can move nothing more.
    std::ofstream(bigPath, std::ios::binary) << std::string(64 << 20, 'b');
    services.share.Files().Announce("Music/Big.mp3", bigPath.string());
    char request[] = "carol \"Music/Big.mp3\"";
    services.uploads.BeginUpload(request);
    // The reader stays connected without reading, so the transfer has to end by the stall limit
    // and not by a failed send.
    PeerSession reader(Port());
    reader.Send("GETcarol \"Music/Big.mp3\" 0");
    EXPECT_EQ(reader.Read(8), "67108864");
    // Reads nothing more.
    EXPECT_TRUE(
        LogHas("Transfer Of Music/Big.mp3 To carol Stalled: Nothing Moved For 0.3 Seconds"));
    ASSERT_TRUE(WaitFor([&] { return server.Frames().size() == 3; }));
    EXPECT_EQ(server.Types().back(), MT_UPLOAD_END);

    services.uploads.PushPermits().Grant("dave", "Slow.mp3");
    PeerSession pusher(Port());
    pusher.Send("SENDdave \"Slow.mp3\" 700");
    EXPECT_EQ(pusher.Read(1), "0");
    // The same limit in the other direction: 100 of 700 bytes arrive, then silence.
    pusher.Send(std::string(100, 'p'));
    EXPECT_TRUE(LogHas("Transfer Of Slow.mp3 From dave Stalled: Nothing Moved For 0.3 Seconds"));
    EXPECT_TRUE(pusher.Closed());
}

TEST_F(PeerServingTest, APushWhoseFileCannotBeCreatedLogsOneLine) {
    // The last component is "..", which cannot be created as a file. The permit is valid, so the
    // push gets as far as the creation and fails there.
    services.uploads.PushPermits().Grant("dave", "Music/..");
    PeerSession pusher(Port());
    pusher.Send("SENDdave \"Music/..\" 700");
    EXPECT_EQ(pusher.Read(), "") << "no offset: nothing is received";
    EXPECT_TRUE(LogHas("Could not create a file for Music/.."));
    // Nothing was received, so the failure to create the file is not followed by a line about an
    // incomplete upload.
    EXPECT_EQ(Log().find("Incomplete Upload Of"), std::string::npos);
}

} // namespace
