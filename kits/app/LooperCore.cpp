#include "kits/app/LooperCore.h"

#include <algorithm>
#include <chrono>
#include <map>

#include "kits/app/Message.h"

namespace {

std::atomic<int32> nextLooperId{1};

struct Registry {
    std::mutex mutex;
    std::map<int32, std::shared_ptr<LooperCore>> loopers;
};

Registry& TheRegistry() {
    static Registry* registry = new Registry; // never destroyed: loopers may outlive main
    return *registry;
}

} // namespace

LooperCore::LooperCore() : id(nextLooperId.fetch_add(1)) {}

status_t LooperCore::Acquire(bigtime_t timeout) {
    const thread_id me = find_thread(nullptr);
    std::unique_lock lock(lockMutex_);
    if (owner_ == me) {
        ++count_;
        return B_OK;
    }
    auto available = [&] { return owner_ == -1 || dead_; };
    if (timeout == B_INFINITE_TIMEOUT) {
        lockFree_.wait(lock, available);
    } else if (!lockFree_.wait_for(lock, std::chrono::microseconds(std::max<bigtime_t>(timeout, 0)),
                                   available)) {
        return B_TIMED_OUT;
    }
    if (dead_)
        return B_BAD_VALUE;
    owner_ = me;
    count_ = 1;
    return B_OK;
}

void LooperCore::Release() {
    std::lock_guard lock(lockMutex_);
    if (owner_ != find_thread(nullptr) || count_ <= 0)
        return; // not ours: ignore, as an unbalanced Unlock should not break the holder
    if (--count_ == 0) {
        owner_ = -1;
        lockFree_.notify_all();
    }
}

void LooperCore::ReleaseAllHeldByCaller() {
    std::lock_guard lock(lockMutex_);
    if (owner_ != find_thread(nullptr))
        return;
    owner_ = -1;
    count_ = 0;
    lockFree_.notify_all();
}

bool LooperCore::HeldByCaller() const {
    std::lock_guard lock(lockMutex_);
    return owner_ == find_thread(nullptr);
}

thread_id LooperCore::Owner() const {
    std::lock_guard lock(lockMutex_);
    return owner_;
}

int32 LooperCore::Count() const {
    std::lock_guard lock(lockMutex_);
    return count_;
}

void LooperCore::MarkDead() {
    std::lock_guard lock(lockMutex_);
    dead_ = true;
    lockFree_.notify_all();
}

status_t LooperCore::Post(std::unique_ptr<BMessage> message, int32 handlerId) {
    {
        std::lock_guard lock(queueMutex_);
        if (Quitting())
            return B_BAD_PORT_ID;
        queue_.push_back(QueuedMessage{std::move(message), handlerId});
        queueChanged_.notify_all();
    }
    NotifyObserver();
    return B_OK;
}

void LooperCore::PostQuit() {
    {
        std::lock_guard lock(queueMutex_);
        if (!quitting.exchange(true, std::memory_order_acq_rel))
            queue_.push_back(QueuedMessage{nullptr, kQuitMarker});
        queueChanged_.notify_all();
    }
    NotifyObserver();
}

void LooperCore::SetQuitting() {
    {
        std::lock_guard lock(queueMutex_);
        quitting.store(true, std::memory_order_release);
        queueChanged_.notify_all();
    }
    NotifyObserver();
}

bool LooperCore::WaitForMessage(bigtime_t timeout) {
    std::unique_lock lock(queueMutex_);
    auto ready = [&] { return !queue_.empty() || Quitting(); };
    if (timeout == B_INFINITE_TIMEOUT) {
        queueChanged_.wait(lock, ready);
        return true;
    }
    return queueChanged_.wait_for(lock, std::chrono::microseconds(std::max<bigtime_t>(timeout, 0)),
                                  ready);
}

bool LooperCore::Pop(QueuedMessage* item) {
    std::lock_guard lock(queueMutex_);
    if (queue_.empty())
        return false;
    *item = std::move(queue_.front());
    queue_.pop_front();
    return true;
}

int32 LooperCore::QueueLength() const {
    std::lock_guard lock(queueMutex_);
    return static_cast<int32>(queue_.size());
}

void LooperCore::DropQueue() {
    std::deque<QueuedMessage> dropped;
    {
        std::lock_guard lock(queueMutex_);
        dropped.swap(queue_);
    }
}

void LooperCore::SetObserver(std::function<void()> observer) {
    std::lock_guard lock(queueMutex_);
    observer_ = observer ? std::make_shared<std::function<void()>>(std::move(observer)) : nullptr;
}

void LooperCore::NotifyObserver() {
    std::shared_ptr<std::function<void()>> observer;
    {
        std::lock_guard lock(queueMutex_);
        observer = observer_;
    }
    if (observer)
        (*observer)();
}

namespace looper_registry {

void Add(const std::shared_ptr<LooperCore>& core) {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    registry.loopers[core->id] = core;
}

void Remove(int32 id) {
    std::shared_ptr<LooperCore> removed; // released outside the registry lock
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    const auto found = registry.loopers.find(id);
    if (found != registry.loopers.end()) {
        removed = found->second;
        registry.loopers.erase(found);
    }
}

std::shared_ptr<LooperCore> Find(int32 id) {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    const auto found = registry.loopers.find(id);
    return found == registry.loopers.end() ? nullptr : found->second;
}

BLooper* FindByThread(thread_id thread) {
    if (thread < 0)
        return nullptr;
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    for (const auto& [id, core] : registry.loopers) {
        if (core->thread.load() == thread)
            return core->looper.load();
    }
    return nullptr;
}

} // namespace looper_registry
