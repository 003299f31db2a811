#include "server/ReconnectTimer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <vector>

#include "testing/TestSupport.h"

namespace {

using namespace std::chrono_literals;
using testing_support::WaitFor;

// What a timer told: each countdown's first second shown, every tick, and
// the tries it asked for.
struct Record {
    std::mutex lock;
    std::vector<long long> ticks;
    std::vector<unsigned> fired;

    // What the timer's two callbacks do here; they run on the timer's thread.
    void Tick(std::chrono::seconds left) {
        std::lock_guard<std::mutex> hold(lock);
        ticks.push_back(left.count());
    }
    void Fire(unsigned attempt) {
        std::lock_guard<std::mutex> hold(lock);
        fired.push_back(attempt);
    }

    std::vector<long long> Ticks() {
        std::lock_guard<std::mutex> hold(lock);
        return ticks;
    }
    std::vector<unsigned> Fired() {
        std::lock_guard<std::mutex> hold(lock);
        return fired;
    }
    // The first value of each countdown: where a tick rises.
    std::vector<long long> Starts() {
        std::lock_guard<std::mutex> hold(lock);
        std::vector<long long> starts;
        for (size_t i = 0; i < ticks.size(); i++) {
            if (i == 0 || ticks[i] > ticks[i - 1])
                starts.push_back(ticks[i]);
        }
        return starts;
    }
};

// Each try fails and asks for the next, as a server that is still down
// does: the waits grow to five minutes and stay there. A second of the
// countdown lasts a tenth of a millisecond here.
TEST(ReconnectTimer, EveryFailedTryWaitsLongerUpToFiveMinutes) {
    Record record;
    ReconnectTimer* self = nullptr;
    ReconnectTimer timer([&](std::chrono::seconds left) { record.Tick(left); },
                         [&](unsigned attempt) {
                             record.Fire(attempt);
                             if (attempt < 6)
                                 self->Schedule();
                         },
                         std::chrono::milliseconds(0));
    self = &timer;
    timer.Schedule();
    ASSERT_TRUE(WaitFor([&] { return record.Fired().size() == 6; }));
    EXPECT_EQ(record.Fired(), (std::vector<unsigned>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(record.Starts(), (std::vector<long long>{5, 10, 30, 60, 300, 300}));
    // Every second of every wait was shown, down to 0:00.
    const std::vector<long long> ticks = record.Ticks();
    EXPECT_EQ(ticks.size(), size_t(6 + 5 + 10 + 30 + 60 + 300 + 300));
    EXPECT_EQ(ticks.back(), 0);
    EXPECT_FALSE(timer.Waiting());
}

// The user's Connect or Disconnect ends the countdown: no try follows, and
// the next drop starts again at 5 seconds.
TEST(ReconnectTimer, CancelEndsTheWaitAndTheNextDropStartsAgainAtFiveSeconds) {
    Record record;
    // Seconds that last a minute: the countdown stays at its first second
    // until the test moves on.
    ReconnectTimer timer([&](std::chrono::seconds left) { record.Tick(left); },
                         [&](unsigned attempt) { record.Fire(attempt); }, std::chrono::minutes(1));
    timer.Schedule();
    timer.Schedule(); // a second drop while waiting: the longer wait
    ASSERT_TRUE(WaitFor([&] { return !record.Ticks().empty() && record.Ticks().back() == 10; }));
    EXPECT_TRUE(timer.Waiting());
    EXPECT_EQ(timer.Attempt(), 2u);
    timer.Cancel();
    EXPECT_FALSE(timer.Waiting());
    EXPECT_EQ(timer.Attempt(), 0u);
    timer.Schedule();
    ASSERT_TRUE(WaitFor([&] { return record.Ticks().back() == 5; }));
    EXPECT_EQ(timer.Attempt(), 1u);
    timer.Cancel();
    EXPECT_TRUE(record.Fired().empty());
}

} // namespace
