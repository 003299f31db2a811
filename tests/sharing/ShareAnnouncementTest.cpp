#include <gtest/gtest.h>

#include <string>

#include "sharing/ShareAnnouncement.h"

namespace {

const std::string kDigest = "0123456789abcdef0123456789abcdef";

TEST(ShareAnnouncement, NameTest) {
    const struct {
        const char* leaf;
        bool passes;
    } cases[] = {
        {"Song.mp3", true}, {"Song.MP3", true}, {"mp3list.txt", true},
        {"mp3s", true},     {"xMp3y", true},    {"Song.mp2", false},
        {"mp", false},      {"", false},        {"m p3", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PassesMP3NameTest(c.leaf), c.passes) << c.leaf;
}

TEST(ShareAnnouncement, NamesCarryTheShareLeafAndThePathBelow) {
    EXPECT_EQ(FormAnnouncedName("Music", "Song.mp3"), "Music/Song.mp3");
    EXPECT_EQ(FormAnnouncedName("Music", "Rock/Live/Song.mp3"), "Music/Rock/Live/Song.mp3");
}

TEST(ShareAnnouncement, PlayingTime) {
    const struct {
        uint32_t size;
        int bitrate;
        uint32_t seconds;
    } cases[] = {
        {1000000, 128, 62},        {1000000, 320, 25}, {4096, 128, 0},
        {4294967295u, 8, 4294967}, {16000, 128, 1},    {15999, 128, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlayingTime(c.size, c.bitrate), c.seconds) << c.size << " at " << c.bitrate;
}

TEST(ShareAnnouncement, Text) {
    EXPECT_EQ(FormatShareAnnouncement("Music/Rock/Song.mp3", {kDigest, 1000000, 128, 44100}),
              "\"Music/Rock/Song.mp3\" " + kDigest + " 1000000 128 44100 62");
    EXPECT_EQ(FormatShareAnnouncement("Music/x.mp3", {kDigest, 4096, 128, 44100}),
              "\"Music/x.mp3\" " + kDigest + " 4096 128 44100 0");
}

TEST(ShareAnnouncement, TextsThatCannotTravelAreRefused) {
    EXPECT_EQ(FormatShareAnnouncement("Music/The \"Best\".mp3", {kDigest, 1, 128, 44100}),
              std::nullopt);

    // Quotes, digest, size 1, bitrate, frequency, time 0 and five spaces.
    const size_t overhead = 2 + 32 + 1 + 3 + 5 + 1 + 5;
    const std::string longest(kMaxAnnouncementLength - overhead, 'n');
    const auto fits = FormatShareAnnouncement(longest, {kDigest, 1, 128, 44100});
    ASSERT_TRUE(fits.has_value());
    EXPECT_EQ(fits->size(), kMaxAnnouncementLength);
    EXPECT_EQ(FormatShareAnnouncement(longest + "n", {kDigest, 1, 128, 44100}), std::nullopt);
}

} // namespace
