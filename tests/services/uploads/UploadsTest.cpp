// The uploads service: upload requests within its slots, and pushes to
// downloaders that the server names. No window: the log is a recorder.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kits/net/NetAddress.h"
#include "kits/net/NetEndpoint.h"
#include "server/LogSink.h"
#include "server/MessageTypes.h"
#include "server/Napster.h"
#include "services/session/Session.h"
#include "services/uploads/SharedSongTest.h"
#include "settings/Preferences.h"
#include "testing/StalledPort.h"
#include "testing/TestSupport.h"
#include "transfer/Download.h"
#include "transfer/Listener.h"
#include "transfer/TransferDescriptors.h"

namespace {

using testing_support::Frame;
using testing_support::WaitFor;

// 127.0.0.1 as the server writes addresses.
constexpr uint32 kLoopback = 16777343;

// The downloader end of a push: listens on 127.0.0.1, greets the pusher
// (unless told to stay silent), reads the SEND request, answers reply (if
// any) and keeps every byte that follows until the pusher closes.
class ScriptedDownloader {
public:
    // Binds and listens before the thread starts, so Port() is valid as soon as the constructor
    // returns and a push may connect before Run reaches Accept. Run uses only the length of
    // expected, to know where the request ends; comparing the text is left to the test.
    ScriptedDownloader(std::string expectedRequest, std::string reply, bool greet = true,
                       bool read = true)
        : expected(std::move(expectedRequest)), reply(std::move(reply)), greet(greet), read(read) {
        // Port 0 lets the system choose a free port, which Port() reads back for the push order.
        listening.Bind(BNetAddress("127.0.0.1", 0));
        listening.Listen(1);
        thread = std::thread([this] { Run(); });
    }
    // Run must be finished before the members it uses are destroyed, hence the join at the end.
    // Before that, whatever Run may be blocked in is ended: the listener and the connection are
    // closed, and stopping releases a downloader that was told not to read.
    ~ScriptedDownloader() {
        listening.Close();
        {
            // Run stores the connection and checks stopping under this same lock. Either the
            // connection is seen and closed here, or Run sees stopping right after storing it and
            // closes it itself; no order of the two threads leaves it open.
            std::lock_guard<std::mutex> hold(lock);
            if (connection)
                connection->Close();
            stopping = true;
        }
        stopped.notify_all();
        thread.join();
    }
    unsigned short Port() const { return listening.LocalAddr().Port(); }
    bool Connected() const { return connected.load(); }
    bool Done() const { return done.load(); }
    // Returns a copy made under the lock, as Run may be appending meanwhile.
    std::string Request() {
        std::lock_guard<std::mutex> hold(lock);
        return request;
    }
    std::string Data() {
        std::lock_guard<std::mutex> hold(lock);
        return data;
    }

private:
    void Run() {
        // If nobody connects in time, Run returns with connected and done both still false, which
        // is how a refused order shows itself to the tests.
        BNetEndpoint* accepted = listening.Accept(20'000);
        if (accepted == nullptr)
            return;
        {
            std::lock_guard<std::mutex> hold(lock);
            // Takes ownership of the accepted endpoint. Run uses the pointer without the lock from
            // here on, since it is not replaced and the destructor joins the thread before the
            // pointer goes away.
            connection.reset(accepted);
            if (stopping)
                connection->Close();
        }
        // Set before the greeting, so that a silent downloader counts as connected too.
        connected = true;
        if (greet)
            connection->Send("\n", 1);
        char buffer[65536];
        // Asks for no more than the rest of the request, so that file bytes cannot end up in it.
        // kRequest has 35 bytes: if 20 arrive first, the next Receive asks for at most 15. A
        // silent downloader skips this loop, and whatever it is sent lands in data instead.
        while (greet && Request().size() < expected.size()) {
            const int32 got = connection->Receive(buffer, expected.size() - Request().size());
            if (got <= 0)
                break;
            std::lock_guard<std::mutex> hold(lock);
            request.append(buffer, static_cast<size_t>(got));
        }
        // With an empty reply nothing is sent, and the pusher is left waiting for its offset.
        if (!reply.empty())
            connection->Send(reply.data(), reply.size());
        if (!read) {
            // Reads nothing more until the test ends.
            std::unique_lock<std::mutex> hold(lock);
            // The condition is tested under the lock before sleeping, so a stop signalled earlier
            // is not missed. By the time this returns the destructor has closed the connection,
            // and the loop below ends.
            stopped.wait(hold, [this] { return stopping; });
        }
        for (;;) {
            // Receives without the lock, which is taken just for the append. Holding it while
            // blocked here would stall Data() and keep the destructor from closing the connection.
            const int32 got = connection->Receive(buffer, sizeof buffer);
            if (got <= 0)
                break;
            std::lock_guard<std::mutex> hold(lock);
            data.append(buffer, static_cast<size_t>(got));
        }
        // Set after the last append, so a test that has seen Done() reads the complete data. It
        // means that the connection ended, whether by a close or by an error.
        done = true;
    }

    const std::string expected;
    const std::string reply;
    const bool greet;
    const bool read;
    BNetEndpoint listening;
    std::mutex lock;
    // Set by Run under the lock, and closed by the destructor under it.
    std::unique_ptr<BNetEndpoint> connection;
    bool stopping = false;
    std::condition_variable stopped;
    std::string request;
    std::string data;
    std::atomic<bool> connected{false};
    std::atomic<bool> done{false};
    // Started in the constructor's body, when every other member is already built.
    std::thread thread;
};

// Adds the two steps that lead to a push: Acknowledge plays the downloader's request and waits for
// the accept, Order plays the server's message that sends the push on its way. A test that needs a
// downloader creates it in between, because the order carries its port.
class UploadsTest : public testing_support::SharedSongTest {
protected:
    // For a downloader that never answers a push; one that answers is given
    // the whole time, however slowly the machine runs.
    void WaitOutSilentDownloadersQuickly() {
        TransferTimeouts timeouts;
        // In microseconds: 200'000 is the "0.2 Seconds" of the expected log lines. The other
        // time-outs keep their defaults.
        timeouts.pushAnswer = 200'000;
        services.transfers.SetTimeouts(timeouts);
    }

