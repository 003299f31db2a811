#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "kits/app/Handler.h"
#include "kits/kernel/OS.h"
#include "kits/support/SupportDefs.h"

class BMessage;
class BMessenger;
struct LooperCore;

// A message loop: a FIFO queue of messages dispatched one at a time to the
// looper's handlers on one thread, under the looper's lock.
//
// Threads. Run() starts the looper's own thread (named after the looper,
// priority recorded). A looper can instead be driven by a thread of its
// owner through DispatchMessages() (the application looper on the main
// thread); that thread then counts as the looper's thread.
//
// Lock. Lock()/Unlock() is a recursive lock owned by one thread at a time.
// The looper thread holds it while it dispatches a message (and only then),
// so other threads that lock the looper wait for the current message, and
// a hook never runs while another thread holds the lock.
//
// Quit and deletion (a looper created with new is deleted by its loop):
// - Quit() on the looper's own thread (inside a hook) marks the looper as
//   quitting and returns; the loop stops after the current message and
//   deletes the looper on its thread. Code after Quit() in the hook may
//   still use the object until the hook returns.
// - Quit() from any other thread, locked or not: first releases every lock
//   level the caller holds, then queues the quit behind the messages
//   already posted and RETURNS AT ONCE without waiting; the looper is
//   deleted on its own thread soon after. The caller must not touch the
//   pointer afterwards (use a BMessenger to learn when it is gone, or
//   wait_for_thread(Thread()) to wait for it).
// - Quit() on a looper whose Run() was never called deletes it directly.
// - A B_QUIT_REQUESTED message addressed to the looper itself, or posted
//   without a handler, calls QuitRequested() and, when that returns true,
//   Quit().
// - Once quitting, PostMessage and messengers return B_BAD_PORT_ID and
//   queued messages after the quit are dropped.
// - Never delete a running looper with `delete`; call Quit().
// - A raw BLooper* may dangle after a quit; code that may outlive a looper
//   keeps a BMessenger and uses BMessenger::LockTarget() instead of Lock().
class BLooper : public BHandler {
public:
    explicit BLooper(const char* name = nullptr, int32 priority = B_NORMAL_PRIORITY);
    ~BLooper() override;

    // Starts the looper's thread; returns its id, or B_ALREADY_RUNNING
    // (negative) when it already runs. Takes no lock.
    virtual thread_id Run();
    virtual void Quit();
    // Runs on the looper's thread. The default allows quitting.
    virtual bool QuitRequested();

    // Posting copies the message; the caller keeps its own. handler must
    // belong to this looper (B_MISMATCHED_VALUES otherwise); nullptr means
    // the preferred handler, or the looper itself when none is set.
    // B_BAD_PORT_ID once the looper is quitting. Any thread may post.
    status_t PostMessage(uint32 command);
    status_t PostMessage(BMessage* message);
    status_t PostMessage(uint32 command, BHandler* handler, BHandler* replyTo = nullptr);
    status_t PostMessage(BMessage* message, BHandler* handler, BHandler* replyTo = nullptr);

    // Runs on the looper's thread with the lock held. The default calls
    // handler->MessageReceived(message). B_QUIT_REQUESTED for the looper
    // itself never reaches it (the loop handles it).
    virtual void DispatchMessage(BMessage* message, BHandler* handler);
    // Runs on the looper's thread.
    void MessageReceived(BMessage* message) override;

    // The message being dispatched (looper's thread), or nullptr.
    BMessage* CurrentMessage() const;
    // Takes the current message away from the loop; the caller deletes it.
    // Runs on the looper's thread.
    BMessage* DetachCurrentMessage();

    // Handlers: call with the looper locked. The looper itself is always
    // its handler 0. RemoveHandler returns false for a handler not here.
    void AddHandler(BHandler* handler);
    bool RemoveHandler(BHandler* handler);
    int32 CountHandlers() const;
    BHandler* HandlerAt(int32 index) const;
    int32 IndexOf(BHandler* handler) const;
    BHandler* PreferredHandler() const;
    void SetPreferredHandler(BHandler* handler);

    // Recursive lock. Lock() returns false only when the looper is being
    // deleted. LockWithTimeout returns B_OK, B_TIMED_OUT (also for a zero
    // time-out when the lock is busy: a try-lock), or B_BAD_VALUE when the
    // looper is being deleted. IsLocked() is true when the CALLING thread
    // holds the lock.
    bool Lock();
    void Unlock();
    status_t LockWithTimeout(bigtime_t timeout);
    bool IsLocked() const;
    // The thread holding the lock, or -1.
    thread_id LockingThread() const;
    // How many times the holder has locked it.
    int32 CountLocks() const;

    // The looper's thread: the one Run() started or the one calling
    // DispatchMessages(); -1 before either.
    thread_id Thread() const;
    // True on the looper's thread; AssertLooperThread() aborts otherwise
    // (builds without NDEBUG), for looper-only code.
    bool IsLooperThread() const;
    void AssertLooperThread() const;

    // True from the moment Quit() is decided until the looper is gone.
    bool IsQuitting() const;
    // Messages waiting in the queue.
    int32 CountQueuedMessages() const;

    // For a loop driven by its owner's thread (the application looper on
    // the GUI thread): dispatches the messages queued when it is called,
    // waiting up to timeout microseconds for the first one (0: no wait;
    // B_INFINITE_TIMEOUT: until one arrives). Locks for each message.
    // Returns false once the looper is quitting (the driver then stops
    // calling it). Never deletes the looper. Runs on the driving thread.
    bool DispatchMessages(bigtime_t timeout);
    // observer is called after every successful post and after Quit(), on
    // the posting thread, outside every kit lock, so an event loop on the
    // driving thread can be woken. nullptr removes it.
    void SetPostObserver(std::function<void()> observer);

    // The looper whose thread is the given thread, or nullptr.
    static BLooper* LooperForThread(thread_id thread);

private:
    friend class BMessenger;
    friend class BApplication;
    friend struct LooperCore;

    // Quit() without the deletion of a looper that never ran: on the
    // looper's thread the loop stops after the current message; from any
    // other thread the caller's locks are released and the quit is queued.
    void EndLoop();
    status_t PostToHandler(BMessage* message, int32 handlerId);
    BHandler* ResolveHandler(int32 handlerId) const;
    void DispatchOne(BMessage* message, int32 handlerId);
    enum class Next { Dispatched, QueueEmpty, LoopEnds };
    // Pops one queued message and dispatches it under the lock. LoopEnds
    // for the quit marker (loopEnded_ is then set), a lock that is dead, or
    // a hook that quit. Runs on the looper's thread.
    Next DispatchNext();
    // The body of the looper's own thread.
    static int32 LoopThread(void* data);
    void RunLoop();

    std::shared_ptr<LooperCore> core_;
    std::vector<BHandler*> handlers_;
    BHandler* preferredHandler_ = nullptr;
    BMessage* currentMessage_ = nullptr;
    int32 priority_;
    // Set on the looper's thread when its loop must stop.
    bool loopEnded_ = false;
};
