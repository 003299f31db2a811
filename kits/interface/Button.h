#pragma once

#include "kits/interface/Control.h"

// A push button. A press invokes it. A frame lower than the font needs is
// grown downwards to the button's height (24 pixels with the plain font).
class BButton : public BControl {
public:
    BButton(BRect frame, const char* name, const char* label, BMessage* message,
            uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
            uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
    ~BButton() override;

    // The button that Enter presses in its window.
    void MakeDefault(bool isDefault);
    bool IsDefault() const { return default_; }

    // The height a button needs for its font.
    float PreferredHeight() const;

private:
    bool default_ = false;
};
