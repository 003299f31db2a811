#pragma once

// Waits until a looper has handled every message posted to it before: a
// probe handler is added to the looper and its message queues behind them.

#include <atomic>

#include "kits/app/Handler.h"
#include "kits/app/Looper.h"
#include "kits/app/Message.h"
#include "kits/app/Messenger.h"
#include "testing/TestSupport.h"

namespace testing_support {

// False when the looper target names is gone. Any thread but the looper's.
inline bool WaitForLooperQueue(const BMessenger& target) {
    struct Probe : BHandler {
        Probe() : BHandler("queue probe") {}
        void MessageReceived(BMessage*) override { reached = true; }
        std::atomic<bool> reached{false};
    } probe;
    BLooper* looper = nullptr;
    if (!target.LockTarget())
        return false;
    (void)target.Target(&looper);
    looper->AddHandler(&probe);
    looper->Unlock();
    const bool reached = BMessenger(&probe, looper).SendMessage('tQUE') == B_OK &&
                         WaitFor([&] { return probe.reached.load(); });
    if (target.LockTarget()) {
        looper->RemoveHandler(&probe);
        looper->Unlock();
    }
    return reached;
}

} // namespace testing_support
