#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "kits/app/Messenger.h"
#include "kits/interface/GraphicsDefs.h"
#include "kits/interface/Point.h"
#include "kits/interface/Rect.h"

class BView;
class BWindow;
class QWidget;

// Helpers for programs and tests that run the Qt renderer on their main
// thread without BApplication::Run (the GUI tests).
namespace kits::qt {

// On the main thread: handles Qt events until done() holds or timeout
// passes; true when done() held.
bool ProcessEventsUntil(const std::function<bool()>& done,
                        std::chrono::milliseconds timeout = std::chrono::seconds(10));
// On the main thread: true once the native window shows the latest model.
bool IsWindowSynced(BWindow* window);
// On the main thread: waits until window's native window shows its model,
// renders it and saves it as a PNG at path. False when the window never
// became visible or the file could not be written.
bool SaveWindowScreenshot(BWindow* window, const char* path);
// On the main thread: renders every window as SaveWindowScreenshot does and
// draws them, each under a title bar with its title, where their frames put
// them on one picture of a desktop, which is saved as a PNG at path.
bool SaveDesktopScreenshot(const std::vector<BWindow*>& windows, const char* path);
// On the main thread: the colour of the pixel at where (window coordinates)
// of the window as it is shown now; false when it is not shown.
bool GrabWindowPixel(BWindow* window, BPoint where, rgb_color* color);
// On the main thread: how many pixels of area (window coordinates) of the
// window as it is shown now are within tolerance of color in each channel;
// -1 when it is not shown.
int CountWindowPixels(BWindow* window, BRect area, rgb_color color, int tolerance);
// On the main thread: the widget that shows view once its window shows the
// latest model (for tests that send real mouse and key events), or null.
QWidget* ViewWidget(BView* view);
// On the main thread: runs read with window locked, handling Qt's events
// while another thread holds the lock; false when the window went or stayed
// busy until timeout.
bool ReadWindowLocked(BWindow* window, const std::function<void()>& read,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10));
// On the main thread: the Qt widget that shows view, once the native window
// shows the latest model and is laid out (waiting up to timeout for that),
// for tests to send it the mouse and key events a person makes; null when
// the window or view is not shown.
QWidget* MirrorWidget(BWindow* window, BView* view,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10));
// On the main thread: messengers to every window that has a native window
// now, shown or hidden.
std::vector<BMessenger> NativeWindows();
// The folder for screenshots: $QUAVER_BINARY_DIR/screenshots (the current
// folder's screenshots/ without it), created when missing.
std::string ScreenshotDir();

} // namespace kits::qt
