#pragma once

#include "kits/kernel/OS.h"
#include "kits/support/SupportDefs.h"

class BHandler;
class BLooper;
class BMessage;

// Names a looper (and optionally one of its handlers) through the registry
// of live loopers, by id, never by pointer: once the target looper has
// quit, every send fails with B_BAD_PORT_ID and LockTarget() fails, and
// nothing touches freed memory. Copyable and comparable; any thread.
class BMessenger {
public:
    BMessenger();
    // handler nullptr: the looper's preferred handler. looper nullptr: the
    // handler's own looper. result (optional) gets B_OK, B_BAD_HANDLER (a
    // handler in no looper), B_MISMATCHED_VALUES (handler not in looper)
    // or B_BAD_VALUE (both nullptr); on failure the messenger is invalid.
    BMessenger(const BHandler* handler, const BLooper* looper = nullptr,
               status_t* result = nullptr);
    BMessenger(const BMessenger& other) = default;
    BMessenger& operator=(const BMessenger& other) = default;
    ~BMessenger() = default;

    status_t SetTo(const BHandler* handler, const BLooper* looper = nullptr);

    // True while the target looper exists and has not begun to quit.
    bool IsValid() const;
    bool IsTargetLocal() const { return true; }

    // The target handler (nullptr for the preferred handler) and, through
    // looper, the looper. The pointers are not protected: use them only
    // while holding the lock taken by LockTarget().
    BHandler* Target(BLooper** looper) const;

    // Locks the target looper if it still exists; false (and no lock) when
    // it is gone or being deleted. On true the caller must Unlock() the
    // looper (Target() gives it). Safe against concurrent deletion.
    bool LockTarget() const;
    // B_OK, B_TIMED_OUT, or B_BAD_PORT_ID when the looper is gone.
    status_t LockTargetWithTimeout(bigtime_t timeout) const;

    // Posts a copy of the message (the caller keeps its own). B_OK, or
    // B_BAD_PORT_ID when the target looper has quit or is gone, B_BAD_VALUE
    // for a nullptr message. replyTo and timeout are accepted for
    // compatibility and ignored (the queue has no limit).
    status_t SendMessage(uint32 command, BHandler* replyTo = nullptr) const;
    status_t SendMessage(BMessage* message, BHandler* replyTo = nullptr,
                         bigtime_t timeout = B_INFINITE_TIMEOUT) const;

    // Messages waiting in the target looper's queue; 0 once it has gone.
    // Lets a sender keep a busy looper's queue bounded.
    int32 CountQueuedMessages() const;

    bool operator==(const BMessenger& other) const;
    bool operator!=(const BMessenger& other) const { return !(*this == other); }
    bool operator<(const BMessenger& other) const;

private:
    int32 looperId_ = -1;
    // 0: the looper's preferred handler.
    int32 handlerId_ = 0;
};
