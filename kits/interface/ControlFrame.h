#pragma once

#include "kits/interface/Rect.h"

namespace kits {

// The frame grown downwards, never shrunk, so that a line of the plain font
// plus padding pixels fits: buttons, text controls and menu fields take the
// frames they are given only when those are tall enough for their text.
BRect FrameTallEnoughForText(BRect frame, float padding);

} // namespace kits
