#pragma once

#include <string>

#include "kits/interface/View.h"

// A progress bar with a label line above it: the label and text at the
// left, the trailing text and trailing label at the right. The bar shows
// CurrentValue() against MaxValue() (100 unless set).
class BStatusBar : public BView {
public:
    BStatusBar(BRect frame, const char* name, const char* label = nullptr,
               const char* trailingLabel = nullptr);
    ~BStatusBar() override;

    void SetMaxValue(float max);
    float MaxValue() const { return max_; }
    // Adds delta to the value (kept within 0 and the maximum); a text that
    // is not null replaces the text or the trailing text.
    void Update(float delta, const char* text = nullptr, const char* trailingText = nullptr);
    // Sets the value.
    void SetTo(float value, const char* text = nullptr, const char* trailingText = nullptr);
    // Back to 0 with new labels and no texts.
    void Reset(const char* label = nullptr, const char* trailingLabel = nullptr);
    float CurrentValue() const { return value_; }

    void SetText(const char* text);
    void SetTrailingText(const char* text);
    const char* Label() const { return label_.c_str(); }
    const char* TrailingLabel() const { return trailingLabel_.c_str(); }
    const char* Text() const { return text_.c_str(); }
    const char* TrailingText() const { return trailingText_.c_str(); }
    void SetBarColor(rgb_color color);
    rgb_color BarColor() const { return barColor_; }
    void SetBarHeight(float height);
    float BarHeight() const { return barHeight_; }

private:
    std::string label_;
    std::string trailingLabel_;
    std::string text_;
    std::string trailingText_;
    float max_ = 100;
    float value_ = 0;
    float barHeight_ = 16;
    rgb_color barColor_;
};
