#pragma once

#include <string>

#include "kits/interface/View.h"

// A panel, with or without a border line and a label at its top left,
// that groups its child views. Its view colour is the panel colour.
class BBox : public BView {
public:
    BBox(BRect frame, const char* name = nullptr,
         uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
         uint32 flags = B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE_JUMP,
         border_style border = B_FANCY_BORDER);
    ~BBox() override;

    void SetBorder(border_style border);
    border_style Border() const { return border_; }
    void SetLabel(const char* label);
    // Null when the box has no label.
    const char* Label() const { return hasLabel_ ? label_.c_str() : nullptr; }

private:
    border_style border_;
    std::string label_;
    bool hasLabel_ = false;
};
