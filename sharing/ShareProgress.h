#pragma once

#include <cstdint>
#include <string>

// The texts of a long share scan's progress lines.

// 20000 -> "20,000".
std::string FormatThousands(uint64_t number);
// Bytes in the largest of KB, MB, GB and TB (powers of 1,024) that keeps the
// figure at 1 or more, with one decimal: "93.1 GB"; under 1 KB, "512 bytes".
std::string FormatShareSize(uint64_t bytes);
// "Sharing MP3's... 5,000 of 20,000".
std::string FormatShareProgress(uint64_t done, uint64_t total);
// "Sharing 20,000 Files (93.13 GB)"; "Sharing 1 File (0.00 GB)".
std::string FormatShareSummary(uint64_t files, uint64_t bytes);
// After a rescan: "Sharing 20,000 Files (93.13 GB): 3 New, 1 Gone".
std::string FormatRescanSummary(uint64_t files, uint64_t bytes, uint64_t added, uint64_t gone);
