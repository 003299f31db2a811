#pragma once

#include "kits/app/Looper.h"
#include "kits/kernel/OS.h"

// Releases every lock level the calling thread holds on a looper for as
// long as it lives, and takes them again as it goes: a thread that waits
// under the looper's lock (for another thread, or for another looper's lock)
// lets others lock the looper meanwhile (a log line written to it). The
// looper may be null.
class LooperUnlocked {
public:
    explicit LooperUnlocked(BLooper* looper)
        : looper(looper), held(looper != nullptr && looper->IsLocked() &&
                                       looper->LockingThread() == find_thread(nullptr)
                                   ? looper->CountLocks()
                                   : 0) {
        for (int32 i = 0; i < held; ++i)
            looper->Unlock();
    }
    ~LooperUnlocked() {
        for (int32 i = 0; i < held; ++i)
            looper->Lock();
    }
    LooperUnlocked(const LooperUnlocked&) = delete;
    LooperUnlocked& operator=(const LooperUnlocked&) = delete;

private:
    BLooper* looper;
    const int32 held;
};
