#pragma once

#include <atomic>
#include <string>

#include "kits/support/SupportDefs.h"

class BLooper;
class BMessage;

// Something that receives messages inside a looper. A handler belongs to
// at most one looper (BLooper::AddHandler); its hooks run on that looper's
// thread with the looper locked.
class BHandler {
public:
    explicit BHandler(const char* name = nullptr);
    virtual ~BHandler();
    BHandler(const BHandler&) = delete;
    BHandler& operator=(const BHandler&) = delete;

    // Runs on the looper's thread. The default passes the message to the
    // next handler, if one is set, and otherwise drops it.
    virtual void MessageReceived(BMessage* message);

    // The looper the handler belongs to, or nullptr.
    BLooper* Looper() const { return looper_.load(std::memory_order_acquire); }
    const char* Name() const { return name_.c_str(); }
    void SetName(const char* name);

    void SetNextHandler(BHandler* handler) { nextHandler_ = handler; }
    BHandler* NextHandler() const { return nextHandler_; }

    // Lock the handler's looper (false when there is none).
    bool LockLooper();
    status_t LockLooperWithTimeout(bigtime_t timeout);
    void UnlockLooper();

private:
    friend class BLooper;
    friend class BMessenger;

    std::string name_;
    std::atomic<BLooper*> looper_{nullptr};
    BHandler* nextHandler_ = nullptr;
    // Process-wide unique id; messengers name handlers by it.
    const int32 handlerId_;
};
