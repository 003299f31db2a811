#pragma once

// The part of a looper that outlives it: its lock, its queue and its entry
// in the registry of live loopers. Messengers hold it by shared pointer, so
// they can take the lock or post safely while the looper is being deleted.
// Used inside the app kit only.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "kits/kernel/OS.h"
#include "kits/support/SupportDefs.h"

class BLooper;
class BMessage;

struct QueuedMessage {
    std::unique_ptr<BMessage> message;
    // 0: the preferred handler; kQuitMarker: end the loop.
    int32 handlerId = 0;
};

constexpr int32 kQuitMarker = -1;

struct LooperCore {
    LooperCore();
    LooperCore(const LooperCore&) = delete;
    LooperCore& operator=(const LooperCore&) = delete;

    // The recursive lock. Fails (B_BAD_VALUE) once the looper is dead,
    // except for the thread that already holds it.
    [[nodiscard]] status_t Acquire(bigtime_t timeout);
    void Release();
    // Drops every level held by the calling thread.
    void ReleaseAllHeldByCaller();
    bool HeldByCaller() const;
    thread_id Owner() const;
    int32 Count() const;
    // Marks the looper as deleted; lockers waiting now fail.
    void MarkDead();

    // Queues a message; B_BAD_PORT_ID once quitting. Calls the observer.
    status_t Post(std::unique_ptr<BMessage> message, int32 handlerId);
    // Sets the quitting flag and queues the quit marker behind everything
    // already posted. Calls the observer.
    void PostQuit();
    // Sets the quitting flag only (Quit on the looper's own thread).
    void SetQuitting();
    bool Quitting() const { return quitting.load(std::memory_order_acquire); }
    // Waits up to timeout for a queued item or the quitting flag; false
    // when neither came. This and Pop run on the looper's thread.
    bool WaitForMessage(bigtime_t timeout);
    [[nodiscard]] bool Pop(QueuedMessage* item);
    int32 QueueLength() const;
    void DropQueue();
    void SetObserver(std::function<void()> observer);

    const int32 id;
    std::atomic<BLooper*> looper{nullptr};
    std::atomic<thread_id> thread{-1};

private:
    void NotifyObserver();

    mutable std::mutex lockMutex_;
    std::condition_variable lockFree_;
    thread_id owner_ = -1;
    int32 count_ = 0;
    bool dead_ = false;

    mutable std::mutex queueMutex_;
    std::condition_variable queueChanged_;
    std::deque<QueuedMessage> queue_;
    std::shared_ptr<std::function<void()>> observer_;
    std::atomic<bool> quitting{false};
};

// The registry of live loopers, by id.
namespace looper_registry {
void Add(const std::shared_ptr<LooperCore>& core);
void Remove(int32 id);
std::shared_ptr<LooperCore> Find(int32 id);
BLooper* FindByThread(thread_id thread);
} // namespace looper_registry
