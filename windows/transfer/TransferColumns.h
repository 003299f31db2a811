#pragma once

#include <array>
#include <cstddef>

#include "kits/interface/GraphicsDefs.h"
#include "kits/support/SupportDefs.h"

// The columns of the transfers list, shared by its header and its rows.
enum TransferColumn : int32 {
    kTransferFileColumn,
    kTransferUserColumn,
    kTransferDirectionColumn,
    kTransferStateColumn,
    kTransferProgressColumn,
    kTransferDoneColumn,
    kTransferRateColumn,
    kTransferTimeLeftColumn,
};
inline constexpr size_t kTransferColumnCount = 8;
inline constexpr const char* kTransferColumnTitles[kTransferColumnCount] = {
    "File", "User", "Direction", "State", "Progress", "Done", "Rate", "Time Left",
};

// Column widths in pixels, the header's and every row's.
using TransferColumnWidths = std::array<float, kTransferColumnCount>;
inline constexpr TransferColumnWidths kDefaultTransferColumnWidths = {230, 100, 66, 150,
                                                                      110, 140, 80, 70};
inline constexpr float kMinTransferColumnWidth = 24;
inline constexpr float kMaxTransferColumnWidth = 2000;
// A cell's text starts this far into its column and ends as far before
// the next.
inline constexpr float kTransferCellInset = 4;

// The left edge of column (from the list's left edge).
inline float TransferColumnLeft(const TransferColumnWidths& widths, size_t column) {
    float left = 0;
    for (size_t i = 0; i < column && i < kTransferColumnCount; i++)
        left += widths[i];
    return left;
}

inline constexpr rgb_color kTransferSelectedRowColor = {56, 117, 215, 255};
inline constexpr rgb_color kTransferSelectedTextColor = {255, 255, 255, 255};
inline constexpr rgb_color kTransferShadedRowColor = {240, 240, 255, 255};
inline constexpr rgb_color kTransferRowColor = {255, 255, 255, 255};
inline constexpr rgb_color kTransferTextColor = {0, 0, 20, 255};
inline constexpr rgb_color kTransferFailedTextColor = {170, 20, 20, 255};
inline constexpr rgb_color kTransferBarFrameColor = {120, 120, 120, 255};
inline constexpr rgb_color kTransferBarBackColor = {250, 250, 250, 255};
inline constexpr rgb_color kTransferBarColor = {80, 160, 80, 255};
inline constexpr rgb_color kTransferHeaderColor = {180, 180, 180, 255};
inline constexpr rgb_color kTransferHeaderLineColor = {120, 120, 120, 255};
