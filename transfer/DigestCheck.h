#pragma once

#include <string>
#include <string_view>

// What a completed download's bytes say about the announced file.
enum class DigestVerdict {
    NotChecked, // nothing to check against: no digest, zeros, or no file
    Matches,
    Differs,
};

// Digests the file at path as the share scan digests what it announces and
// compares the result with the digest its holder announced (without regard
// to case).
DigestVerdict CheckDownloadDigest(const std::string& path, std::string_view announced);

// The row's words for a file that is not the one announced.
inline constexpr const char* kDigestDiffers = "Differs From The Announced File";
