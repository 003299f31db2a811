#pragma once

#include <list>
#include <mutex>

#include "kits/kernel/Thread.h"

// A group of worker threads of one kind (downloads, pushes) owned by the
// object that starts them: a worker that has ended is joined at the next
// Start, so ended threads do not pile up, and JoinAll waits for every
// worker. Once stopped the group starts none. Any thread may call it; a
// worker may not call JoinAll on its own group.
class WorkerThreads {
public:
    WorkerThreads() = default;
    // Stops the group and joins every worker.
    ~WorkerThreads();
    WorkerThreads(const WorkerThreads&) = delete;
    WorkerThreads& operator=(const WorkerThreads&) = delete;

    // Joins the workers that have ended, then starts body on a new thread
    // named name. False when the group is stopped or no thread could be
    // made; body has then not run and never will.
    [[nodiscard]] bool Start(const char* name, ThreadBody body);
    // Starts no worker from now on.
    void Stop();
    // Waits for every worker started so far, running or ended.
    void JoinAll();
    // Workers whose body has not returned yet.
    int Running();

private:
    struct Worker {
        Thread thread;
        bool ended = false;
    };

    // Takes the ended workers out of the list; the caller joins them
    // without the lock.
    std::list<Worker> TakeEnded();

    std::mutex lock;
    std::list<Worker> workers;
    bool stopped = false;
};
