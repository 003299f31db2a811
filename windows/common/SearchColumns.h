#pragma once

#include <cstddef>

#include "kits/interface/GraphicsDefs.h"

// The columns a result list may show, shared by the header and the rows.
enum ResultColumn : int {
    kNameColumn,
    kSizeColumn,
    kBitrateColumn,
    kFrequencyColumn,
    kLengthColumn,
    kNickColumn,
    kConnectionColumn,
    // How many users of the result set hold the same file.
    kSourcesColumn,
    // The holder's folder of the file: its path without the leaf name.
    kFolderColumn,
};
inline constexpr size_t kMaxColumns = 9;

// Which columns a list shows, in order, and where: x from the left edge of
// the header view and of each row. A column's text keeps to its column: it
// ends kColumnGap before the next column's x (the last column's before the
// row's right edge).
struct ColumnLayout {
    size_t count;
    ResultColumn columns[kMaxColumns];
    float x[kMaxColumns];

    // The slot that shows column, or -1.
    constexpr int SlotOf(ResultColumn column) const {
        for (size_t slot = 0; slot < count; slot++) {
            if (columns[slot] == column)
                return static_cast<int>(slot);
        }
        return -1;
    }
    // The right end of a slot's text in a row or header whose right edge is
    // right (both from the same left edge).
    constexpr float TextEnd(size_t slot, float right) const;
};

inline constexpr float kColumnGap = 4;

constexpr float ColumnLayout::TextEnd(size_t slot, float right) const {
    return slot + 1 < count ? x[slot + 1] - kColumnGap : right - 2;
}

// The search window's columns.
inline constexpr ColumnLayout kSearchLayout = {
    8,
    {kNameColumn, kSizeColumn, kBitrateColumn, kFrequencyColumn, kLengthColumn, kNickColumn,
     kConnectionColumn, kSourcesColumn},
    {4, 322, 380, 438, 490, 552, 632, 720},
};
// A browsed user's files: the folder first, no nick (it is the window's).
inline constexpr ColumnLayout kBrowseLayout = {
    7,
    {kFolderColumn, kNameColumn, kSizeColumn, kBitrateColumn, kFrequencyColumn, kLengthColumn,
     kConnectionColumn},
    {4, 190, 440, 500, 556, 606, 656},
};

// The title of a column.
inline constexpr const char* ColumnTitle(ResultColumn column) {
    constexpr const char* titles[kMaxColumns] = {
        "Name", "Size", "Bitrate", "Freq.", "Length", "Nick", "Connection", "Sources", "Folder",
    };
    return titles[column];
}
// Follow the title of the column the list is sorted by.
inline constexpr const char* kAscendingMark = " \u25b2";
inline constexpr const char* kDescendingMark = " \u25bc";

inline constexpr rgb_color kSelectedRowColor = {56, 117, 215, 255};
inline constexpr rgb_color kSelectedTextColor = {255, 255, 255, 255};
inline constexpr rgb_color kShadedRowColor = {240, 240, 255, 255};
inline constexpr rgb_color kRowTextColor = {0, 0, 20, 255};
inline constexpr rgb_color kHeaderColor = {180, 180, 180, 255};
inline constexpr rgb_color kHeaderTopLineColor = {0, 0, 0, 255};
inline constexpr rgb_color kHeaderSecondLineColor = {200, 200, 200, 255};
inline constexpr rgb_color kHeaderTitleColor = {0, 0, 0, 255};
