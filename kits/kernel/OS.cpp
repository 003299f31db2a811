// Kernel threads on POSIX threads.
//
// Every spawned thread has a record in a registry. The system thread first
// waits on its record until it is resumed (or killed). When the function
// returns, the record is dropped unless a waiter is inside wait_for_thread;
// the last waiter then drops it. The exit values of the most recent threads
// that ended unwaited are kept a while, so a wait that comes just after the
// end still gets it; memory stays bounded whether or not anyone waits.
//
// The system thread stays joinable until somebody waits for it: a wait
// returns only once the thread has really gone, after the destructors of its
// thread-local data (a library's, such as Qt's, among them) have run, so a
// waiter may then tear down what those destructors use. A thread nobody
// waits for is detached when its exit value is dropped from the kept ones,
// or joined when the program exits, so that none is left unjoined.
// Lock order: the registry mutex before a record's mutex.

#include "kits/kernel/OS.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <pthread.h>
#include <sys/resource.h>

namespace {

struct ThreadRecord {
    enum class State { Suspended, Running, Finished };

    thread_id id = 0;
    thread_func func = nullptr;
    void* data = nullptr;
    int32 priority = B_NORMAL_PRIORITY;

    std::mutex mutex;
    std::condition_variable changed;
    std::string name;
    State state = State::Suspended;
    bool killed = false;
    status_t exitValue = B_OK;
    int waiters = 0;
    pthread_t handle{};
    // Set by the one waiter that joins the system thread.
    bool joinClaimed = false;

    // Lets a suspended thread go on (to run, or to end when killed). Call
    // with mutex held.
    void StartIfSuspended() {
        if (state == State::Suspended) {
            state = State::Running;
            changed.notify_all();
        }
    }
};

struct Registry {
    static constexpr size_t kKeptExitValues = 256;

    std::mutex mutex;
    std::map<thread_id, std::shared_ptr<ThreadRecord>> threads;
    // Threads that ended with nobody waiting, oldest first, with their
    // system threads, still to be joined or detached.
    struct Ended {
        thread_id id;
        status_t exitValue;
        pthread_t handle;
    };
    std::deque<Ended> ended;
    // Set once the program exits: a thread that ends from then on with
    // nobody waiting detaches itself.
    bool exiting = false;
};

// At exit: joins the threads that ended with nobody waiting for them; their
// functions have returned, so each join only waits for the rest of its end.
void JoinEndedAtExit();

Registry& TheRegistry() {
    static Registry* registry = [] {
        std::atexit(JoinEndedAtExit);
        return new Registry; // never destroyed: threads may outlive main
    }();
    return *registry;
}

void JoinEndedAtExit() {
    std::deque<Registry::Ended> ended;
    {
        Registry& registry = TheRegistry();
        std::lock_guard lock(registry.mutex);
        registry.exiting = true;
        ended.swap(registry.ended);
    }
    for (const Registry::Ended& end : ended)
        pthread_join(end.handle, nullptr);
}

std::atomic<thread_id> nextThreadId{1};
thread_local thread_id currentThreadId = 0;

// The system allows 15 bytes and the terminator.
void SetSystemName(const std::string& name) {
    char shortName[16];
    std::strncpy(shortName, name.c_str(), sizeof shortName - 1);
    shortName[sizeof shortName - 1] = '\0';
    pthread_setname_np(pthread_self(), shortName);
}

void* ThreadStart(void* argument) {
    std::shared_ptr<ThreadRecord> record(
        std::move(*static_cast<std::shared_ptr<ThreadRecord>*>(argument)));
    delete static_cast<std::shared_ptr<ThreadRecord>*>(argument);
    currentThreadId = record->id;

    bool run = false;
    {
        std::unique_lock lock(record->mutex);
        SetSystemName(record->name);
        record->changed.wait(lock, [&] { return record->state != ThreadRecord::State::Suspended; });
        run = !record->killed;
    }
    const status_t result = run ? record->func(record->data) : B_INTERRUPTED;

    Registry& registry = TheRegistry();
    std::lock_guard registryLock(registry.mutex);
    std::lock_guard lock(record->mutex);
    record->state = ThreadRecord::State::Finished;
    record->exitValue = result;
    record->changed.notify_all();
    if (record->waiters == 0 && registry.exiting) {
        registry.threads.erase(record->id);
        pthread_detach(record->handle);
    } else if (record->waiters == 0) {
        registry.threads.erase(record->id);
        registry.ended.push_back({record->id, result, record->handle});
        if (registry.ended.size() > Registry::kKeptExitValues) {
            pthread_detach(registry.ended.front().handle);
            registry.ended.pop_front();
        }
    }
    return nullptr;
}

std::shared_ptr<ThreadRecord> FindRecord(thread_id thread) {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    const auto found = registry.threads.find(thread);
    return found == registry.threads.end() ? nullptr : found->second;
}

} // namespace

