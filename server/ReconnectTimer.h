#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "kits/kernel/Thread.h"

// Counts down to the next reconnect after a dropped connection, on a thread
// of its own ("Reconnect Timer"): the waits grow as ReconnectDelay says
// (5 s, 10 s, 30 s, 60 s, then every 5 minutes) until Cancel. Every second
// of the wait it tells how much is left, and at the end it asks for a try.
class ReconnectTimer {
public:
    // Both run on the timer's thread, without any lock of the timer held;
    // they may call Schedule and Cancel but must not destroy the timer.
    using Tick = std::function<void(std::chrono::seconds left)>;
    using Fire = std::function<void(unsigned attempt)>;

    // secondLength is how long one second of the countdown lasts: a second,
    // unless a test makes the waits short.
    ReconnectTimer(Tick tick, Fire fire,
                   std::chrono::milliseconds secondLength = std::chrono::seconds(1));
    // Ends the countdown and joins the thread.
    ~ReconnectTimer();
    ReconnectTimer(const ReconnectTimer&) = delete;
    ReconnectTimer& operator=(const ReconnectTimer&) = delete;

    // Any thread: waits for the try after the last one (the first after a
    // Cancel); a countdown under way starts again with the longer wait.
    void Schedule();
    // Any thread: ends a countdown under way; the next Schedule starts from
    // the first wait again. The user's Connect or Disconnect, and a login.
    void Cancel();
    // Any thread: how long a second of later countdowns lasts.
    void SetSecondLength(std::chrono::milliseconds length);
    // Any thread.
    bool Waiting() const;
    // Any thread: the try the countdown under way (or the last one) leads to.
    unsigned Attempt() const;

private:
    // Runs on "Reconnect Timer".
    void Run();

    const Tick tick;
    const Fire fire;
    std::chrono::milliseconds secondLength;
    mutable std::mutex lock;
    std::condition_variable changed;
    bool stopping = false;
    bool waiting = false;
    unsigned attempt = 0;
    // Bumped by every Schedule and Cancel, so that a countdown whose wait
    // was replaced stops.
    unsigned long long generation = 0;
    std::chrono::seconds left{0};
    Thread thread; // last: joined before the rest goes
};
