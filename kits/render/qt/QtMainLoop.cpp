// The application's main loop with a display: the Qt event loop on the
// main thread, with the application looper's messages dispatched there
// whenever one is posted.

#include <atomic>
#include <memory>

#include <QApplication>

#include "kits/app/Application.h"
#include "kits/app/MainLoop.h"
#include "kits/render/qt/QtRenderer.h"
#include "kits/render/qt/QtWindowPeer.h"

namespace {

std::atomic<BApplication*> sRunning{nullptr};
std::atomic<bool> sDrainQueued{false};

// GUI thread: dispatches what the application has queued; ends the event
// loop once the application quits.
void Drain() {
    sDrainQueued = false;
    BApplication* app = sRunning.load();
    if (app == nullptr)
        return;
    // exit(), not quit(): Qt lets a window that ignores its close event
    // cancel a quit(), and every window here ignores it (its looper decides).
    if (!app->DispatchMessages(0))
        QCoreApplication::exit(0);
}

void QueueDrain() {
    if (!sDrainQueued.exchange(true))
        (void)kits::qt::RunOnGuiThread(Drain);
}

} // namespace

namespace kits {

void RunMainLoop(BApplication* app) {
    if (!qt::EnsureApplication())
        return;
    qt::SyncAllWindows();
    sRunning = app;
    app->SetPostObserver(QueueDrain);
    if (app->DispatchMessages(0))
        QApplication::exec();
    app->SetPostObserver(nullptr);
    sRunning = nullptr;
}

void QuitMainLoop(BApplication*) {
    QueueDrain();
}

} // namespace kits
