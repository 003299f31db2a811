#include "interface/Button.h"

#include <cmath>

namespace {

BRect GrownFrame(BRect frame) {
    font_height height;
    be_plain_font->GetHeight(&height);
    const float needed = std::ceil(height.ascent + height.descent + height.leading) + 10;
    if (frame.Height() + 1 < needed)
        frame.bottom = frame.top + needed - 1;
    return frame;
}

} // namespace

BButton::BButton(BRect frame, const char* name, const char* label, BMessage* message,
                 uint32 resizingMode, uint32 flags)
    : BControl(GrownFrame(frame), name, label, message, resizingMode, flags) {}

BButton::~BButton() = default;

void BButton::MakeDefault(bool isDefault) {
    default_ = isDefault;
    Invalidate();
}

float BButton::PreferredHeight() const {
    return FontLineHeight() + 10;
}
