#include "kits/kernel/Thread.h"

#include <memory>
#include <utility>

namespace {

// The body as the kernel thread receives it: spawn_thread hands one pointer
// across, and the thread takes it over.
int32 RunBody(void* data) {
    const std::unique_ptr<ThreadBody> body(static_cast<ThreadBody*>(data));
    (*body)();
    return B_OK;
}

// Spawns and resumes a thread running body; its id, or a negative status.
thread_id Spawn(const char* name, ThreadBody body, int32 priority) {
    auto handed = std::make_unique<ThreadBody>(std::move(body));
    const thread_id thread = spawn_thread(RunBody, name, priority, handed.get());
    if (thread >= 0)
        (void)handed.release(); // the thread owns it from here on
    return thread;
}

} // namespace

Thread::~Thread() {
    Join();
}

bool Thread::Start(const char* name, ThreadBody body, int32 priority) {
    Join();
    if (!body)
        return false;
    const thread_id thread = Spawn(name, std::move(body), priority);
    if (thread < 0)
        return false;
    id.store(thread);
    (void)resume_thread(thread);
    return true;
}

void Thread::Join() {
    thread_id thread = id.load();
    // A thread cannot wait for itself: it runs on, and stays this object's
    // until its owner has waited for it.
    if (thread <= 0 || thread == find_thread(nullptr))
        return;
    // The id stays until the thread has ended: the thread may still ask
    // IsCurrent() meanwhile.
    status_t ignored = B_OK;
    (void)wait_for_thread(thread, &ignored);
    (void)id.compare_exchange_strong(thread, 0);
}

bool Thread::StartDetached(const char* name, ThreadBody body) {
    if (!body)
        return false;
    const thread_id thread = Spawn(name, std::move(body), B_LOW_PRIORITY);
    if (thread < 0)
        return false;
    (void)resume_thread(thread);
    return true;
}
