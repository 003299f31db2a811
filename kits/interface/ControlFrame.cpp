#include "kits/interface/ControlFrame.h"

#include <cmath>

#include "kits/interface/Font.h"

namespace kits {

BRect FrameTallEnoughForText(BRect frame, float padding) {
    font_height height;
    be_plain_font->GetHeight(&height);
    const float needed = std::ceil(height.ascent + height.descent + height.leading) + padding;
    if (frame.Height() + 1 < needed)
        frame.bottom = frame.top + needed - 1;
    return frame;
}

} // namespace kits
