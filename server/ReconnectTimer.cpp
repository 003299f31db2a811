#include "server/ReconnectTimer.h"

#include <utility>

#include "server/ConnectionStatus.h"

ReconnectTimer::ReconnectTimer(Tick tickHook, Fire fireHook, std::chrono::milliseconds second)
    : tick(std::move(tickHook)), fire(std::move(fireHook)), secondLength(second) {
    (void)thread.Start("Reconnect Timer", [this] { Run(); });
}

ReconnectTimer::~ReconnectTimer() {
    {
        std::lock_guard<std::mutex> hold(lock);
        stopping = true;
        generation++;
    }
    changed.notify_all();
    thread.Join();
}

void ReconnectTimer::Schedule() {
    {
        std::lock_guard<std::mutex> hold(lock);
        attempt++;
        left = ReconnectDelay(attempt);
        waiting = true;
        generation++;
    }
    changed.notify_all();
}

void ReconnectTimer::Cancel() {
    {
        std::lock_guard<std::mutex> hold(lock);
        waiting = false;
        attempt = 0;
        generation++;
    }
    changed.notify_all();
}

void ReconnectTimer::SetSecondLength(std::chrono::milliseconds length) {
    std::lock_guard<std::mutex> hold(lock);
    secondLength = length;
}

bool ReconnectTimer::Waiting() const {
    std::lock_guard<std::mutex> hold(lock);
    return waiting;
}

unsigned ReconnectTimer::Attempt() const {
    std::lock_guard<std::mutex> hold(lock);
    return attempt;
}

void ReconnectTimer::Run() {
    std::unique_lock<std::mutex> hold(lock);
    while (!stopping) {
        if (!waiting) {
            changed.wait(hold);
            continue;
        }
        const unsigned long long counting = generation;
        const std::chrono::seconds shown = left;
        const unsigned trying = attempt;
        hold.unlock();
        if (tick)
            tick(shown);
        hold.lock();
        if (generation != counting || !waiting || stopping)
            continue;
        if (shown.count() <= 0) {
            waiting = false;
            hold.unlock();
            if (fire)
                fire(trying);
            hold.lock();
            continue;
        }
        const bool replaced = changed.wait_for(hold, secondLength,
                                               [&] { return stopping || generation != counting; });
        if (!replaced)
            left = shown - std::chrono::seconds(1);
    }
}
