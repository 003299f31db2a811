#pragma once

#include "kits/interface/Control.h"

// A box the user ticks and clears, with its label to its right. Its value
// is B_CONTROL_ON while ticked, else B_CONTROL_OFF. A click (or the space
// bar while it has the focus) sets the value the user made and then invokes
// the check box, so its message carries the new value as "be:value"; a
// SetValue from the program sends nothing. A frame lower than the font
// needs is grown downwards to it.
class BCheckBox : public BControl {
public:
    BCheckBox(BRect frame, const char* name, const char* label, BMessage* message,
              uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
              uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
    ~BCheckBox() override;

    // Clamps any value but B_CONTROL_OFF to B_CONTROL_ON.
    void SetValue(int32 value) override;

    // The user's click: value (as the screen showed it after the click)
    // becomes the check box's, then it is invoked. Runs on the window's
    // thread with the window locked.
    void Clicked(int32 value);

    // The width that shows the box and the whole label, and the height the
    // font needs.
    float PreferredWidth() const;
    float PreferredHeight() const;

    // Room of the box itself and the gap before the label, in pixels.
    static constexpr float kBoxSize = 16;
    static constexpr float kLabelGap = 6;
};
