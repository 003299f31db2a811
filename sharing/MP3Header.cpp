#include "sharing/MP3Header.h"

#include <cstring>

namespace {

constexpr int kDefaultBitrate = 128;

// Rows 1 to 14 of the bitrate_index tables.
constexpr int kMpeg1Bitrates[3][14] = {
    // Layer I
    {32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
    // Layer II
    {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
    // Layer III
    {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
};
constexpr int kLowFreqLayer1Bitrates[14] = {32,  48,  56,  64,  80,  96,  112,
                                            128, 144, 160, 176, 192, 224, 256};
constexpr int kLowFreqLayer23Bitrates[14] = {8,  16, 24, 32,  40,  48,  56,
                                             64, 80, 96, 112, 128, 144, 160};

constexpr int kMpeg1Frequencies[4] = {44100, 48000, 32000, 44100};
constexpr int kLowFrequencies[4] = {22050, 24000, 16000, 44100};

} // namespace

bool IsFrameHeader(const unsigned char header[4]) {
    return header[0] == 0xFF && (header[1] & 0xF0) == 0xF0;
}

// The search skips to each 0xFF byte: a header can only begin a group with
// one, and long runs without any (a tag's padding) pass at memchr's speed.
std::optional<size_t> FindAlignedFrameHeader(const unsigned char* data, size_t length) {
    const size_t end = length - length % kFrameHeaderSize;
    for (size_t from = 0; from < end;) {
        const void* hit = std::memchr(data + from, 0xFF, end - from);
        if (hit == nullptr)
            return std::nullopt;
        const size_t at = static_cast<size_t>(static_cast<const unsigned char*>(hit) - data);
        const size_t group = at - at % kFrameHeaderSize;
        if (at == group && IsFrameHeader(data + group))
            return group;
        from = group + kFrameHeaderSize;
    }
    return std::nullopt;
}

int HeaderVersion(const unsigned char header[4]) {
    return (header[1] >> 3) & 1;
}

int HeaderLayer(const unsigned char header[4]) {
    return (header[1] >> 1) & 3;
}

int HeaderErrorProtection(const unsigned char header[4]) {
    return header[1] & 1;
}

int HeaderBitrate(const unsigned char header[4]) {
    const int index = header[2] >> 4;
    const int layer = HeaderLayer(header);
    if (index == 0 || index == 15 || layer == 0)
        return kDefaultBitrate;
    if (HeaderVersion(header) == 1)
        return kMpeg1Bitrates[3 - layer][index - 1];
    return layer == 3 ? kLowFreqLayer1Bitrates[index - 1] : kLowFreqLayer23Bitrates[index - 1];
}

int HeaderSamplingFreq(const unsigned char header[4]) {
    const int index = (header[2] >> 2) & 3;
    return HeaderVersion(header) == 1 ? kMpeg1Frequencies[index] : kLowFrequencies[index];
}

std::string DigestToHex(const unsigned char digest[16]) {
    static const char digits[] = "0123456789abcdef";
    std::string text(32, '0');
    for (int i = 0; i < 16; i++) {
        text[2 * i] = digits[digest[i] >> 4];
        text[2 * i + 1] = digits[digest[i] & 0xF];
    }
    return text;
}
