#pragma once

#include "kits/app/Looper.h"
#include "kits/kernel/OS.h"

// Releases every lock level the calling thread holds on owner for as long
// as it lives, and takes them again as it goes: a service waiting for one of
// its threads on the owner's thread lets that thread write to the owner (a
// log line) meanwhile. owner may be null.
class OwnerUnlocked {
public:
    explicit OwnerUnlocked(BLooper* owner)
        : owner(owner), held(owner != nullptr && owner->IsLocked() &&
                                     owner->LockingThread() == find_thread(nullptr)
                                 ? owner->CountLocks()
                                 : 0) {
        for (int32 i = 0; i < held; ++i)
            owner->Unlock();
    }
    ~OwnerUnlocked() {
        for (int32 i = 0; i < held; ++i)
            owner->Lock();
    }
    OwnerUnlocked(const OwnerUnlocked&) = delete;
    OwnerUnlocked& operator=(const OwnerUnlocked&) = delete;

private:
    BLooper* owner;
    const int32 held;
};
