#include "transfer/SharedFiles.h"
#include "transfer/TransferPermits.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

TEST(TransferPermits, EachPermitServesOneMatchingPeerWithinTenMinutes) {
    TransferPermits permits;
    const auto t0 = TransferPermits::Clock::now();
    permits.Grant("carol ", "Music/a.mp3", t0);
    permits.Grant("carol", "Music/b.mp3", t0);

    EXPECT_FALSE(permits.Take("mallory", "Music/a.mp3", t0 + 1s));
    EXPECT_FALSE(permits.Take("carol", "Music/c.mp3", t0 + 1s));
    EXPECT_TRUE(permits.Take("carol ", "Music/a.mp3", t0 + 1s));
    EXPECT_FALSE(permits.Take("carol", "Music/a.mp3", t0 + 2s)) << "a permit is used up";

    EXPECT_FALSE(permits.Take("carol", "Music/b.mp3", t0 + 10min + 1s)) << "lapsed";
}

// The permits still good are counted, with their own lifetime.
TEST(TransferPermits, TheCountHoldsThePermitsNotTakenAndNotLapsed) {
    TransferPermits permits(60s);
    const auto t0 = TransferPermits::Clock::now();
    permits.Grant("carol", "Music/a.mp3", t0);
    permits.Grant("dave", "Music/a.mp3", t0 + 30s);
    EXPECT_EQ(permits.Count(t0 + 1s), 2u);
    EXPECT_TRUE(permits.Take("carol", "Music/a.mp3", t0 + 2s));
    EXPECT_EQ(permits.Count(t0 + 2s), 1u);
    EXPECT_EQ(permits.Count(t0 + 91s), 0u) << "lapsed after its lifetime";
    EXPECT_FALSE(permits.Take("dave", "Music/a.mp3", t0 + 91s));
}

TEST(SharedFiles, ResolvesOnlyAnnouncedNames) {
    SharedFiles files;
    files.Announce("Music/Rock/Song.mp3", "/home/u/Music/Rock/Song.mp3");
    EXPECT_EQ(files.Resolve("Music/Rock/Song.mp3"), "/home/u/Music/Rock/Song.mp3");
    for (const char* other :
         {"Music/Rock/../Rock/Song.mp3", "Rock/Song.mp3", "Music\\Rock\\Song.mp3",
          "/home/u/Music/Rock/Song.mp3", "Music/Rock/Song.mp3 "})
        EXPECT_FALSE(files.Resolve(other)) << other;
    files.Clear();
    EXPECT_FALSE(files.Resolve("Music/Rock/Song.mp3"));
}

} // namespace
