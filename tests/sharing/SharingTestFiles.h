#pragma once

// Generated MP3-like files for the sharing tests: an optional tag of zero
// bytes, a frame header, then pseudo-random bytes.

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "sharing/MD5.h"
#include "sharing/MP3Header.h"

namespace sharing_test {

inline std::vector<unsigned char> Bytes(size_t size, uint32_t seed) {
    std::vector<unsigned char> bytes(size);
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<unsigned char>(x >> 24);
    }
    return bytes;
}

// size bytes in all: tagSize zero bytes, the header, then random bytes.
inline std::vector<unsigned char> MP3Bytes(size_t size, std::vector<unsigned char> header,
                                           size_t tagSize = 0, uint32_t seed = 1) {
    std::vector<unsigned char> bytes = Bytes(size, seed);
    for (size_t i = 0; i < tagSize && i < size; i++)
        bytes[i] = 0;
    for (size_t i = 0; i < header.size() && tagSize + i < size; i++)
        bytes[tagSize + i] = header[i];
    return bytes;
}

inline void WriteFile(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

inline std::string MD5Of(const unsigned char* data, size_t length) {
    MD5Context context;
    MD5Init(&context);
    MD5Update(&context, data, static_cast<unsigned int>(length));
    unsigned char digest[16];
    MD5Final(digest, &context);
    return DigestToHex(digest);
}

// The digest an announcement carries for bytes whose header is at offset.
inline std::string WindowMD5(const std::vector<unsigned char>& bytes, size_t headerOffset) {
    const size_t start = std::min(bytes.size(), headerOffset + kFrameHeaderSize);
    const size_t length = std::min(kDigestWindow, bytes.size() - start);
    return MD5Of(bytes.data() + start, length);
}

inline const std::vector<unsigned char> kHeader128 = {0xFF, 0xFB, 0x90, 0x64};
inline const std::vector<unsigned char> kHeader320 = {0xFF, 0xFB, 0xE0, 0x64};

} // namespace sharing_test
