#pragma once

// The main loop of the application, supplied by the renderer a program
// links (render/qt runs the Qt event loop, render/headless a plain loop).

class BApplication;

namespace kits {

// Runs on the main thread: dispatches the application's messages (and, with
// a GUI, the toolkit's events) until app->IsQuitting(), then returns.
void RunMainLoop(BApplication* app);

// Any thread: wakes the main loop so that it notices the application is
// quitting. Called by BApplication::Quit().
void QuitMainLoop(BApplication* app);

} // namespace kits
