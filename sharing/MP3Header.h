#pragma once

#include <cstddef>
#include <optional>
#include <string>

// Pure pieces of the MPEG audio frame-header analysis (ISO/IEC 11172-3 with
// the lower sampling frequencies of ISO/IEC 13818-3), kept apart from the
// file so that they can be checked on byte strings.

// Bytes of the frame-header search window and of the digest window after it.
inline constexpr size_t kFrameHeaderSize = 4;
inline constexpr size_t kDigestWindow = 299008;

// True when the four bytes begin with the 12-bit sync word. No other field
// is examined.
bool IsFrameHeader(const unsigned char header[4]);

// Offset of the first 4-byte group, at an offset that is a multiple of four
// from data, that holds a frame header. A trailing group of fewer than four
// bytes is never a header.
std::optional<size_t> FindAlignedFrameHeader(const unsigned char* data, size_t length);

int HeaderVersion(const unsigned char header[4]);         // the ID bit
int HeaderLayer(const unsigned char header[4]);           // 3 = Layer I ... 1 = Layer III
int HeaderErrorProtection(const unsigned char header[4]); // the protection bit as stored

// kbit/s from the standard's tables; 128 for free format, the forbidden
// index and the reserved layer. Never 0.
int HeaderBitrate(const unsigned char header[4]);
// Hz; the reserved index gives 44100.
int HeaderSamplingFreq(const unsigned char header[4]);

// 32 lowercase hexadecimal digits.
std::string DigestToHex(const unsigned char digest[16]);
