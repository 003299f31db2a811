#pragma once

#include "kits/interface/Rect.h"
#include "kits/support/SupportDefs.h"

class BWindow;

// The screen that shows a window (there is one screen). Frame() is in screen
// coordinates, inclusive: a 1024 by 768 screen is (0, 0, 1023, 767).
class BScreen {
public:
    explicit BScreen(BWindow* window = nullptr);

    bool IsValid() const { return true; }
    BRect Frame() const;
};
