#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "testing/TestNetwork.h"
#include "testing/TestSupport.h"

using testing_support::JsonValue;
using testing_support::TempDir;
using testing_support::TestFrame;
using testing_support::TestNetwork;
using testing_support::TestPeerOptions;

TEST(TestNetwork, StartsServersAndPeersAndLogsTheirFrames) {
    TempDir dir;
    TestNetwork network(dir / "frames.log");
    ASSERT_TRUE(network.IsRunning());
    EXPECT_NE(network.IndexPort(), network.DirectoryPort());

    TestPeerOptions alice;
    alice.nick = "alice";
    alice.shareDir = dir / "alice";
    alice.generate = 2;
    auto info = network.AddPeer(alice);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->nick, "alice");
    EXPECT_GT(info->dataPort, 0);
    ASSERT_EQ(info->files.size(), 2u);
    EXPECT_EQ(info->files[0], "C:\\Music\\Demo Band - First Song.mp3");

    TestPeerOptions bob;
    bob.nick = "bob";
    bob.dataPort = 0;
    bob.namePrefix = "Music/";
    bob.shareDir = dir / "bob";
    bob.generate = 1;
    bob.firstSong = 2;
    auto bobInfo = network.AddPeer(bob);
    ASSERT_TRUE(bobInfo.has_value());
    EXPECT_EQ(bobInfo->dataPort, 0);
    ASSERT_EQ(bobInfo->files.size(), 1u);
    EXPECT_EQ(bobInfo->files[0], "Music/The Loopbacks - Localhost Blues.mp3");

    auto found = network.PeerSearch("bob", "FILENAME CONTAINS \"demo band\" MAX_RESULTS 10");
    ASSERT_TRUE(found.has_value());
    const JsonValue* results = found->Get("results");
    ASSERT_NE(results, nullptr);
    ASSERT_EQ(results->items.size(), 2u);
    EXPECT_EQ(results->items[0].text.rfind("\"C:\\Music\\Demo Band - First Song.mp3\" ", 0), 0u);
    EXPECT_NE(results->items[0].text.find(" alice 16777343 7"), std::string::npos);

    auto fetched = network.PeerFetch("bob", "alice", info->files[1], dir / "");
    ASSERT_TRUE(fetched.has_value());
    EXPECT_TRUE(fetched->Bool("ok")) << fetched->String("error");
    EXPECT_GT(fetched->Int("size"), 0);
    auto uploads = network.PeerUploads("alice");
    ASSERT_TRUE(uploads.has_value());
    const JsonValue* served = uploads->Get("uploads");
    ASSERT_NE(served, nullptr);
    ASSERT_EQ(served->items.size(), 1u);
    EXPECT_EQ(served->items[0].String("nick"), "bob");
    EXPECT_TRUE(served->items[0].Bool("complete"));

    const std::vector<TestFrame> frames = network.ReadFrameLog();
    auto bobSearch = std::find_if(frames.begin(), frames.end(), [](const TestFrame& f) {
        return f.nick == "bob" && f.type == 200;
    });
    ASSERT_NE(bobSearch, frames.end());
    EXPECT_EQ(bobSearch->payload, "FILENAME CONTAINS \"demo band\" MAX_RESULTS 10");
    auto aliceLogin = std::find_if(frames.begin(), frames.end(), [](const TestFrame& f) {
        return f.type == 2 && f.nick == "alice";
    });
    ASSERT_NE(aliceLogin, frames.end());
    EXPECT_EQ(
        aliceLogin->payload.rfind("alice testpass " + std::to_string(info->dataPort) + " ", 0), 0u);

    // A peer that goes offline is no longer found (once the server has seen
    // its connection end).
    network.StopPeer("alice");
    EXPECT_TRUE(testing_support::WaitFor([&] {
        auto after = network.PeerSearch("bob", "FILENAME CONTAINS \"demo band\" MAX_RESULTS 10");
        return after && after->Get("results") != nullptr && after->Get("results")->items.empty();
    }));
}
