#include "kits/kernel/WorkerThreads.h"

#include <utility>

WorkerThreads::~WorkerThreads() {
    Stop();
    JoinAll();
}

std::list<WorkerThreads::Worker> WorkerThreads::TakeEnded() {
    std::list<Worker> ended;
    std::lock_guard<std::mutex> hold(lock);
    for (auto it = workers.begin(); it != workers.end();) {
        const auto next = std::next(it);
        if (it->ended)
            ended.splice(ended.end(), workers, it);
        it = next;
    }
    return ended;
}

bool WorkerThreads::Start(const char* name, ThreadBody body) {
    // Their bodies have returned: each join waits only for the thread's end.
    TakeEnded().clear();
    std::lock_guard<std::mutex> hold(lock);
    if (stopped)
        return false;
    workers.emplace_back();
    Worker& worker = workers.back();
    // The worker marks itself ended under the lock, after its body; the
    // list node stays where it is until it is taken out, so the reference
    // holds.
    const bool started =
        worker.thread.Start(name, [this, &worker, run = std::move(body)]() mutable {
            run();
            std::lock_guard<std::mutex> ending(lock);
            worker.ended = true;
        });
    if (!started)
        workers.pop_back();
    return started;
}

void WorkerThreads::Stop() {
    std::lock_guard<std::mutex> hold(lock);
    stopped = true;
}

void WorkerThreads::JoinAll() {
    std::list<Worker> all;
    {
        std::lock_guard<std::mutex> hold(lock);
        all.swap(workers);
    }
    // Destroying each worker joins its thread.
    all.clear();
}

int WorkerThreads::Running() {
    std::lock_guard<std::mutex> hold(lock);
    int running = 0;
    for (const Worker& worker : workers)
        running += worker.ended ? 0 : 1;
    return running;
}
