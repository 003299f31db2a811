#pragma once

#include <atomic>
#include <memory>
#include <type_traits>
#include <utility>

#include "kits/kernel/OS.h"

// What a thread runs: any callable taking nothing, move-only ones included
// (a body may own what it works on, a std::unique_ptr among them).
class ThreadBody {
public:
    ThreadBody() = default;
    template <typename Callable,
              typename = std::enable_if_t<!std::is_same_v<std::decay_t<Callable>, ThreadBody>>>
    ThreadBody(Callable&& callable) // NOLINT(google-explicit-constructor): a body is its callable
        : held(std::make_unique<Held<std::decay_t<Callable>>>(std::forward<Callable>(callable))) {}

    explicit operator bool() const { return held != nullptr; }
    void operator()() { held->Run(); }

private:
    struct Callable {
        virtual ~Callable() = default;
        virtual void Run() = 0;
    };
    template <typename Function> struct Held final : Callable {
        explicit Held(Function&& function) : function(std::move(function)) {}
        explicit Held(const Function& function) : function(function) {}
        void Run() override { function(); }
        Function function;
    };
    std::unique_ptr<Callable> held;
};

// One kernel thread that runs a callable, owned by the object that started
// it: the owner joins it (at the latest in the destructor), so nothing the
// callable uses may go before the thread has ended. No argument crosses the
// start as a void*: the callable carries what it needs.
class Thread {
public:
    Thread() = default;
    // Joins a thread that is still joinable.
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts body on a new thread named name (shown by debuggers). The id
    // is stored before the thread runs, so body may ask IsCurrent(). A
    // thread started before is joined first. False when no thread could be
    // made; the object then holds none and body is dropped unrun.
    [[nodiscard]] bool Start(const char* name, ThreadBody body, int32 priority = B_LOW_PRIORITY);
    // Waits until the thread has ended; at once when none runs. Called on
    // the thread itself it returns at once and the thread stays this
    // object's.
    void Join();

    // True from a successful Start until Join. Any thread.
    bool Joinable() const { return id.load() > 0; }
    // The thread's id; 0 when none was started or it was joined. Any thread.
    thread_id Id() const { return id.load(); }
    // True when called on this thread. Any thread.
    bool IsCurrent() const {
        const thread_id running = id.load();
        return running > 0 && running == find_thread(nullptr);
    }

    // Starts body on a thread that nobody joins, for work that may block
    // beyond any owner's life (a system name look-up, which cannot be told
    // to stop): body must own everything it touches. False when no thread
    // could be made.
    [[nodiscard]] static bool StartDetached(const char* name, ThreadBody body);

private:
    std::atomic<thread_id> id{0};
};
