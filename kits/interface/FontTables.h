#pragma once

#include "kits/interface/Font.h"

// Metrics of the DejaVu fonts, for measuring text where no font engine is
// at hand (the headless renderer, and the Qt renderer before it has
// started).
namespace kits {

float ApproximateStringWidth(const BFont& font, const char* text, int32 length);
void ApproximateHeight(const BFont& font, font_height* height);

} // namespace kits
