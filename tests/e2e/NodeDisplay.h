#pragma once

// How a Quaver node shows its windows: as models only (the headless node)
// or with the Qt renderer on the offscreen platform (the Qt node), which
// can also render them to pictures.

#include <string>
#include <vector>

#include "kits/app/Messenger.h"
#include "kits/interface/GraphicsDefs.h"
#include "kits/interface/Rect.h"

class BWindow;

namespace node_display {

// On the main thread, before the application runs.
void Prepare();
// Any thread but the main one: messengers to every window that exists now.
// A window may have gone by the time a messenger is used.
std::vector<BMessenger> Windows();
// Any thread but the main one: renders window, which was found through
// Windows() and is not hidden, and saves it as a PNG at path; false when
// there is no display or the picture could not be made.
bool SaveScreenshot(BWindow* window, const std::string& path);
// Any thread but the main one: how many pixels of area (window
// coordinates) are within tolerance of color in each channel; -1 when
// there is no display or the window is not shown.
int CountPixels(BWindow* window, BRect area, rgb_color color, int tolerance);

} // namespace node_display
