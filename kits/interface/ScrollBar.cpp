#include "kits/interface/ScrollBar.h"

#include <algorithm>

BScrollBar::BScrollBar(BRect frame, const char* name, BView* target, float min, float max,
                       orientation direction)
    : BView(frame, name,
            direction == B_VERTICAL ? B_FOLLOW_RIGHT | B_FOLLOW_TOP_BOTTOM
                                    : B_FOLLOW_LEFT_RIGHT | B_FOLLOW_BOTTOM,
            B_WILL_DRAW | B_FRAME_EVENTS),
      target_(target), min_(min), max_(std::max(min, max)), orientation_(direction) {
    SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
}

BScrollBar::~BScrollBar() = default;

void BScrollBar::SetValue(float value) {
    value = std::clamp(value, min_, max_);
    if (value == value_)
        return;
    value_ = value;
    ModelChanged();
    ValueChanged(value);
}

void BScrollBar::SetProportion(float proportion) {
    // A share of the content: a zero divisor's infinity or NaN counts as all of it.
    if (!(proportion >= 0))
        proportion = 0;
    proportion_ = std::min(proportion, 1.0f);
    ModelChanged();
}

void BScrollBar::SetRange(float min, float max) {
    min_ = min;
    max_ = std::max(min, max);
    ModelChanged();
    SetValue(value_);
}

void BScrollBar::GetRange(float* min, float* max) const {
    if (min != nullptr)
        *min = min_;
    if (max != nullptr)
        *max = max_;
}

void BScrollBar::SetSteps(float smallStep, float largeStep) {
    smallStep_ = smallStep;
    largeStep_ = largeStep;
}

void BScrollBar::GetSteps(float* smallStep, float* largeStep) const {
    if (smallStep != nullptr)
        *smallStep = smallStep_;
    if (largeStep != nullptr)
        *largeStep = largeStep_;
}

void BScrollBar::ValueChanged(float newValue) {
    if (target_ == nullptr)
        return;
    const BPoint origin = target_->Bounds().LeftTop();
    if (orientation_ == B_VERTICAL)
        target_->ScrollTo(origin.x, newValue);
    else
        target_->ScrollTo(newValue, origin.y);
}
