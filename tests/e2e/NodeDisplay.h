#pragma once

// How a Quaver node shows its windows: as models only (the headless node)
// or with the Qt renderer on the offscreen platform (the Qt node), which
// can also render them to pictures.

#include <string>
#include <vector>

#include "kits/app/Messenger.h"
#include "kits/interface/GraphicsDefs.h"
#include "kits/interface/Rect.h"
#include "kits/support/SupportDefs.h"

class BControl;
class BListView;
class BMenuBar;
class BTextControl;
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

// What a person does to the views of a window, on any thread but the main
// one, holding no window lock. The headless node posts the window's input
// messages (kits/interface/UserInput.h); the Qt node sends Qt's own mouse and
// key events to the widgets that show the views, so the renderer's input
// path runs too. Each is false when the view is gone or not shown.

// A click on a button or any other control.
bool Click(BControl* control);
// Selects the entry's text and types text over it; then Enter when enter.
bool Type(BTextControl* control, const std::string& text, bool enter = false);
// A click, or a double click when twice, on row of list.
bool ClickRow(BListView* list, int32 row, bool twice = false);
// Opens the menu titled menu of bar and chooses its item labelled item.
bool Pick(BMenuBar* bar, const std::string& menu, const std::string& item);

} // namespace node_display
