#pragma once

#include "kits/interface/Menu.h"

// A menu bar: a view in the window's tree showing its items (usually
// submenus) in a row. With resizeToFit the bar's height fits the font.
class BMenuBar : public BMenu {
public:
    BMenuBar(BRect frame, const char* name,
             uint32 resizingMode = B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP,
             menu_layout layout = B_ITEMS_IN_ROW, bool resizeToFit = true);
    ~BMenuBar() override;

    void AttachedToWindow() override;
    bool ResizesToFit() const { return resizeToFit_; }

private:
    bool resizeToFit_;
};
