#include "kits/interface/ScrollView.h"

#include "kits/interface/ScrollBar.h"

namespace {

float BorderFor(border_style border) {
    return border == B_NO_BORDER ? 0 : 1;
}

BRect FrameAround(BView* target, bool horizontal, bool vertical, border_style border) {
    BRect frame = target != nullptr ? target->Frame() : BRect(0, 0, 0, 0);
    const float b = BorderFor(border);
    frame.InsetBy(-b, -b);
    if (vertical)
        frame.right += B_V_SCROLL_BAR_WIDTH;
    if (horizontal)
        frame.bottom += B_H_SCROLL_BAR_HEIGHT;
    return frame;
}

} // namespace

BScrollView::BScrollView(const char* name, BView* target, uint32 resizingMode, uint32 flags,
                         bool horizontal, bool vertical, border_style border)
    : BView(FrameAround(target, horizontal, vertical, border), name, resizingMode, flags),
      target_(target), border_(border) {
    SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
    const float b = BorderFor(border);
    BRect inner;
    if (target != nullptr) {
        target->MoveTo(b, b);
        target->SetResizingMode(B_FOLLOW_ALL);
        AddChild(target);
        inner = target->Frame();
    } else {
        inner = Bounds().InsetByCopy(b, b);
    }
    if (vertical) {
        vertical_ = new BScrollBar(
            BRect(inner.right + 1, inner.top, inner.right + B_V_SCROLL_BAR_WIDTH, inner.bottom),
            "_VSB_", target, 0, 0, B_VERTICAL);
        AddChild(vertical_);
    }
    if (horizontal) {
        horizontal_ = new BScrollBar(
            BRect(inner.left, inner.bottom + 1, inner.right, inner.bottom + B_H_SCROLL_BAR_HEIGHT),
            "_HSB_", target, 0, 0, B_HORIZONTAL);
        AddChild(horizontal_);
    }
}

BScrollView::~BScrollView() = default;

BScrollBar* BScrollView::ScrollBar(orientation direction) const {
    return direction == B_VERTICAL ? vertical_ : horizontal_;
}

void BScrollView::SetBorder(border_style border) {
    border_ = border;
    Invalidate();
}

float BScrollView::BorderSize() const {
    return BorderFor(border_);
}
