#include "transfer/BandwidthLimit.h"

#include <algorithm>
#include <cmath>

BandwidthLimit::BandwidthLimit(uint64 bytesPerSecond, Clock::time_point start)
    : rate(bytesPerSecond), filled(start) {}

void BandwidthLimit::SetRate(uint64 bytesPerSecond, Clock::time_point now) {
    {
        std::lock_guard<std::mutex> hold(lock);
        Refill(now);
        // From no limit to one, the bucket starts empty, as a new one does.
        if (rate == 0)
            tokens = 0;
        rate = bytesPerSecond;
        tokens = std::min(tokens, Burst());
    }
    changed.notify_all();
}

uint64 BandwidthLimit::Rate() const {
    std::lock_guard<std::mutex> hold(lock);
    return rate;
}

double BandwidthLimit::Burst() const {
    return std::max(static_cast<double>(rate) * kBurstSeconds, static_cast<double>(kMinBurst));
}

void BandwidthLimit::Refill(Clock::time_point now) {
    if (rate > 0 && now > filled) {
        const double seconds = std::chrono::duration<double>(now - filled).count();
        tokens = std::min(Burst(), tokens + seconds * static_cast<double>(rate));
    }
    filled = now;
}

size_t BandwidthLimit::TakeLocked(size_t wanted, Clock::time_point now, Clock::duration* wait) {
    if (rate == 0) {
        moved += wanted;
        return wanted;
    }
    Refill(now);
    // Half a bucket, or what is wanted when that is less: large enough that
    // a fast limit is not spent in small pieces, small enough that a waiter
    // that wakes late finds the bucket not yet full and loses nothing.
    const double least = std::min(static_cast<double>(wanted), Burst() / 2);
    if (tokens >= least) {
        const size_t granted =
            static_cast<size_t>(std::min(static_cast<double>(wanted), std::floor(tokens)));
        tokens -= static_cast<double>(granted);
        moved += granted;
        return granted;
    }
    const double seconds = (least - tokens) / static_cast<double>(rate);
    *wait = std::max(Clock::duration(1), std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(seconds)));
    return 0;
}

size_t BandwidthLimit::TakeAt(size_t wanted, Clock::time_point now, Clock::duration* wait) {
    std::lock_guard<std::mutex> hold(lock);
    return wanted == 0 ? 0 : TakeLocked(wanted, now, wait);
}

size_t BandwidthLimit::Take(size_t wanted, const std::atomic<bool>* stop) {
    if (wanted == 0)
        return 0;
    std::unique_lock<std::mutex> hold(lock);
    while (true) {
        if (stop != nullptr && stop->load())
            return 0;
        const Clock::time_point now = Clock::now();
        Clock::duration wait{};
        if (const size_t granted = TakeLocked(wanted, now, &wait))
            return granted;
        changed.wait_until(hold, now + wait);
    }
}

void BandwidthLimit::Return(size_t unused) {
    if (unused == 0)
        return;
    {
        std::lock_guard<std::mutex> hold(lock);
        moved -= std::min<uint64>(moved, unused);
        if (rate == 0)
            return;
        tokens = std::min(Burst(), tokens + static_cast<double>(unused));
    }
    changed.notify_all();
}

uint64 BandwidthLimit::Moved() const {
    std::lock_guard<std::mutex> hold(lock);
    return moved;
}

void BandwidthLimit::Wake() {
    { std::lock_guard<std::mutex> hold(lock); }
    changed.notify_all();
}
