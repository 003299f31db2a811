#include "kits/app/Looper.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstdlib>

#include "kits/app/AppDefs.h"
#include "kits/app/LooperCore.h"
#include "kits/app/Message.h"

BLooper::BLooper(const char* name, int32 priority)
    : BHandler(name), core_(std::make_shared<LooperCore>()), priority_(priority) {
    core_->looper.store(this);
    handlers_.push_back(this);
    looper_.store(this, std::memory_order_release);
    looper_registry::Add(core_);
}

BLooper::~BLooper() {
    // Reached from the loop's teardown (lock held by this thread), from
    // Quit() on a looper that never ran, or from the owner of a driven
    // looper once its loop has stopped.
    looper_registry::Remove(core_->id);
    core_->SetQuitting();
    core_->MarkDead();
    core_->DropQueue();
    for (BHandler* handler : handlers_) {
        if (handler != this)
            handler->looper_.store(nullptr, std::memory_order_release);
    }
    handlers_.clear();
    core_->looper.store(nullptr);
    looper_.store(nullptr, std::memory_order_release);
}

thread_id BLooper::Run() {
    if (core_->thread.load() != -1)
        return B_ALREADY_RUNNING;
    const thread_id thread =
        spawn_thread(LoopThread, Name()[0] != '\0' ? Name() : "looper", priority_, this);
    if (thread < 0)
        return thread;
    core_->thread.store(thread);
    resume_thread(thread);
    return thread;
}

int32 BLooper::LoopThread(void* data) {
    auto* self = static_cast<BLooper*>(data);
    std::shared_ptr<LooperCore> core = self->core_;
    self->RunLoop();
    // The loop has ended: delete the looper under its lock, so that a
    // thread blocked in Lock() or BMessenger::LockTarget() wakes to find it
    // dead instead of touching freed memory. Cannot fail: the core is
    // marked dead only by the destructor below.
    (void)core->Acquire(B_INFINITE_TIMEOUT);
    delete self;
    core->ReleaseAllHeldByCaller();
    return B_OK;
}

void BLooper::RunLoop() {
    for (;;) {
        core_->WaitForMessage(B_INFINITE_TIMEOUT);
        const Next next = DispatchNext();
        if (next == Next::LoopEnds || (next == Next::QueueEmpty && core_->Quitting()))
            return;
    }
}

BLooper::Next BLooper::DispatchNext() {
    QueuedMessage item;
    if (!core_->Pop(&item))
        return Next::QueueEmpty;
    // A Quit() from another thread ends the loop when its marker comes,
    // after the messages posted before it.
    if (item.handlerId == kQuitMarker) {
        loopEnded_ = true;
        return Next::LoopEnds;
    }
    if (core_->Acquire(B_INFINITE_TIMEOUT) != B_OK)
        return Next::LoopEnds;
    DispatchOne(item.message.release(), item.handlerId);
    core_->Release();
    return loopEnded_ ? Next::LoopEnds : Next::Dispatched;
}

bool BLooper::DispatchMessages(bigtime_t timeout) {
    const thread_id me = find_thread(nullptr);
    thread_id expected = -1;
    core_->thread.compare_exchange_strong(expected, me);
    assert(core_->thread.load() == me && "a looper is driven by one thread");
    if (loopEnded_)
        return false;
    if (!core_->WaitForMessage(timeout))
        return true;
    for (int32 pending = core_->QueueLength(); pending > 0; --pending) {
        const Next next = DispatchNext();
        if (next == Next::QueueEmpty)
            break;
        if (next == Next::LoopEnds)
            return false;
    }
    return true;
}

void BLooper::DispatchOne(BMessage* message, int32 handlerId) {
    std::unique_ptr<BMessage> owned(message);
    BHandler* handler = ResolveHandler(handlerId);
    if (handler == nullptr)
        return; // its handler was removed after the post
    BMessage* previous = currentMessage_;
    currentMessage_ = message;
    // A quit request for the looper, or for whichever handler is preferred
    // (a window's focus view), asks the looper itself.
    if (message->what == B_QUIT_REQUESTED && (handlerId == 0 || handler == this)) {
        if (QuitRequested())
            Quit();
    } else {
        DispatchMessage(message, handler);
    }
    if (currentMessage_ == nullptr)
        (void)owned.release(); // detached by the hook
    currentMessage_ = previous;
}

BHandler* BLooper::ResolveHandler(int32 handlerId) const {
    if (handlerId == 0)
        return preferredHandler_ != nullptr ? preferredHandler_ : const_cast<BLooper*>(this);
    for (BHandler* handler : handlers_) {
        if (handler->handlerId_ == handlerId)
            return handler;
    }
    return nullptr;
}

void BLooper::Quit() {
    if (core_->thread.load() == -1) {
        // Never ran: nothing else can be dispatching, delete at once.
        core_->ReleaseAllHeldByCaller();
        delete this;
        return;
    }
    EndLoop();
}

