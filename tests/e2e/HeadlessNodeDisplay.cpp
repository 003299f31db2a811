// The headless node's display: the window tracker, and no pictures.

#include "NodeDisplay.h"
#include "WindowTracker.h"

void node_display::Prepare() {}

std::vector<BMessenger> node_display::Windows() {
    return WindowTracker::Instance().Windows();
}

bool node_display::SaveScreenshot(BWindow*, const std::string&) {
    return false;
}

int node_display::CountPixels(BWindow*, BRect, rgb_color, int) {
    return -1;
}
