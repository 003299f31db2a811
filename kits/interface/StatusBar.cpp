#include "kits/interface/StatusBar.h"

#include <algorithm>

BStatusBar::BStatusBar(BRect frame, const char* name, const char* label, const char* trailingLabel)
    : BView(frame, name, B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW),
      label_(label != nullptr ? label : ""),
      trailingLabel_(trailingLabel != nullptr ? trailingLabel : ""),
      barColor_(make_color(50, 150, 255)) {
    SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
}

BStatusBar::~BStatusBar() = default;

void BStatusBar::SetMaxValue(float max) {
    max_ = max;
    value_ = std::min(value_, std::max(max_, 0.0f));
    Invalidate();
}

void BStatusBar::Update(float delta, const char* text, const char* trailingText) {
    SetTo(value_ + delta, text, trailingText);
}

void BStatusBar::SetTo(float value, const char* text, const char* trailingText) {
    value_ = std::clamp(value, 0.0f, std::max(max_, 0.0f));
    if (text != nullptr)
        text_ = text;
    if (trailingText != nullptr)
        trailingText_ = trailingText;
    Invalidate();
}

void BStatusBar::Reset(const char* label, const char* trailingLabel) {
    label_ = label != nullptr ? label : "";
    trailingLabel_ = trailingLabel != nullptr ? trailingLabel : "";
    text_.clear();
    trailingText_.clear();
    value_ = 0;
    max_ = 100;
    Invalidate();
}

void BStatusBar::SetText(const char* text) {
    text_ = text != nullptr ? text : "";
    Invalidate();
}

void BStatusBar::SetTrailingText(const char* text) {
    trailingText_ = text != nullptr ? text : "";
    Invalidate();
}

void BStatusBar::SetBarColor(rgb_color color) {
    barColor_ = color;
    Invalidate();
}

void BStatusBar::SetBarHeight(float height) {
    barHeight_ = height;
    Invalidate();
}