thread_id spawn_thread(thread_func func, const char* name, int32 priority, void* data) {
    if (func == nullptr)
        return B_BAD_VALUE;
    auto record = std::make_shared<ThreadRecord>();
    record->id = nextThreadId.fetch_add(1);
    record->func = func;
    record->data = data;
    record->priority = priority;
    record->name = name != nullptr ? name : "unnamed thread";

    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    auto* argument = new std::shared_ptr<ThreadRecord>(record);
    // The record's mutex keeps the new thread from reading the handle before
    // it is stored.
    std::lock_guard recordLock(record->mutex);
    if (pthread_create(&record->handle, nullptr, ThreadStart, argument) != 0) {
        delete argument;
        return B_NO_MORE_THREADS;
    }
    registry.threads.emplace(record->id, record);
    return record->id;
}

status_t resume_thread(thread_id thread) {
    std::shared_ptr<ThreadRecord> record = FindRecord(thread);
    if (record == nullptr)
        return B_BAD_THREAD_ID;
    std::lock_guard lock(record->mutex);
    if (record->state != ThreadRecord::State::Suspended)
        return B_BAD_THREAD_STATE;
    record->state = ThreadRecord::State::Running;
    record->changed.notify_all();
    return B_OK;
}

status_t kill_thread(thread_id thread) {
    std::shared_ptr<ThreadRecord> record = FindRecord(thread);
    if (record == nullptr)
        return B_BAD_THREAD_ID;
    std::lock_guard lock(record->mutex);
    record->killed = true;
    record->StartIfSuspended();
    return B_OK;
}

bool kill_requested(thread_id thread) {
    std::shared_ptr<ThreadRecord> record = FindRecord(thread);
    if (record == nullptr)
        return false;
    std::lock_guard lock(record->mutex);
    return record->killed;
}

status_t wait_for_thread(thread_id thread, status_t* exitValue) {
    if (thread == find_thread(nullptr))
        return B_NOT_ALLOWED;
    Registry& registry = TheRegistry();
    std::shared_ptr<ThreadRecord> record;
    std::optional<pthread_t> endedHandle;
    {
        std::lock_guard registryLock(registry.mutex);
        const auto found = registry.threads.find(thread);
        if (found == registry.threads.end()) {
            const auto ended = std::find_if(registry.ended.begin(), registry.ended.end(),
                                            [thread](const auto& end) { return end.id == thread; });
            if (ended == registry.ended.end())
                return B_BAD_THREAD_ID;
            if (exitValue != nullptr)
                *exitValue = ended->exitValue;
            endedHandle = ended->handle;
            registry.ended.erase(ended);
        } else {
            record = found->second;
            std::lock_guard lock(record->mutex);
            ++record->waiters;
            record->StartIfSuspended();
        }
    }
    if (endedHandle) {
        // Its function has returned: the join waits for the rest of its end.
        pthread_join(*endedHandle, nullptr);
        return B_OK;
    }
    status_t result;
    bool join = false;
    {
        std::unique_lock lock(record->mutex);
        record->changed.wait(lock, [&] { return record->state == ThreadRecord::State::Finished; });
        result = record->exitValue;
        join = !record->joinClaimed;
        record->joinClaimed = true;
    }
    if (join)
        pthread_join(record->handle, nullptr);
    {
        std::lock_guard registryLock(registry.mutex);
        std::lock_guard lock(record->mutex);
        if (--record->waiters == 0) {
            const auto found = registry.threads.find(thread);
            if (found != registry.threads.end() && found->second == record)
                registry.threads.erase(found);
        }
    }
    if (exitValue != nullptr)
        *exitValue = result;
    return B_OK;
}

thread_id find_thread(const char* name) {
    if (name == nullptr) {
        if (currentThreadId == 0)
            currentThreadId = nextThreadId.fetch_add(1);
        return currentThreadId;
    }
    Registry& registry = TheRegistry();
    std::lock_guard registryLock(registry.mutex);
    for (const auto& [id, record] : registry.threads) {
        std::lock_guard lock(record->mutex);
        if (record->state != ThreadRecord::State::Finished && record->name == name)
            return id;
    }
    return B_NAME_NOT_FOUND;
}

status_t rename_thread(thread_id thread, const char* newName) {
    if (newName == nullptr)
        return B_BAD_VALUE;
    std::shared_ptr<ThreadRecord> record = FindRecord(thread);
    if (record == nullptr)
        return B_BAD_THREAD_ID;
    std::lock_guard lock(record->mutex);
    record->name = newName;
    // Only the thread itself may safely rename its system thread.
    if (thread == currentThreadId)
        SetSystemName(record->name);
    return B_OK;
}

status_t snooze(bigtime_t microseconds) {
    if (microseconds > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
    return B_OK;
}

bigtime_t system_time() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int32 descriptor_limit() {
    rlimit limit{};
    // The traditional limit, should the system not say.
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 1024;
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > static_cast<rlim_t>(INT32_MAX))
        return INT32_MAX;
    return static_cast<int32>(limit.rlim_cur);
}
