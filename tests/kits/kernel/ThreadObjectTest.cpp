#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include <gtest/gtest.h>

#include "kits/kernel/Thread.h"
#include "kits/kernel/WorkerThreads.h"
#include "testing/TestSupport.h"

namespace {

// A gate the test opens: workers wait at it until then.
class Gate {
public:
    void Wait() {
        std::unique_lock<std::mutex> hold(lock);
        changed.wait(hold, [this] { return open; });
    }
    void Open() {
        {
            std::lock_guard<std::mutex> hold(lock);
            open = true;
        }
        changed.notify_all();
    }

private:
    std::mutex lock;
    std::condition_variable changed;
    bool open = false;
};

TEST(ThreadObject, RunsItsCallableUnderItsNameAndKnowsItselfThere) {
    std::atomic<thread_id> seen{0};
    std::atomic<bool> current{false};
    Gate gate;
    Thread thread;
    ASSERT_TRUE(thread.Start("named worker", [&] {
        gate.Wait();
        seen = find_thread(nullptr);
        current = thread.IsCurrent();
    }));
    const thread_id id = thread.Id();
    EXPECT_GT(id, 0);
    EXPECT_TRUE(thread.Joinable());
    EXPECT_FALSE(thread.IsCurrent());
    EXPECT_EQ(find_thread("named worker"), id);
    gate.Open();
    thread.Join();
    EXPECT_EQ(seen, id);
    EXPECT_TRUE(current);
    EXPECT_FALSE(thread.Joinable());
    EXPECT_EQ(thread.Id(), 0);
    // Joining again, or a thread never started, does nothing.
    thread.Join();
    Thread never;
    never.Join();
}

// A thread cannot wait for itself: its Join returns at once, and the thread
// is still the object's running thread, named by it, which the owner's Join
// then waits for.
TEST(ThreadObject, AJoinOnTheThreadItselfLeavesItRunningAndNamed) {
    std::atomic<bool> current{false};
    std::atomic<bool> joinable{false};
    std::atomic<thread_id> named{0};
    Gate gate;
    Thread thread;
    ASSERT_TRUE(thread.Start("self joiner", [&] {
        gate.Wait();
        thread.Join();
        current = thread.IsCurrent();
        joinable = thread.Joinable();
        named = thread.Id();
    }));
    const thread_id id = thread.Id();
    gate.Open();
    thread.Join();
    EXPECT_TRUE(current);
    EXPECT_TRUE(joinable);
    EXPECT_EQ(named, id);
    EXPECT_EQ(thread.Id(), 0);
    status_t ignored = B_OK;
    EXPECT_EQ(wait_for_thread(id, &ignored), B_BAD_THREAD_ID) << "the owner's Join waited for it";
}

TEST(ThreadObject, TheDestructorWaitsForTheCallableAndFreesWhatItHolds) {
    auto held = std::make_shared<int>(7);
    const std::weak_ptr<int> watch = held;
    std::atomic<bool> finished{false};
    Gate gate;
    {
        Thread thread;
        ASSERT_TRUE(thread.Start("held worker", [&gate, &finished, kept = std::move(held)] {
            gate.Wait();
            finished = *kept == 7;
        }));
        gate.Open();
    }
    EXPECT_TRUE(finished);
    EXPECT_TRUE(watch.expired());
}

TEST(ThreadObject, StartingAgainJoinsTheThreadBefore) {
    std::atomic<int> order{0};
    std::atomic<int> first{0};
    std::atomic<int> second{0};
    Thread thread;
    ASSERT_TRUE(thread.Start("first run", [&] {
        snooze(20'000);
        first = ++order;
    }));
    ASSERT_TRUE(thread.Start("second run", [&] { second = ++order; }));
    thread.Join();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
}

TEST(WorkerThreadsGroup, EndedWorkersAreJoinedAtTheNextStartAndJoinAllWaitsForTheRest) {
    WorkerThreads workers;
    Gate gate;
    std::atomic<int> ran{0};
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(workers.Start("quick worker", [&] { ran++; }));
    ASSERT_TRUE(testing_support::WaitFor([&] { return workers.Running() == 0; }));
    ASSERT_TRUE(workers.Start("slow worker", [&] {
        gate.Wait();
        ran++;
    }));
    // The quick ones have been joined: they are gone from the system.
    EXPECT_TRUE(
        testing_support::WaitFor([] { return find_thread("quick worker") == B_NAME_NOT_FOUND; }));
    EXPECT_EQ(workers.Running(), 1);
    EXPECT_GT(find_thread("slow worker"), 0);
    gate.Open();
    workers.JoinAll();
    EXPECT_EQ(ran, 4);
    EXPECT_EQ(workers.Running(), 0);
    EXPECT_EQ(find_thread("slow worker"), B_NAME_NOT_FOUND);
}

TEST(WorkerThreadsGroup, AStoppedGroupRunsNothingNewAndItsEndWaitsForRunningWorkers) {
    std::atomic<bool> late{false};
    std::atomic<bool> finished{false};
    Gate gate;
    {
        WorkerThreads workers;
        ASSERT_TRUE(workers.Start("running worker", [&] {
            gate.Wait();
            finished = true;
        }));
        workers.Stop();
        EXPECT_FALSE(workers.Start("late worker", [&] { late = true; }));
        gate.Open();
    }
    EXPECT_TRUE(finished);
    EXPECT_FALSE(late);
}

} // namespace
