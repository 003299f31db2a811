#include "kits/interface/Button.h"

#include "kits/interface/ControlFrame.h"

BButton::BButton(BRect frame, const char* name, const char* label, BMessage* message,
                 uint32 resizingMode, uint32 flags)
    : BControl(kits::FrameTallEnoughForText(frame, 10), name, label, message, resizingMode, flags) {
}

BButton::~BButton() = default;

void BButton::MakeDefault(bool isDefault) {
    default_ = isDefault;
    Invalidate();
}

float BButton::PreferredHeight() const {
    return FontLineHeight() + 10;
}
