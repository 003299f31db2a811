#include <gtest/gtest.h>

#include <vector>

#include "sharing/MP3Header.h"

namespace {

struct HeaderCase {
    unsigned char header[4];
    int version, layer, protection, bitrate, frequency;
};

// One row per header: the fields as stored and what the tables give.
const HeaderCase kHeaders[] = {
    {{0xFF, 0xFB, 0x90, 0x64}, 1, 1, 1, 128, 44100}, // MPEG-1 Layer III, index 9
    {{0xFF, 0xFB, 0xE0, 0x00}, 1, 1, 1, 320, 44100}, // Layer III, index 14
    {{0xFF, 0xFF, 0x90, 0x00}, 1, 3, 1, 288, 44100}, // Layer I, index 9
    {{0xFF, 0xFD, 0xE4, 0x00}, 1, 2, 1, 384, 48000}, // Layer II, index 14
    {{0xFF, 0xFC, 0x18, 0x00}, 1, 2, 0, 32, 32000},  // Layer II, index 1, CRC
    {{0xFF, 0xF5, 0x50, 0x00}, 0, 2, 1, 40, 22050},  // low frequencies, Layer II, index 5
    {{0xFF, 0xF3, 0xC4, 0x00}, 0, 1, 1, 128, 24000}, // low frequencies, Layer III, index 12
    {{0xFF, 0xF7, 0xE8, 0x00}, 0, 3, 1, 256, 16000}, // low frequencies, Layer I, index 14
    {{0xFF, 0xF3, 0x10, 0x00}, 0, 1, 1, 8, 22050},   // low frequencies, Layer III, index 1
    {{0xFF, 0xFB, 0x00, 0x00}, 1, 1, 1, 128, 44100}, // free format
    {{0xFF, 0xFB, 0xF0, 0x00}, 1, 1, 1, 128, 44100}, // forbidden index
    {{0xFF, 0xF9, 0x50, 0x00}, 1, 0, 1, 128, 44100}, // reserved layer
    {{0xFF, 0xFB, 0x9C, 0x00}, 1, 1, 1, 128, 44100}, // reserved frequency index
    {{0xFF, 0xF3, 0x9C, 0x00}, 0, 1, 1, 80, 44100},  // reserved frequency index, ID 0
};

TEST(MP3Header, FieldsAndTables) {
    for (const HeaderCase& c : kHeaders) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.header[1]) << ' ' << int(c.header[2]));
        EXPECT_TRUE(IsFrameHeader(c.header));
        EXPECT_EQ(HeaderVersion(c.header), c.version);
        EXPECT_EQ(HeaderLayer(c.header), c.layer);
        EXPECT_EQ(HeaderErrorProtection(c.header), c.protection);
        EXPECT_EQ(HeaderBitrate(c.header), c.bitrate);
        EXPECT_EQ(HeaderSamplingFreq(c.header), c.frequency);
    }
}

TEST(MP3Header, BitrateIsNeverZero) {
    unsigned char header[4] = {0xFF, 0xF0, 0, 0};
    for (int b1 = 0xF0; b1 <= 0xFF; b1++) {
        for (int b2 = 0; b2 <= 0xFF; b2++) {
            header[1] = static_cast<unsigned char>(b1);
            header[2] = static_cast<unsigned char>(b2);
            EXPECT_GT(HeaderBitrate(header), 0);
        }
    }
}

struct SearchCase {
    const char* what;
    std::vector<unsigned char> bytes;
    std::optional<size_t> found;
};

TEST(MP3Header, AlignedSearch) {
    const SearchCase cases[] = {
        {"header at 0", {0xFF, 0xFB, 0x90, 0x64, 1, 2}, 0},
        {"header at 2 is passed over", {0, 0, 0xFF, 0xFB, 0x90, 0x64, 0, 0}, std::nullopt},
        {"header at 2, next aligned match at 8",
         {0, 0, 0xFF, 0xFB, 0x90, 0x64, 0, 0, 0xFF, 0xF3, 0, 0},
         8},
        {"an 11-bit sync word is no header", {0xFF, 0xE3, 0x90, 0x64}, std::nullopt},
        {"MPEG 2.5 form is no header", {0xFF, 0xE2, 0x90, 0x64, 0xFF, 0xFA, 0, 0}, 4},
        {"only the sync word is tested", {1, 2, 3, 4, 0xFF, 0xF0, 0xFF, 0xFF}, 4},
        {"a trailing short group is no header", {0, 0, 0, 0, 0xFF, 0xFB, 0x90}, std::nullopt},
        {"a sync byte that ends a group, the header in the next",
         {0, 0, 0, 0xFF, 0xF0, 0, 0, 0, 0xFF, 0xFB, 0, 0},
         8},
        {"a group's 0xFF without the rest, then a header",
         {0xFF, 0x0F, 0xFF, 0xFF, 0xFF, 0xF1, 0, 0},
         4},
        {"0xFF in every byte", {0xFF, 0xFF, 0xFF, 0xFF}, 0},
        {"a sync byte in the trailing short group", {0, 0, 0, 0, 0xFF, 0xFB}, std::nullopt},
        {"empty", {}, std::nullopt},
    };
    for (const SearchCase& c : cases)
        EXPECT_EQ(FindAlignedFrameHeader(c.bytes.data(), c.bytes.size()), c.found) << c.what;
}

} // namespace
