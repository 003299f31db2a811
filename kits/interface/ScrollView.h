#pragma once

#include "kits/interface/View.h"

class BScrollBar;

// Wraps target with a border and scroll bars. The scroll view takes the
// target's place: its frame is the target's frame grown by the border
// (1 pixel for the plain and the fancy border) on every side and by the
// bars (B_V_SCROLL_BAR_WIDTH to the right, B_H_SCROLL_BAR_HEIGHT below);
// the target becomes its child, following all sides. Add the scroll view,
// not the target, to the parent.
class BScrollView : public BView {
public:
    BScrollView(const char* name, BView* target, uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
                uint32 flags = 0, bool horizontal = false, bool vertical = false,
                border_style border = B_FANCY_BORDER);
    ~BScrollView() override;

    // The bar of that orientation, or null when the view has none.
    BScrollBar* ScrollBar(orientation direction) const;
    BView* Target() const { return target_; }
    void SetBorder(border_style border);
    border_style Border() const { return border_; }
    float BorderSize() const;

private:
    BView* target_;
    BScrollBar* horizontal_ = nullptr;
    BScrollBar* vertical_ = nullptr;
    border_style border_;
};
