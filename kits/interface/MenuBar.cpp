#include "kits/interface/MenuBar.h"

#include <cmath>

BMenuBar::BMenuBar(BRect frame, const char* name, uint32 resizingMode, menu_layout layout,
                   bool resizeToFit)
    : BMenu(frame, name, resizingMode, B_WILL_DRAW | B_FRAME_EVENTS, layout),
      resizeToFit_(resizeToFit) {}

BMenuBar::~BMenuBar() = default;

void BMenuBar::AttachedToWindow() {
    BMenu::AttachedToWindow();
    if (!resizeToFit_)
        return;
    const float needed = FontLineHeight() + 6;
    if (Frame().Height() + 1 < needed)
        ResizeTo(Frame().Width(), needed - 1);
}
