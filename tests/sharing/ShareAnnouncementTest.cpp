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

TEST(ShareAnnouncement, TextFormedInPlaceIsTheSameText) {
    const size_t overhead = 2 + 32 + 1 + 3 + 5 + 1 + 5 + std::string("Music/").size();
    const struct {
        std::string leaf;
        std::string below;
        SharedFileFacts facts;
    } cases[] = {
        {"Music", "Rock/Song.mp3", {kDigest, 1000000, 128, 44100}},
        {"Music", "x.mp3", {kDigest, 4294967295u, 8, 48000}},
        {"", "x.mp3", {kDigest, 0, 0, 0}},
        {"Music", "Odd.mp3", {kDigest, 16000, -1, -2147483647 - 1}},
        {"Music", std::string(kMaxAnnouncementLength - overhead, 'n'), {kDigest, 1, 128, 44100}},
        {"Music",
         std::string(kMaxAnnouncementLength - overhead + 1, 'n'),
         {kDigest, 1, 128, 44100}},
        {"Mu\"sic", "x.mp3", {kDigest, 1, 128, 44100}},
        {"Music", "The \"Best\".mp3", {kDigest, 1, 128, 44100}},
    };
    // A long text first, so that each case must replace what the buffer held.
    std::string text(3000, 'x');
    for (const auto& c : cases) {
        const auto expected = FormatShareAnnouncement(FormAnnouncedName(c.leaf, c.below), c.facts);
        const bool formed = FormatShareAnnouncementInto(
            text, c.leaf, c.below, c.facts.md5, c.facts.size, c.facts.bitrate, c.facts.frequency);
        ASSERT_EQ(formed, expected.has_value()) << c.leaf << "/" << c.below;
        if (formed) {
            EXPECT_EQ(text, *expected) << c.leaf << "/" << c.below;
        }
    }
}

} // namespace
