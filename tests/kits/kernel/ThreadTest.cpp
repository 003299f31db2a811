#include <atomic>

#include <gtest/gtest.h>

#include "kits/kernel/OS.h"
#include "testing/TestSupport.h"
#include "testing/ThreadProbe.h"

namespace {

struct Probe {
    std::atomic<bool> ran{false};
    std::atomic<thread_id> seenId{0};
};

int32 RecordRun(void* data) {
    auto* probe = static_cast<Probe*>(data);
    probe->seenId = find_thread(nullptr);
    probe->ran = true;
    return 42;
}

TEST(Threads, SpawnedThreadWaitsForResume) {
    Probe probe;
    const thread_id thread = spawn_thread(RecordRun, "probe thread", B_LOW_PRIORITY, &probe);
    ASSERT_GT(thread, 0);
    // The system thread takes its name and then parks: once a thread of that
    // name sleeps on a lock or condition, it has parked before the function
    // (a thread that did not park would have run the function first).
    EXPECT_TRUE(testing_support::WaitFor([] {
        for (const pid_t tid : testing_support::SystemThreadsNamed("probe thread")) {
            if (testing_support::SleepsInSystemCall(tid, SYS_futex))
                return true;
        }
        return false;
    }));
    EXPECT_FALSE(probe.ran);
    EXPECT_EQ(find_thread("probe thread"), thread);

    ASSERT_EQ(resume_thread(thread), B_OK);
    status_t exitValue = 0;
    ASSERT_EQ(wait_for_thread(thread, &exitValue), B_OK);
    EXPECT_TRUE(probe.ran);
    EXPECT_EQ(exitValue, 42);
    EXPECT_EQ(probe.seenId, thread);
    // Reaped once waited for.
    EXPECT_EQ(wait_for_thread(thread, &exitValue), B_BAD_THREAD_ID);
    EXPECT_EQ(resume_thread(thread), B_BAD_THREAD_ID);
}

TEST(Threads, AThreadThatEndedBeforeTheWaitStillGivesItsExitValueOnce) {
    Probe probe;
    const thread_id thread = spawn_thread(RecordRun, "quick thread", B_LOW_PRIORITY, &probe);
    ASSERT_EQ(resume_thread(thread), B_OK);
    ASSERT_TRUE(
        testing_support::WaitFor([&] { return find_thread("quick thread") == B_NAME_NOT_FOUND; }));
    status_t exitValue = 0;
    EXPECT_EQ(wait_for_thread(thread, &exitValue), B_OK);
    EXPECT_EQ(exitValue, 42);
    EXPECT_EQ(wait_for_thread(thread, &exitValue), B_BAD_THREAD_ID);
}

TEST(Threads, KilledBeforeResumeNeverRuns) {
    Probe probe;
    const thread_id thread = spawn_thread(RecordRun, "doomed", B_NORMAL_PRIORITY, &probe);
    ASSERT_GT(thread, 0);
    EXPECT_EQ(kill_thread(thread), B_OK);
    EXPECT_TRUE(
        testing_support::WaitFor([&] { return find_thread("doomed") == B_NAME_NOT_FOUND; }));
    EXPECT_FALSE(probe.ran);
}

TEST(Threads, UnwaitedThreadCleansUp) {
    Probe probe;
    const thread_id thread = spawn_thread(RecordRun, "fire and forget", B_NORMAL_PRIORITY, &probe);
    ASSERT_EQ(resume_thread(thread), B_OK);
    ASSERT_TRUE(testing_support::WaitFor([&] { return probe.ran.load(); }));
    EXPECT_TRUE(testing_support::WaitFor(
        [&] { return find_thread("fire and forget") == B_NAME_NOT_FOUND; }));
    EXPECT_NE(find_thread(nullptr), thread);
}

} // namespace
