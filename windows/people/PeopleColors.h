#pragma once

#include "kits/interface/GraphicsDefs.h"

// Colours of the people windows' lines and rows.
inline constexpr rgb_color kOurLineColor = {0, 0, 160, 255};
inline constexpr rgb_color kTheirLineColor = {0, 0, 20, 255};
inline constexpr rgb_color kNoticeLineColor = {110, 110, 110, 255};
// Lines kept from before the window opened.
inline constexpr rgb_color kEarlierLineColor = {120, 120, 140, 255};
inline constexpr rgb_color kOnlineTextColor = {0, 110, 0, 255};
inline constexpr rgb_color kOfflineTextColor = {130, 130, 130, 255};
