#pragma once

#include "kits/interface/View.h"

// A scroll bar for a target view. The value is the target's scroll
// position along the bar's orientation; the proportion (0 to 1) is the
// visible share of the content, shown as the knob's length.
class BScrollBar : public BView {
public:
    BScrollBar(BRect frame, const char* name, BView* target, float min, float max,
               orientation direction);
    ~BScrollBar() override;

    void SetValue(float value);
    float Value() const { return value_; }
    void SetProportion(float proportion);
    float Proportion() const { return proportion_; }
    void SetRange(float min, float max);
    void GetRange(float* min, float* max) const;
    void SetSteps(float smallStep, float largeStep);
    void GetSteps(float* smallStep, float* largeStep) const;
    void SetTarget(BView* target) { target_ = target; }
    BView* Target() const { return target_; }
    orientation Orientation() const { return orientation_; }

    // Hook: scrolls the target to the new value.
    virtual void ValueChanged(float newValue);

private:
    BView* target_;
    float min_;
    float max_;
    float value_ = 0;
    float proportion_ = 0;
    float smallStep_ = 1;
    float largeStep_ = 10;
    orientation orientation_;
};
