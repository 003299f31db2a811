#pragma once

#include <cstddef>

#include "kits/interface/GraphicsDefs.h"

// The columns of the result list, shared by the header and the rows: x from
// the left edge of the header view and of each row. A column's text keeps
// to its column: it ends kColumnGap before the next column's x (the last
// column's before the row's right edge).
enum ResultColumn : int {
    kNameColumn,
    kSizeColumn,
    kBitrateColumn,
    kFrequencyColumn,
    kLengthColumn,
    kNickColumn,
    kConnectionColumn,
};
inline constexpr size_t kColumnCount = 7;
inline constexpr float kColumnX[kColumnCount] = {4, 370, 434, 494, 544, 604, 690};
inline constexpr float kColumnGap = 4;
inline constexpr const char* kColumnTitles[kColumnCount] = {
    "Name", "Size", "Bitrate", "Freq.", "Length", "Nick", "Connection",
};
// Follow the title of the column the list is sorted by.
inline constexpr const char* kAscendingMark = " \u25b2";
inline constexpr const char* kDescendingMark = " \u25bc";

// The right end of a column's text in a row or header whose right edge is
// right (both from the same left edge).
inline constexpr float ColumnTextEnd(size_t column, float right) {
    return column + 1 < kColumnCount ? kColumnX[column + 1] - kColumnGap : right - 2;
}

inline constexpr rgb_color kSelectedRowColor = {56, 117, 215, 255};
inline constexpr rgb_color kSelectedTextColor = {255, 255, 255, 255};
inline constexpr rgb_color kShadedRowColor = {240, 240, 255, 255};
inline constexpr rgb_color kRowTextColor = {0, 0, 20, 255};
inline constexpr rgb_color kHeaderColor = {180, 180, 180, 255};
inline constexpr rgb_color kHeaderTopLineColor = {0, 0, 0, 255};
inline constexpr rgb_color kHeaderSecondLineColor = {200, 200, 200, 255};
inline constexpr rgb_color kHeaderTitleColor = {0, 0, 0, 255};