    // Expects exactly one new frame, the accept, so nothing else may be sending to the server
    // meanwhile. A failed ASSERT leaves this helper but not the test that called it.
    void Acknowledge(const std::string& requester, const std::string& file) {
        std::string text = requester + " \"" + file + "\" 3";
        // Counted before the request, as the answer may arrive before BeginUpload returns.
        const size_t before = server.Frames().size();
        services.uploads.BeginUpload(text.data());
        ASSERT_TRUE(WaitFor([&] { return server.Frames().size() == before + 1; }));
        ASSERT_EQ(server.Types().back(), MT_UPLOAD_ACCEPT);
    }
    // Builds what the server would send, such as: carol 16777343 4000 "Music/Song One.mp3"
    // 0123abcd 3. The address is 127 + 1 * 2^24, the bytes 127, 0, 0, 1 with the lowest first. The
    // message goes straight to the session, not through the scripted server.
    void Order(const std::string& downloader, unsigned short port, const std::string& file) {
        const std::string text = downloader + " " + std::to_string(kLoopback) + " " +
                                 std::to_string(port) + " \"" + file + "\" 0123abcd 3";
        session.ActOnMessage(MT_PUSH_INFO, static_cast<unsigned short>(text.size()), text.c_str());
    }
    // Takes the text as it stands, for messages that Order cannot build.
    void Dispatch(unsigned short type, const std::string& text) {
        session.ActOnMessage(type, static_cast<unsigned short>(text.size()), text.c_str());
    }

