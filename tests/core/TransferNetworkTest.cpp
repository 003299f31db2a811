// The client and scripted peers through the test network: a file pushed to
// the client by a holder without a data port, and a shared file fetched
// from the client by a peer. No window: the log is a recorder.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include <gtest/gtest.h>

#include "core/ClientCore.h"
#include "kits/kernel/OS.h"
#include "kits/net/NetAddress.h"
#include "server/CommsLoops.h"
#include "server/MessageTypes.h"
#include "server/Napster.h"
#include "settings/Preferences.h"
#include "testing/LogRecorder.h"
#include "testing/TestNetwork.h"
#include "testing/TestSupport.h"
#include "transfer/HolderPeer.h"
#include "transfer/Listener.h"

namespace {

using testing_support::TempDir;
using testing_support::TestNetwork;
using testing_support::TestPeerOptions;
using testing_support::WaitFor;

std::string Contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The client logged in to the test network as "quaver", with its data port on
// 127.0.0.1, its downloads in a temporary directory and its shared
// directory holding one song.
class TransferNetworkTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(network.IsRunning());
        std::filesystem::create_directories(share.Path() / "Tunes");
        sharedSong = share.Path() / "Tunes" / "Quaver Song.mp3";
        WriteSong(sharedSong);

        prefs.SetUser("quaver");
        prefs.SetPassword("secret");
        prefs.SetDownloadPath(downloads.Path().c_str());
        prefs.SetShareDir((share.Path() / "Tunes").c_str());
        ClientCore::Seams seams;
        seams.log = &log;
        core = std::make_unique<ClientCore>(prefs, seams, nullptr);
        core->GetSession().SetRegistered(true);

        listener = std::make_unique<Listener>(&core->GetTransfers());
        ASSERT_EQ(listener->Bind(BNetAddress("127.0.0.1", 0)), B_OK);
        listening = std::thread([this] { listener->Run(); });

        // The connect sequence, with the index server known and the data
        // port on loopback.
        connection = std::make_unique<Napster>();
        connection->Connect("127.0.0.1", network.IndexPort());
        ASSERT_TRUE(connection->connected.load());
        core->GetSession().RunLoopsOn(connection.get());
        const std::string port = std::to_string(listener->Port());
        connection->Login("quaver", "secret", port.c_str(), "Quaver 0.4", "3");
        ASSERT_TRUE(WaitFor(
            [&] { return core->GetShare().Files().Resolve("Tunes/Quaver Song.mp3").has_value(); },
            std::chrono::seconds(20)))
            << Log();
    }
    void TearDown() override {
        listener->Close();
        listening.join();
        listener.reset();
        core->GetSession().Disconnect();
        core->Shutdown();
    }

    static void WriteSong(const std::filesystem::path& path) {
        // A valid MPEG-1 layer III frame header, then distinct bytes.
        std::string bytes = "\xFF\xFB\x90\x64";
        for (int i = 0; bytes.size() < 20000; i++)
            bytes += static_cast<char>(i * 7);
        std::ofstream(path, std::ios::binary) << bytes;
    }
    std::string Log() { return log.Text(); }

    TestNetwork network;
    TempDir share;
    TempDir downloads;
    TempDir peerShare;
    std::filesystem::path sharedSong;
    Preferences prefs{nullptr};
    testing_support::LogRecorder log;
    std::unique_ptr<ClientCore> core;
    std::unique_ptr<Napster> connection;
    std::unique_ptr<Listener> listener;
    std::thread listening;
};

TEST_F(TransferNetworkTest, HolderWithoutDataPortPushesTheFile) {
    TestPeerOptions options;
    options.nick = "bob";
    options.shareDir = peerShare.Path().string();
    options.generate = 1;
    options.dataPort = 0;
    const auto bob = network.AddPeer(options);
    ASSERT_TRUE(bob);
    ASSERT_EQ(bob->files.size(), 1u);
    const std::string remoteName = bob->files[0]; // C:\Music\<leaf>
    const std::string leaf = remoteName.substr(remoteName.rfind('\\') + 1);

    const std::string original = Contents(peerShare.Path() / leaf);
    ASSERT_FALSE(original.empty());
    // The result gives the file's size: a push of any other size is refused.
    core->GetDownloads().Request(
        testing_support::ResultLine("bob", remoteName, static_cast<int>(original.size())));
    const std::filesystem::path stored = downloads.Path() / leaf;
    EXPECT_TRUE(WaitFor([&] { return Contents(stored) == original; }, std::chrono::seconds(20)))
        << Log();
    EXPECT_NE(Log().find("Asking Remote client for file"), std::string::npos);
    EXPECT_TRUE(WaitFor([&] {
        return Log().find("Succesfully Received " + remoteName + " from bob ") != std::string::npos;
    }));
}

TEST_F(TransferNetworkTest, PeerFetchesAnAnnouncedFile) {
    TestPeerOptions options;
    options.nick = "carol";
    const auto carol = network.AddPeer(options);
    ASSERT_TRUE(carol);
    TempDir into;
    const auto result =
        network.PeerFetch("carol", "quaver", "Tunes/Quaver Song.mp3", into.Path().string());
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->Bool("ok")) << result->String("error") << Log();
    EXPECT_EQ(Contents(result->String("path")), Contents(sharedSong));
    EXPECT_TRUE(WaitFor([&] {
        return Log().find("Transfer of Tunes/Quaver Song.mp3 to carol  successful") !=
               std::string::npos;
    })) << Log();
}

} // namespace
