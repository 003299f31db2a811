#include "kits/interface/CheckBox.h"

#include <algorithm>
#include <cmath>

#include "kits/interface/ControlFrame.h"
#include "kits/interface/InterfaceDefs.h"

BCheckBox::BCheckBox(BRect frame, const char* name, const char* label, BMessage* message,
                     uint32 resizingMode, uint32 flags)
    : BControl(kits::FrameTallEnoughForText(frame, 4), name, label, message, resizingMode, flags) {}

BCheckBox::~BCheckBox() = default;

void BCheckBox::SetValue(int32 value) {
    BControl::SetValue(value == B_CONTROL_OFF ? B_CONTROL_OFF : B_CONTROL_ON);
}

void BCheckBox::Clicked(int32 value) {
    if (!IsEnabled())
        return;
    SetValue(value);
    Invoke();
}

float BCheckBox::PreferredWidth() const {
    return kBoxSize + kLabelGap + std::ceil(StringWidth(Label())) + 4;
}

float BCheckBox::PreferredHeight() const {
    return std::max(kBoxSize, FontLineHeight()) + 4;
}
