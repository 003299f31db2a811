#include "windows/common/CoveringView.h"

#include "kits/interface/Box.h"
#include "kits/interface/Window.h"

BBox* AddCoveringView(BWindow* window) {
    auto* view = new BBox(window->Bounds(), "CoveringView", B_FOLLOW_ALL,
                          B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE_JUMP, B_NO_BORDER);
    window->AddChild(view);
    return view;
}
