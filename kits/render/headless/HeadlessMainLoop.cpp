// The application's main loop without a display: dispatch the
// application's messages on the calling thread until it quits.

#include "kits/app/Application.h"
#include "kits/app/MainLoop.h"

namespace kits {

void RunMainLoop(BApplication* app) {
    while (app->DispatchMessages(B_INFINITE_TIMEOUT)) {
    }
}

void QuitMainLoop(BApplication* /*app*/) {
    // Nothing to wake: Quit() queues a marker, which ends the wait in
    // DispatchMessages.
}

} // namespace kits
