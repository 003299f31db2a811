#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

#include "kits/support/SupportDefs.h"

// A limit on the bytes per second that every transfer of one direction moves
// together: a token bucket that the transfers share. Each takes what it may
// move before it receives or sends, and gives back what it did not use. A new
// rate holds from the moment it is set, for the transfers that wait as well.
// Any thread.
class BandwidthLimit {
public:
    // The bucket holds at most this much of a second's bytes, so that an
    // idle spell lets no more than a short burst through.
    static constexpr double kBurstSeconds = 0.05;
    // Nor less than this many bytes, so that the smallest limits still move
    // whole blocks.
    static constexpr size_t kMinBurst = 1024;

    using Clock = std::chrono::steady_clock;

    // bytesPerSecond 0: no limit. The bucket starts empty at start.
    explicit BandwidthLimit(uint64 bytesPerSecond = 0, Clock::time_point start = Clock::now());

    void SetRate(uint64 bytesPerSecond, Clock::time_point now = Clock::now());
    uint64 Rate() const;

    // What Take does at the moment now, without waiting: how many of wanted
    // bytes may move, or 0 with wait set to how long until some may.
    size_t TakeAt(size_t wanted, Clock::time_point now, Clock::duration* wait);

    // Waits until some bytes may move and returns how many: at most wanted,
    // at least half a bucket or wanted when that is less. Returns 0 at once when stop is set, or as
    // soon as it is set and Wake is called.
    size_t Take(size_t wanted, const std::atomic<bool>* stop = nullptr);
    // Gives back bytes taken and not moved.
    void Return(size_t unused);
    // Makes every waiting Take look at its stop flag again.
    void Wake();
    // Bytes taken and not given back since the limit was made, with a
    // limit or without.
    uint64 Moved() const;

private:
    // The caller holds lock.
    void Refill(Clock::time_point now);
    double Burst() const;
    size_t TakeLocked(size_t wanted, Clock::time_point now, Clock::duration* wait);

    mutable std::mutex lock;
    std::condition_variable changed;
    uint64 rate;
    double tokens = 0;
    uint64 moved = 0;
    Clock::time_point filled;
};
