#pragma once

// For tests of a window brought forward while its lock is held elsewhere:
// the test thread stands in for the window's own, at work under its lock.

#include "kits/app/Looper.h"
#include "kits/app/Messenger.h"
#include "kits/interface/Window.h"
#include "testing/TestSupport.h"

namespace testing_support {

// Locks the window target names and hides it: the window, still locked by
// the calling thread, or null when it has gone. Any thread but the window's.
inline BWindow* LockHidden(const BMessenger& target) {
    if (!target.LockTarget())
        return nullptr;
    BLooper* looper = nullptr;
    (void)target.Target(&looper);
    auto* window = static_cast<BWindow*>(looper);
    window->Hide();
    return window;
}

// Waits until window, which target names, shows and is the active one.
inline bool WaitComesForward(const BMessenger& target, BWindow* window) {
    return WaitFor([&] {
        if (!target.LockTarget())
            return false;
        const bool forward = !window->IsHidden() && window->IsActive();
        window->Unlock();
        return forward;
    });
}

} // namespace testing_support