    static constexpr const char* kRequest = "SENDcorey \"Music/Song One.mp3\" 5003";
};

// Offset 0 sends all 5003 bytes, 2500 sends the 2503 from the first 'b' on, and 5003, the file's
// own size, is a valid offset that sends none. As the halves differ, a push that ignored the
// offset would show in the data.
TEST_F(UploadsTest, APushSendsTheFileFromTheOffsetTheDownloaderAnswers) {
    const struct {
        const char* reply;
        size_t offset;
    } cases[] = {{"0", 0}, {"2500", 2500}, {"5003", 5003}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        Acknowledge("carol", "Music/Song One.mp3");
        // Taken after the accept, so the start and end of this push are the frames at before and
        // before + 1.
        const size_t before = server.Frames().size();
        ScriptedDownloader carol(kRequest, c.reply);
        Order("carol", carol.Port(), "Music/Song One.mp3");
        ASSERT_TRUE(WaitFor([&] { return carol.Done(); }));
        EXPECT_EQ(carol.Request(), kRequest);
        EXPECT_EQ(carol.Data(), song.substr(c.offset)) << "byte for byte from the offset";
        ASSERT_TRUE(WaitFor([&] { return server.Frames().size() == before + 2; }));
        EXPECT_EQ(server.Types()[before], MT_UPLOAD_START);
        EXPECT_EQ(server.Types()[before + 1], MT_UPLOAD_END);
        EXPECT_TRUE(log.WaitFor("Transfer of Music/Song One.mp3 to carol successful", LOG_STATUS));
        // The next round waits for the very same line, and would find this one at once if it
        // stayed.
        std::lock_guard<std::mutex> hold(log.lock);
        log.lines.clear();
    }
    EXPECT_EQ(services.uploads.RunningUploads(), 0);
}

TEST_F(UploadsTest, AnOrderForAnythingNotAcknowledgedAndSharedConnectsNowhere) {
    ScriptedDownloader mallory(kRequest, "0");
    Order("mallory", mallory.Port(), "Music/Song One.mp3");
    // Looked up without waiting: the refusal is logged before Order returns.
    EXPECT_TRUE(log.Has("Refused To Push Music/Song One.mp3 To mallory: No Upload Of It To "
                        "mallory Was Acknowledged",
                        LOG_ERROR));
    Acknowledge("carol", "Music/Song One.mp3");
    Order("mallory", mallory.Port(), "Music/Song One.mp3");
    EXPECT_EQ(log.Count(LOG_ERROR), 2u) << "an acknowledgement for carol is not one for mallory";

    // Granted directly, without a request, so that the permit exists and the refusal can only come
    // from the file not being shared.
    services.uploads.UploadPermits().Grant("mallory", "Music/Other.mp3");
    Order("mallory", mallory.Port(), "Music/Other.mp3");
    EXPECT_TRUE(
        log.Has("Refused To Push Music/Other.mp3 To mallory: It Is Not A Shared File", LOG_ERROR));
    // The fourth error line, after two for the missing acknowledgement and one for the unshared
    // file.
    Dispatch(MT_PUSH_INFO, "mallory 16777343 0 \"Music/Song One.mp3\" 0123 3");
    EXPECT_EQ(log.Count(LOG_ERROR), 4u) << "an order without a port is refused";

    // Stopped before the checks, so that no push is still under way when they look. TearDown stops
    // the services a second time, which they have to bear.
    services.Stop();
    EXPECT_FALSE(mallory.Connected());
    EXPECT_EQ(server.Types(), std::vector<unsigned short>{MT_UPLOAD_ACCEPT}) << "no 220";
}

// The answer must be a number as a whole: "12x" is refused, not read as offset 12. In the silent
// case the downloader would record a request in its data, so the empty data there also shows that
// the pusher waits for the greeting before it speaks.
TEST_F(UploadsTest, ADownloaderThatDoesNotAnswerOrAnswersNoOffsetEndsThePush) {
    const struct {
        const char* name;
        bool greet;
        const char* reply;
        const char* line;
    } cases[] = {
        {"silent", false, "",
         "Cannot Push Music/Song One.mp3 To carol: It Did Not Answer Within 0.2 Seconds"},
        {"greets only", true, "",
         "Cannot Push Music/Song One.mp3 To carol: It Did Not Answer Within 0.2 Seconds"},
        {"refuses", true, "INVALID REQUEST",
         "Cannot Push Music/Song One.mp3 To carol: It Answered \"INVALID REQUEST\""},
        {"digits then words", true, "12x",
         "Cannot Push Music/Song One.mp3 To carol: It Answered \"12x\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the defaults back, as the short wait of an earlier round would otherwise still
        // apply to the cases that do answer.
        services.transfers.SetTimeouts({});
        if (*c.reply == '\0')
            WaitOutSilentDownloadersQuickly();
        Acknowledge("carol", "Music/Song One.mp3");
        const size_t before = server.Frames().size();
        ScriptedDownloader carol(kRequest, c.reply, c.greet);
        Order("carol", carol.Port(), "Music/Song One.mp3");
        EXPECT_TRUE(log.WaitFor(c.line, LOG_ERROR));
        EXPECT_TRUE(WaitFor([&] { return carol.Done(); })) << "the push hangs up";
        EXPECT_EQ(carol.Data(), "");
        EXPECT_EQ(server.Frames().size(), before) << "no 220 for a push that never began";
    }
}

TEST_F(UploadsTest, ShutdownEndsAPushWaitingForItsDownloader) {
    TransferTimeouts patient;
    services.transfers.SetTimeouts(patient); // 30 seconds for the answer
    Acknowledge("carol", "Music/Song One.mp3");
    ScriptedDownloader carol(kRequest, "", false);
    Order("carol", carol.Port(), "Music/Song One.mp3");
    // Without this wait Stop could come before the push has connected, and the test would not meet
    // a push that is waiting.
    ASSERT_TRUE(WaitFor([&] { return carol.Connected(); }));
    services.Stop();
    EXPECT_TRUE(WaitFor([&] { return carol.Done(); })) << "the push's connection was closed";
}

// A downloader whose address drops packets: the connect itself stalls. It is
// given up on after the answer time-out, and Shutdown ends it at once (with
// 30 seconds to wait, only a cancelled connect logs "Cancelled").
TEST_F(UploadsTest, APushWhoseConnectStallsIsGivenUpOnOrCancelled) {
    testing_support::StalledPort stalled;
    ASSERT_TRUE(stalled.stalled) << "the fixture found no stalling port";
    WaitOutSilentDownloadersQuickly();
    const char* received =
        "Received request from carol To download Music/Song One.mp3 (Pushed To It)";
    Acknowledge("carol", "Music/Song One.mp3");
    Order("carol", stalled.Port(), "Music/Song One.mp3");
    EXPECT_TRUE(
        log.WaitFor("Cannot Push Music/Song One.mp3 To carol: It Did Not Answer Within 0.2 Seconds",
                    LOG_ERROR));
    EXPECT_EQ(server.Types(), std::vector<unsigned short>{MT_UPLOAD_ACCEPT}) << "no 220";
    {
        // Both pushes log the received line, and the error count at the end is for the second push
        // alone.
        std::lock_guard<std::mutex> hold(log.lock);
        log.lines.clear();
    }

    TransferTimeouts patient;
    services.transfers.SetTimeouts(patient);
    Acknowledge("carol", "Music/Song One.mp3");
    Order("carol", stalled.Port(), "Music/Song One.mp3");
    // Makes sure that the second push has begun before Stop is called.
    ASSERT_TRUE(log.WaitFor(received, LOG_STATUS));
    services.Stop();
    // Stop returns after the push has logged its end, so no wait is needed.
    EXPECT_TRUE(log.Has("Cannot Push Music/Song One.mp3 To carol: Cancelled", LOG_ERROR));
    EXPECT_EQ(log.Count(LOG_ERROR), 1u);
}

TEST_F(UploadsTest, APushThatStallsEndsWithAnErrorLineNamingFileAndPeer) {
    const std::filesystem::path bigPath = share.Path() / "Music" / "Big.mp3";
    // 64 << 20 is 67108864 bytes, the size in the request below; it is far more than the sockets
    // buffer, so the push blocks once they are full. The temporary stream closes at the end of
    // this statement, before the file is announced.
    std::ofstream(bigPath, std::ios::binary) << std::string(64 << 20, 'b');
    services.share.Files().Announce("Music/Big.mp3", bigPath.string());
    TransferTimeouts timeouts;
    timeouts.stall = 300'000;
    services.transfers.SetTimeouts(timeouts);
    Acknowledge("carol", "Music/Big.mp3");
    ScriptedDownloader carol("SENDcorey \"Music/Big.mp3\" 67108864", "0", true, false);
    Order("carol", carol.Port(), "Music/Big.mp3");
    EXPECT_TRUE(log.WaitFor(
        "Transfer Of Music/Big.mp3 To carol Stalled: Nothing Moved For 0.3 Seconds", LOG_ERROR));
    // The accept, the start and the end: a push that stalls after it began is still reported as
    // ended.
    ASSERT_TRUE(WaitFor([&] { return server.Frames().size() == 3; }));
    EXPECT_EQ(server.Types().back(), MT_UPLOAD_END);
}

TEST_F(UploadsTest, AnUploadRequestWhileEverySlotIsBusyIsAnsweredWith619) {
    // A file too big for the sockets' buffers, so that a GET whose peer
    // reads nothing keeps its upload running.
    const std::filesystem::path bigPath = share.Path() / "Music" / "Big.mp3";
    std::ofstream(bigPath, std::ios::binary) << std::string(64 << 20, 'b');
    services.share.Files().Announce("Music/Big.mp3", bigPath.string());
    Listener listener(&services.transfers);
    ASSERT_EQ(listener.Bind(BNetAddress("127.0.0.1", 0)), B_OK);
    std::thread accepting([&] { listener.Run(); });
    // However the test ends, the listener stops first.
    const std::unique_ptr<Listener, std::function<void(Listener*)>> stop(&listener,
                                                                         [&](Listener* l) {
                                                                             // Close makes Run return, and then the thread can be
                                                                             // joined. This guard is declared after the thread
                                                                             // and so runs before its destructor, which would
                                                                             // terminate the program if the thread were still
                                                                             // joinable.
                                                                             l->Close();
                                                                             accepting.join();
                                                                         });
    // Sends an upload request for who and returns the frame that answers it, whichever type it
    // has. The answer is taken to be the last frame, so the server must have no other frame on its
    // way.
    const auto ask = [&](const std::string& who) {
        const size_t before = server.Frames().size();
        std::string text = who + " \"Music/Song One.mp3\" 3";
        services.uploads.BeginUpload(text.data());
        EXPECT_TRUE(WaitFor([&] { return server.Frames().size() == before + 1; }));
        return server.Frames().back();
    };

    // With no slots at all even the first request is told to wait. The number that ends the frame
    // follows the setting: 0 here, 1 further down.
    prefs.SetUploadSlots(0);
    EXPECT_EQ(ask("carol"), (Frame{MT_UPLOAD_LIMIT, "carol \"Music/Song One.mp3\" 0"}));

    // One slot, taken by bob's GET, which stalls: he reads nothing.
    prefs.SetUploadSlots(1);
    Acknowledge("bob", "Music/Big.mp3");
    BNetEndpoint bob;
    ASSERT_EQ(bob.Connect(BNetAddress("127.0.0.1", listener.Port())), B_OK);
    char greeting = 0;
    // The listener greets with one byte, which has to be read before the request is sent.
    ASSERT_EQ(bob.Receive(&greeting, 1), 1);
    const std::string get = "GETbob \"Music/Big.mp3\" 0";
    ASSERT_EQ(bob.Send(get.data(), get.size()), static_cast<int32>(get.size()));
    // The server hears of bob's upload (220) on the session's own thread:
    // once it has, the next frame it gets is the answer to carol.
    ASSERT_TRUE(WaitFor([&] {
        return services.uploads.RunningUploads() == 1 && server.Types().back() == MT_UPLOAD_START;
    }));
    EXPECT_EQ(ask("carol"), (Frame{MT_UPLOAD_LIMIT, "carol \"Music/Song One.mp3\" 1"}));
    EXPECT_TRUE(log.Has(
        "All 1 Upload Slots Are Busy: carol Was Told To Wait For Music/Song One.mp3", LOG_STATUS));
    EXPECT_FALSE(services.uploads.UploadPermits().Take("carol", "Music/Song One.mp3"))
        << "a 619 grants no permit";

    // Bob hangs up: his slot is free again, and dave is let in.
    bob.Close();
    // Waits for the end frame as well as the free slot, since otherwise ask could take that frame
    // for dave's answer.
    ASSERT_TRUE(WaitFor([&] {
        return services.uploads.RunningUploads() == 0 && server.Types().back() == MT_UPLOAD_END;
    }));
    EXPECT_EQ(ask("dave"), (Frame{MT_UPLOAD_ACCEPT, "dave  \"Music/Song One.mp3\""}));
    // The counterpart of the check for carol: the accept did leave a permit to take.
    EXPECT_TRUE(services.uploads.UploadPermits().Take("dave", "Music/Song One.mp3"));
}

// An acknowledgement holds its slot from the moment it is given until its
// GET or push order comes, so a burst of upload requests gets no more
// acknowledgements than there are slots and the rest are told the limit;
// push orders beyond them are refused, and pushes still connecting keep
// their slots.
TEST_F(UploadsTest, AcknowledgementsHoldTheirSlotsSoABurstGetsNoMoreThanTheSlots) {
    constexpr int kSlots = 4;
    constexpr int kBurst = 12;
    prefs.SetUploadSlots(kSlots);
    TransferTimeouts patient;
    services.transfers.SetTimeouts(patient);
    const auto count = [&](unsigned short type) {
        size_t n = 0;
        // Counts by type and passes over frames without a payload, so the totals are of answers
        // that name a peer.
        for (const auto& frame : server.Frames())
            n += frame.type == type && !frame.payload.empty() ? 1 : 0;
        return n;
    };
    // The requests are made without waiting for answers. With 4 slots and 12 requests, peer0 to
    // peer3 are accepted and peer4 to peer11 are told the limit.
    for (int i = 0; i < kBurst; i++) {
        std::string text = "peer" + std::to_string(i) + " \"Music/Song One.mp3\" 3";
        services.uploads.BeginUpload(text.data());
    }
    ASSERT_TRUE(
        WaitFor([&] { return count(MT_UPLOAD_ACCEPT) + count(MT_UPLOAD_LIMIT) == kBurst; }));
    EXPECT_EQ(count(MT_UPLOAD_ACCEPT), size_t(kSlots));
    EXPECT_EQ(services.uploads.SlotsInUse(), kSlots);

    // A port on which connecting hangs keeps the four accepted pushes in their connect while the
    // slots are counted.
    testing_support::StalledPort stalled;
    ASSERT_TRUE(stalled.stalled) << "the fixture found no stalling port";
    for (int i = 0; i < kBurst; i++)
        Order("peer" + std::to_string(i), stalled.Port(), "Music/Song One.mp3");
    for (int i = 0; i < kBurst; i++) {
        const std::string peer = "peer" + std::to_string(i);
        const std::string refused = "Refused To Push Music/Song One.mp3 To " + peer +
                                    ": No Upload Of It To " + peer + " Was Acknowledged";
        // Checks both ways: the line must be there for peer4 and up, and must be absent for the
        // four that were acknowledged.
        EXPECT_EQ(log.Has(refused, LOG_ERROR), i >= kSlots) << peer;
    }
    // A push takes over the slot of its acknowledgement, so the count stays at 4 and does not
    // become 8.
    EXPECT_EQ(services.uploads.SlotsInUse(), kSlots) << "the pushes still connecting";
    std::string late = "late \"Music/Song One.mp3\" 3";
    services.uploads.BeginUpload(late.data());
    // The eight refusals of the burst and the one for late make 12 - 4 + 1 = 9.
    ASSERT_TRUE(WaitFor([&] { return count(MT_UPLOAD_LIMIT) == kBurst - kSlots + 1; }));
    EXPECT_EQ(count(MT_UPLOAD_ACCEPT), size_t(kSlots));
}

// A push counts against the transfers' share of descriptors from its order
// to its end: with the share used up, an upload request is told to wait
// (619) and a further push order connects nowhere, each with a line; a push
// that ended gives its descriptors back.
TEST_F(UploadsTest, RequestsAndPushOrdersBeyondTheTransfersShareOfDescriptorsAreRefused) {
    constexpr int32 kPer = TransferDescriptors::kPerTransfer;
    // The limit is set on the object that the transfers themselves use, so it applies to the
    // pushes below.
    TransferDescriptors* descriptors = services.transfers.Descriptors();
    // The room kept for the user's downloads, and one push.
    descriptors->SetLimit(kPer * kMaxDownloads + kPer);
    TransferTimeouts patient;
    services.transfers.SetTimeouts(patient);
    Acknowledge("carol", "Music/Song One.mp3");
    // Dave is acknowledged while there is still room, as a request made once carol's push runs
    // would be told to wait. His order can then fail for want of descriptors and not of a permit.
    Acknowledge("dave", "Music/Song One.mp3");
    // Held by pointer so that the test can hang up on the push midway. Carol sends no greeting,
    // which keeps her push waiting and its descriptors held.
    auto carol = std::make_unique<ScriptedDownloader>(kRequest, "", false);
    Order("carol", carol->Port(), "Music/Song One.mp3");
    ASSERT_TRUE(WaitFor([&] { return carol->Connected(); }));
    // One push's worth: dave's open acknowledgement holds a slot but no descriptors.
    EXPECT_EQ(descriptors->Held(), kPer);

    std::string request = "erin \"Music/Song One.mp3\" 3";
    services.uploads.BeginUpload(request.data());
    ASSERT_TRUE(WaitFor([&] { return server.Types().back() == MT_UPLOAD_LIMIT; }));
    EXPECT_EQ(server.Frames().back(), (Frame{MT_UPLOAD_LIMIT, "erin \"Music/Song One.mp3\" 4"}));
    EXPECT_TRUE(log.Has("The Transfers' Share Of Open Files Is Used Up: erin Was Told To Wait For "
                        "Music/Song One.mp3",
                        LOG_STATUS));

    ScriptedDownloader dave(kRequest, "0");
    Order("dave", dave.Port(), "Music/Song One.mp3");
    EXPECT_TRUE(log.Has("Refused To Push Music/Song One.mp3 To dave: The Transfers' Share Of Open "
                        "Files Is Used Up",
                        LOG_ERROR));

    // Destroying the downloader closes its connection, which ends the push. The descriptors come
    // back on the push's own time, hence the wait.
    carol.reset();
    ASSERT_TRUE(WaitFor([&] { return descriptors->Held() == 0; }));
    EXPECT_FALSE(dave.Connected()) << "the refused order connected nowhere";
    // A fresh acknowledgement comes before the second order, which goes to the same downloader,
    // still listening since the refusal.
    Acknowledge("dave", "Music/Song One.mp3");
    Order("dave", dave.Port(), "Music/Song One.mp3");
    ASSERT_TRUE(WaitFor([&] { return dave.Done(); }));
    EXPECT_EQ(dave.Data(), song) << "room again once the push ended";
    // Dave sees the connection close before the push has necessarily given back its descriptors,
    // so this too has to wait.
    EXPECT_TRUE(WaitFor([&] { return descriptors->Held() == 0; }));
}

} // namespace
