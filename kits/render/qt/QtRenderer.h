#pragma once

#include <functional>

#include <QColor>
#include <QFont>
#include <QObject>

#include "kits/interface/Font.h"
#include "kits/interface/GraphicsDefs.h"

// Shared pieces of the Qt renderer. Everything here runs on the GUI thread
// (the main thread) unless it says otherwise.
namespace kits::qt {

// Creates the QApplication when it does not exist yet; true when it exists.
// Only the main thread creates it; elsewhere this only reports.
bool EnsureApplication();
// Any thread: true on the main thread, which is the GUI thread.
bool IsGuiThread();
// Any thread: runs work on the GUI thread soon (never inside this call).
// Dropped, and false, when the application does not exist yet.
bool RunOnGuiThread(std::function<void()> work);
// Any thread: runs work on the GUI thread after delayMs milliseconds.
void RunOnGuiThreadLater(int delayMs, std::function<void()> work);

// Any thread.
QFont ToQFont(const BFont& font);
inline QColor ToQColor(rgb_color color) {
    return QColor(color.red, color.green, color.blue);
}

// GUI thread: the fonts and palette every native window uses.
void ApplyDesktopLook();

} // namespace kits::qt
