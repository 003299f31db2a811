#include "transfer/SharedFiles.h"
#include "transfer/TransferPermits.h"

#include <gtest/gtest.h>

#include <optional>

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

// A permit that names a size serves only an offer of that size, and stays
// for one that does; one that names none serves any.
TEST(TransferPermits, ASizedPermitServesOnlyItsSize) {
    using Offer = TransferPermits::Offer;
    const struct {
        const char* name;
        std::optional<uint64_t> granted;
        uint64_t offered;
        Offer first;
        Offer second; // the same offer again
    } cases[] = {
        {"the size asked for", 4000, 4000, Offer::Taken, Offer::None},
        {"one byte short", 4000, 3999, Offer::SizeDiffers, Offer::SizeDiffers},
        {"the largest size", 4000, 4294967295u, Offer::SizeDiffers, Offer::SizeDiffers},
        {"no size named", std::nullopt, 123, Offer::Taken, Offer::None},
    };
    for (const auto& c : cases) {
        TransferPermits permits;
        const auto t0 = TransferPermits::Clock::now();
        permits.Grant("dave", "a.mp3", t0, c.granted);
        std::optional<uint64_t> expected;
        EXPECT_EQ(permits.TakeSized("dave", "a.mp3", c.offered, &expected, t0), c.first) << c.name;
        EXPECT_EQ(permits.TakeSized("dave", "a.mp3", c.offered, nullptr, t0), c.second) << c.name;
        if (c.first == Offer::SizeDiffers) {
            EXPECT_EQ(expected, c.granted) << c.name;
        }
        EXPECT_EQ(permits.TakeSized("carol", "a.mp3", c.offered, nullptr, t0), Offer::None);
    }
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