void BLooper::EndLoop() {
    if (IsLooperThread()) {
        loopEnded_ = true;
        core_->SetQuitting();
        return;
    }
    // The loop may delete this looper as soon as the quit is queued; keep the
    // core alive until PostQuit has finished with it.
    const std::shared_ptr<LooperCore> core = core_;
    core->ReleaseAllHeldByCaller();
    core->PostQuit();
}

bool BLooper::QuitRequested() {
    return true;
}

status_t BLooper::PostMessage(uint32 command) {
    BMessage message(command);
    return PostToHandler(&message, 0);
}

status_t BLooper::PostMessage(BMessage* message) {
    return PostToHandler(message, 0);
}

status_t BLooper::PostMessage(uint32 command, BHandler* handler, BHandler* replyTo) {
    BMessage message(command);
    return PostMessage(&message, handler, replyTo);
}

status_t BLooper::PostMessage(BMessage* message, BHandler* handler, BHandler* /*replyTo*/) {
    if (handler == nullptr)
        return PostToHandler(message, 0);
    if (handler->Looper() != this)
        return B_MISMATCHED_VALUES;
    return PostToHandler(message, handler->handlerId_);
}

status_t BLooper::PostToHandler(BMessage* message, int32 handlerId) {
    if (message == nullptr)
        return B_BAD_VALUE;
    // The looper may handle the message and delete itself before Post
    // returns (a quit request), so the core is held by a copy.
    std::shared_ptr<LooperCore> core = core_;
    return core->Post(std::make_unique<BMessage>(*message), handlerId);
}

void BLooper::DispatchMessage(BMessage* message, BHandler* handler) {
    if (handler != nullptr)
        handler->MessageReceived(message);
}

void BLooper::MessageReceived(BMessage* message) {
    BHandler::MessageReceived(message);
}

BMessage* BLooper::CurrentMessage() const {
    return currentMessage_;
}

BMessage* BLooper::DetachCurrentMessage() {
    BMessage* message = currentMessage_;
    currentMessage_ = nullptr;
    return message;
}

void BLooper::AddHandler(BHandler* handler) {
    if (handler == nullptr || handler->Looper() != nullptr)
        return;
    handlers_.push_back(handler);
    handler->looper_.store(this, std::memory_order_release);
}

bool BLooper::RemoveHandler(BHandler* handler) {
    if (handler == nullptr || handler == this || handler->Looper() != this)
        return false;
    handlers_.erase(std::remove(handlers_.begin(), handlers_.end(), handler), handlers_.end());
    handler->looper_.store(nullptr, std::memory_order_release);
    if (preferredHandler_ == handler)
        preferredHandler_ = nullptr;
    return true;
}

int32 BLooper::CountHandlers() const {
    return static_cast<int32>(handlers_.size());
}

BHandler* BLooper::HandlerAt(int32 index) const {
    if (index < 0 || index >= CountHandlers())
        return nullptr;
    return handlers_[static_cast<size_t>(index)];
}

int32 BLooper::IndexOf(BHandler* handler) const {
    const auto found = std::find(handlers_.begin(), handlers_.end(), handler);
    return found == handlers_.end() ? -1 : static_cast<int32>(found - handlers_.begin());
}

BHandler* BLooper::PreferredHandler() const {
    return preferredHandler_;
}

void BLooper::SetPreferredHandler(BHandler* handler) {
    if (handler == nullptr || handler->Looper() == this)
        preferredHandler_ = handler;
}

bool BLooper::Lock() {
    return core_->Acquire(B_INFINITE_TIMEOUT) == B_OK;
}

void BLooper::Unlock() {
    core_->Release();
}

status_t BLooper::LockWithTimeout(bigtime_t timeout) {
    return core_->Acquire(timeout);
}

bool BLooper::IsLocked() const {
    return core_->HeldByCaller();
}

thread_id BLooper::LockingThread() const {
    return core_->Owner();
}

int32 BLooper::CountLocks() const {
    return core_->Count();
}

thread_id BLooper::Thread() const {
    return core_->thread.load();
}

bool BLooper::IsLooperThread() const {
    return core_->thread.load() == find_thread(nullptr);
}

void BLooper::AssertLooperThread() const {
    if (!IsLooperThread()) {
        std::fprintf(stderr, "looper \"%s\": called on thread %d, not on its thread %d\n", Name(),
                     static_cast<int>(find_thread(nullptr)), static_cast<int>(Thread()));
        assert(!"looper-only code called on another thread");
    }
}

bool BLooper::IsQuitting() const {
    return core_->Quitting();
}

int32 BLooper::CountQueuedMessages() const {
    return core_->QueueLength();
}

void BLooper::SetPostObserver(std::function<void()> observer) {
    core_->SetObserver(std::move(observer));
}

BLooper* BLooper::LooperForThread(thread_id thread) {
    return looper_registry::FindByThread(thread);
}
