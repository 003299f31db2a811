#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "transfer/BandwidthLimit.h"
#include "transfer/RetrySchedule.h"

namespace {

using namespace std::chrono_literals;

TEST(RetrySchedule, WaitsGrowThenStayAtHalfAnHour) {
    const std::pair<uint32, int32> cases[] = {{0, 30},     {1, 30},           {2, 60},   {3, 120},
                                              {4, 300},    {5, 600},          {6, 1800}, {7, 1800},
                                              {100, 1800}, {UINT32_MAX, 1800}};
    for (const auto& [tries, seconds] : cases)
        EXPECT_EQ(RetryDelaySeconds(tries), seconds) << tries;
}

TEST(RetrySchedule, OnlyCausesThatCanPassAreRetried) {
    const std::pair<FailureCause, bool> cases[] = {
        {FailureCause::NotOnline, true},          {FailureCause::ConnectRefused, true},
        {FailureCause::ConnectTimedOut, true},    {FailureCause::Stalled, true},
        {FailureCause::HolderClosed, true},       {FailureCause::NoSizeReply, true},
        {FailureCause::QueueFull, true},          {FailureCause::ServerGone, true},
        {FailureCause::HolderFileShorter, false}, {FailureCause::DiskFull, false},
        {FailureCause::ReadOnly, false},          {FailureCause::NameUnstorable, false},
    };
    for (const auto& [cause, passes] : cases) {
        EXPECT_EQ(FailureCanPass(cause), passes) << FailureText(cause);
        EXPECT_FALSE(FailureText(cause).empty());
    }
}

TEST(RetrySchedule, RowSaysMinutesAndSeconds) {
    const std::pair<int32, const char*> cases[] = {
        {30, "Retrying In 0:30"},  {5, "Retrying In 0:05"},     {60, "Retrying In 1:00"},
        {599, "Retrying In 9:59"}, {1800, "Retrying In 30:00"}, {-4, "Retrying In 0:00"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(RetryingText(seconds), text);
}

using Clock = BandwidthLimit::Clock;

TEST(BandwidthLimit, GrantsWhatTheRateHasEarnedAndNoBurstBeyondAShortSpell) {
    const Clock::time_point t0{};
    BandwidthLimit limit(100'000, t0); // 100 kB/s: the bucket holds 5000 bytes
    Clock::duration wait{};
    EXPECT_EQ(limit.TakeAt(4000, t0, &wait), 0u) << "the bucket starts empty";
    EXPECT_EQ(wait, 25ms) << "until half the bucket is there";
    EXPECT_EQ(limit.TakeAt(4000, t0 + 40ms, &wait), 4000u);
    EXPECT_EQ(limit.TakeAt(4000, t0 + 41ms, &wait), 0u);
    // Idle for ten seconds: no more than the bucket's 5000 bytes wait.
    EXPECT_EQ(limit.TakeAt(64 * 1024, t0 + 10s, &wait), 5000u);
    EXPECT_EQ(limit.TakeAt(64 * 1024, t0 + 10s, &wait), 0u);
    EXPECT_EQ(wait, 25ms);
    // What was taken and not moved is there again.
    limit.Return(1000);
    EXPECT_EQ(limit.TakeAt(1000, t0 + 10s, &wait), 1000u);

    // Over a long run the grants add up to the rate, also when the taker
    // comes back later than it was told.
    size_t granted = 0;
    for (Clock::time_point t = t0 + 20s; t < t0 + 30s; t += 7ms)
        granted += limit.TakeAt(64 * 1024, t, &wait);
    EXPECT_NEAR(static_cast<double>(granted), 1'000'000.0, 5000.0 + 700.0);
}

TEST(BandwidthLimit, ANewRateHoldsAtOnceAndZeroLiftsTheLimit) {
    const Clock::time_point t0{};
    BandwidthLimit limit(1'000'000, t0);
    Clock::duration wait{};
    EXPECT_EQ(limit.TakeAt(50'000, t0 + 1s, &wait), 50'000u);
    limit.SetRate(10'000, t0 + 1s);
    EXPECT_EQ(limit.TakeAt(50'000, t0 + 1s + 10ms, &wait), 0u) << "the full bucket is not kept";
    EXPECT_EQ(limit.TakeAt(1000, t0 + 1s + 100ms, &wait), 1000u);
    limit.SetRate(0, t0 + 2s);
    EXPECT_EQ(limit.TakeAt(10'000'000, t0 + 2s, &wait), 10'000'000u);
    // The smallest limits still move a block at a time.
    limit.SetRate(1, t0 + 3s);
    EXPECT_EQ(limit.TakeAt(4096, t0 + 3s, &wait), 0u);
    EXPECT_EQ(wait, 512s);
}

TEST(BandwidthLimit, AWaitingTakeEndsOnItsStopOrANewRate) {
    BandwidthLimit limit(1); // half a bucket takes more than 8 minutes
    std::atomic<bool> stop{false};
    std::atomic<size_t> stopped{99};
    std::thread stopping([&] { stopped = limit.Take(4096, &stop); });
    std::atomic<size_t> lifted{0};
    std::thread lifting([&] { lifted = limit.Take(4096); });
    stop = true;
    limit.Wake();
    stopping.join();
    EXPECT_EQ(stopped, 0u);
    limit.SetRate(0);
    lifting.join();
    EXPECT_EQ(lifted, 4096u);
}

} // namespace
