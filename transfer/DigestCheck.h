#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

// What a completed download's bytes say about the announced file.
enum class DigestVerdict {
    NotChecked, // nothing to check against: no digest, zeros, or no file
    Matches,
    Differs,
};

// Digests a file as the share scan digests what it announces; nothing when
// the file cannot be read.
using FileDigester = std::function<std::optional<std::string>(const std::string& path)>;

// The verdict on a file whose digest is computed (nothing: not read)
// against the digest its holder announced, without regard to case. An
// announced digest that is empty or only zeros says nothing.
DigestVerdict CompareDigests(const std::optional<std::string>& computed,
                             std::string_view announced);

// The row's words for a file that is not the one announced, and the note
// for one that is.
inline constexpr const char* kDigestDiffers = "Differs From The Announced File";
inline constexpr const char* kDigestMatches = "Matches The Announced File";
