#pragma once

#include <cstddef>

#include "kits/interface/GraphicsDefs.h"

// The columns of the result list, shared by the header and the rows: x from
// the left edge of the header view and of each row.
inline constexpr size_t kColumnCount = 7;
inline constexpr float kColumnX[kColumnCount] = {4, 450, 500, 550, 600, 650, 750};
inline constexpr const char* kColumnTitles[kColumnCount] = {
    "Name", "Size", "Bitrate", "Freq.", "Length", "Nick", "Connection",
};

inline constexpr rgb_color kSelectedRowColor = {255, 240, 240, 255};
inline constexpr rgb_color kShadedRowColor = {240, 240, 255, 255};
inline constexpr rgb_color kRowTextColor = {0, 0, 20, 255};
inline constexpr rgb_color kHeaderColor = {180, 180, 180, 255};
inline constexpr rgb_color kHeaderTopLineColor = {0, 0, 0, 255};
inline constexpr rgb_color kHeaderSecondLineColor = {200, 200, 200, 255};
inline constexpr rgb_color kHeaderTitleColor = {0, 0, 0, 255};
