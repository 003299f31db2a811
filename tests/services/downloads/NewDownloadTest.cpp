/*
 * Tests downloads whose holder cannot be connected to, so that the file has to be pushed instead.
 * The first test stops at the messages left in the session's outbox and the permit for the push.
 * The others run a real listener on the loopback address, play the holder over a socket, and
 * compare the reported events with the state file read back after the services stop. Transfers run
 * on other threads, so results are waited for rather than read at once.
 */
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kits/net/NetAddress.h"
#include "kits/net/NetEndpoint.h"
#include "server/MessageTypes.h"
#include "services/session/Session.h"
#include "settings/Preferences.h"
#include "testing/DownloadServices.h"
#include "testing/LogRecorder.h"
#include "testing/TestSupport.h"
#include "testing/TransferLog.h"
#include "transfer/HolderPeer.h"
#include "transfer/Listener.h"
#include "transfer/TransferStateFile.h"

namespace {

using testing_support::HolderPeer;
using testing_support::TempDir;
using testing_support::WaitFor;

class NewDownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        prefs.SetUser("alice");
        prefs.SetDownloadPath(downloads.Path().c_str());
    }
    void TearDown() override {
        // Lets running downloads end by themselves before the services are stopped under them.
        EXPECT_TRUE(WaitFor([&] { return services.downloads.Running() == 0; }));
        services.Stop();
    }
    std::string Log() { return log.Text(); }
    std::string Contents(const std::string& leaf) {
        // A file that can't be opened reads as an empty string, so a comparison with the expected
        // bytes fails instead of throwing.
        std::ifstream in(downloads / leaf, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Order matters: the session is built from the preferences and the log, and the services from
    // all three, so each must be declared after what it uses.
    TempDir downloads;
    Preferences prefs{nullptr};
    testing_support::LogRecorder log;
    Session session{prefs, log, nullptr, nullptr};
    testing_support::DownloadServices services{session, prefs, log};
};

TEST_F(NewDownloadTest, HolderWithoutPortIsAskedToPush) {
    services.downloads.Request(testing_support::ResultLine("bob", "C:\\Music\\Song.mp3", 1000));
    services.downloads.NewDownload("bob 16777343 0 \"C:\\Music\\Song.mp3\" x 3", 0);
    EXPECT_NE(Log().find("Asking Remote client for file"), std::string::npos);
    EXPECT_EQ(services.downloads.Running(), 0);
    EXPECT_EQ(services.downloads.Holding(), 0) << "the push is out of the queue's hands";

    session.ServerOutbox().Hold();
    session.ServerOutbox().Open();
    // The order is part of the check: the download request has to leave the outbox before the push
    // request, and both carry the same user and quoted path.
    for (const auto& [type, text] : {std::pair{MT_DOWNLOAD_REQUEST, "bob \"C:\\Music\\Song.mp3\""},
                                     std::pair{MT_PUSH_REQUEST, "bob \"C:\\Music\\Song.mp3\""}}) {
        const auto message = session.ServerOutbox().WaitForMessage();
        ASSERT_TRUE(message);
        EXPECT_EQ(message->type, type);
        EXPECT_EQ(message->text, text);
        session.ServerOutbox().Sent();
    }
    EXPECT_TRUE(services.uploads.PushPermits().Take("bob", "C:\\Music\\Song.mp3"))
        << "the push is expected";
    session.ServerOutbox().Close();
}

// bob is firewalled: the download is pushed to alice's listener, and what
// the push does becomes what the download is, in its events and in the
// state file, as a download alice fetched herself.
class PushedDownloadTest : public NewDownloadTest {
protected:
    void SetUp() override {
        NewDownloadTest::SetUp();
        // The observer and the state file are in place before the request, so neither misses its
        // first changes.
        services.downloads.AddObserver(&reported);
        services.downloads.KeepIn(statePath);
        listener = std::make_unique<Listener>(&services.transfers);
        // Port 0 lets the system pick a free port, which Push() then reads from the listener.
        ASSERT_EQ(listener->Bind(BNetAddress("127.0.0.1", 0)), B_OK);
        listening = std::thread([this] { listener->Run(); });
        id = services.downloads.Request(testing_support::ResultLine("bob", kName, kSize));
        services.downloads.NewDownload("bob 16777343 0 \"C:\\Music\\Song.mp3\" x 3", 0);
    }
    void TearDown() override {
        // Closing ends Run(), without which the join would wait forever. The observer goes last,
        // since events can still arrive until the services have stopped, and it is destroyed
        // before them.
        listener->Close();
        listening.join();
        NewDownloadTest::TearDown();
        services.downloads.RemoveObserver(&reported);
    }
    // bob pushes the first bytes of the file, then hangs up.
    void Push(size_t bytes) {
        BNetEndpoint bob;
        ASSERT_EQ(bob.Connect("127.0.0.1", listener->Port()), B_OK);
        char greeting = 0;
        ASSERT_EQ(bob.Receive(&greeting, 1), 1);
        // The full size is announced whatever the number of bytes to follow: Push(300) still says
        // 1000, which is how the receiver can tell that the push was cut short.
        const std::string header =
            std::string("SENDbob \"") + kName + "\" " + std::to_string(kSize);
        bob.Send(header.data(), header.size());
        char offset = 0;
        // The timeout is in microseconds, so this waits up to ten seconds for the offset. It is
        // the digit '0' here because nothing of the file has been received yet.
        ASSERT_TRUE(bob.IsDataPending(10'000'000));
        ASSERT_EQ(bob.Receive(&offset, 1), 1);
        EXPECT_EQ(offset, '0');
        const std::string bytesSent(bytes, 's');
        bob.Send(bytesSent.data(), bytesSent.size());
    }
    // The download's first event that is no longer the push under way.
    TransferEvent WaitForTheEnd() {
        TransferEvent end;
        EXPECT_TRUE(WaitFor([&] {
            // Each poll scans from the oldest event, so a later one can't hide the first match. On
            // a timeout the expectation fails and a default event is returned.
            for (const TransferEvent& event : reported.Events()) {
                if (event.id == id &&
                    (IsFinished(event.state) || event.state == TransferState::Retrying)) {
                    end = event;
                    return true;
                }
            }
            return false;
        }));
        return end;
    }
    // What the state file keeps once the service has stopped.
    std::vector<KeptTransfer> Kept() {
        // Stopping first means the file is read after its last change. TearDown() stops the
        // services again, so Stop() has to bear a second call.
        services.Stop();
        return LoadTransferState(statePath, downloads.Path(), [](const std::string&) {});
    }

    static constexpr const char* kName = "C:\\Music\\Song.mp3";
    static constexpr uint64 kSize = 1000;
    std::string statePath = downloads / "transfers";
    testing_support::TransferLog reported;
    std::unique_ptr<Listener> listener;
    std::thread listening;
    uint64 id = 0;
};

TEST_F(PushedDownloadTest, ACompletePushIsKeptAsACompleteDownload) {
    Push(kSize);
    const TransferEvent end = WaitForTheEnd();
    EXPECT_EQ(end.state, TransferState::Complete);
    EXPECT_EQ(end.localPath, downloads / "Song.mp3");
    EXPECT_EQ(Contents("Song.mp3"), std::string(kSize, 's'));

    const std::vector<KeptTransfer> kept = Kept();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].state, KeptState::Complete) << "not fetched again on the next start";
    EXPECT_EQ(kept[0].localPath, downloads / "Song.mp3");
}

TEST_F(PushedDownloadTest, APushCutShortIsRetriedFromItsPart) {
    // 300 of the 1000 announced bytes arrive, so the download is left retrying with 300 done, and
    // the state file points at the .part file rather than the final name.
    Push(300);
    const TransferEvent end = WaitForTheEnd();
    EXPECT_EQ(end.state, TransferState::Retrying) << end.reason;
    EXPECT_EQ(end.done, 300u);

    const std::vector<KeptTransfer> kept = Kept();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].state, KeptState::Retrying);
    EXPECT_EQ(kept[0].localPath, downloads / "Song.mp3.part");
}

} // namespace
