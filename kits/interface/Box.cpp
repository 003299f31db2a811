#include "kits/interface/Box.h"

BBox::BBox(BRect frame, const char* name, uint32 resizingMode, uint32 flags, border_style border)
    : BView(frame, name, resizingMode, flags), border_(border) {
    SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
    SetLowColor(ViewColor());
}

BBox::~BBox() = default;

void BBox::SetBorder(border_style border) {
    border_ = border;
    Invalidate();
}

void BBox::SetLabel(const char* label) {
    hasLabel_ = label != nullptr;
    label_ = label != nullptr ? label : "";
    Invalidate();
}
