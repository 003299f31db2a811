#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kits/app/Application.h"
#include "kits/app/Handler.h"
#include "kits/app/Invoker.h"
#include "kits/app/Looper.h"
#include "kits/app/Message.h"
#include "kits/app/Messenger.h"
#include "kits/kernel/OS.h"
#include "testing/TestSupport.h"

using testing_support::WaitFor;

namespace {

// What a handler saw: message codes in order and the threads they came on.
struct Journal {
    std::mutex mutex;
    std::vector<uint32> codes;
    std::vector<thread_id> threads;
    std::vector<bool> locked;

    void Note(uint32 code, bool isLocked) {
        std::lock_guard lock(mutex);
        codes.push_back(code);
        threads.push_back(find_thread(nullptr));
        locked.push_back(isLocked);
    }
    size_t Count() {
        std::lock_guard lock(mutex);
        return codes.size();
    }
};

class RecordingHandler : public BHandler {
public:
    RecordingHandler(const char* name, Journal* journal) : BHandler(name), journal_(journal) {}
    void MessageReceived(BMessage* message) override {
        journal_->Note(message->what, Looper()->IsLocked());
    }

private:
    Journal* journal_;
};

class RecordingLooper : public BLooper {
public:
    RecordingLooper(Journal* journal, std::atomic<bool>* deleted = nullptr)
        : BLooper("recording looper"), journal_(journal), deleted_(deleted) {}
    ~RecordingLooper() override {
        if (deleted_ != nullptr)
            *deleted_ = true;
    }
    void MessageReceived(BMessage* message) override {
        if (message->what == 'QUIT') {
            Quit();
            journal_->Note(message->what, IsLocked()); // still alive until the hook returns
            return;
        }
        journal_->Note(message->what, IsLocked());
    }
    bool QuitRequested() override { return allowQuit; }

    std::atomic<bool> allowQuit{true};

private:
    Journal* journal_;
    std::atomic<bool>* deleted_;
};

TEST(Looper, DispatchesInOrderOnItsOwnThreadUnderItsLock) {
    Journal journal;
    std::atomic<bool> deleted{false};
    auto* looper = new RecordingLooper(&journal, &deleted);
    auto* second = new RecordingHandler("second", &journal);
    looper->Lock();
    looper->AddHandler(second);
    looper->Unlock();

    // Posted before Run(): queued and dispatched once it runs.
    ASSERT_EQ(looper->PostMessage('msg1'), B_OK);
    const thread_id thread = looper->Run();
    ASSERT_GT(thread, 0);
    EXPECT_EQ(looper->Run(), B_ALREADY_RUNNING);
    BMessage two('msg2');
    ASSERT_EQ(looper->PostMessage(&two, second), B_OK);
    for (uint32 code = 'msg3'; code < 'msg3' + 50; ++code)
        ASSERT_EQ(looper->PostMessage(code), B_OK);
    BMessenger toSecond(second);
    ASSERT_EQ(toSecond.SendMessage('last'), B_OK);

    ASSERT_TRUE(WaitFor([&] { return journal.Count() == 53; }));
    {
        std::lock_guard lock(journal.mutex);
        EXPECT_EQ(journal.codes[0], uint32('msg1'));
        EXPECT_EQ(journal.codes[1], uint32('msg2'));
        for (uint32 i = 0; i < 50; ++i)
            EXPECT_EQ(journal.codes[2 + i], 'msg3' + i);
        EXPECT_EQ(journal.codes[52], uint32('last'));
        for (size_t i = 0; i < journal.threads.size(); ++i) {
            EXPECT_EQ(journal.threads[i], thread);
            EXPECT_TRUE(journal.locked[i]);
        }
    }
    EXPECT_NE(thread, find_thread(nullptr));
    EXPECT_EQ(BLooper::LooperForThread(thread), looper);

    BMessenger messenger(looper);
    looper->Quit(); // from another thread: returns at once
    ASSERT_TRUE(WaitFor([&] { return deleted.load(); }));
    EXPECT_EQ(messenger.SendMessage('late'), B_BAD_PORT_ID);
    // The flag is raised by the subclass's destructor; the base class lets
    // go of its handlers after it, still on the looper's thread.
    status_t ignored;
    (void)wait_for_thread(thread, &ignored);
    EXPECT_EQ(second->Looper(), nullptr);
    delete second; // a looper does not delete its handlers
}

TEST(Looper, MessengerToAQuitLooperFails) {
    Journal journal;
    std::atomic<bool> deleted{false};
    auto* looper = new RecordingLooper(&journal, &deleted);
    auto* handler = new RecordingHandler("handler", &journal);
    looper->Lock();
    looper->AddHandler(handler);
    looper->Unlock();
    looper->Run();

    BMessenger toLooper(looper);
    BMessenger toHandler(handler);
    const BMessenger copy = toLooper;
    EXPECT_TRUE(toLooper.IsValid());
    EXPECT_EQ(copy, toLooper);
    EXPECT_NE(toHandler, toLooper);

    // Quit on the looper's own thread, from inside a hook.
    ASSERT_EQ(toLooper.SendMessage('QUIT'), B_OK);
    ASSERT_TRUE(WaitFor([&] { return deleted.load(); }));
    EXPECT_EQ(journal.Count(), 1u); // the hook went on after Quit()

    EXPECT_FALSE(toLooper.IsValid());
    EXPECT_EQ(toLooper.SendMessage('late'), B_BAD_PORT_ID);
    EXPECT_EQ(toHandler.SendMessage('late'), B_BAD_PORT_ID);
    EXPECT_FALSE(toLooper.LockTarget());
    BLooper* target = reinterpret_cast<BLooper*>(1);
    EXPECT_EQ(toLooper.Target(&target), nullptr);
    EXPECT_EQ(target, nullptr);
    delete handler; // handlers are not deleted with their looper

    status_t status = B_OK;
    BMessenger invalid(nullptr, nullptr, &status);
    EXPECT_EQ(status, B_BAD_VALUE);
    EXPECT_EQ(invalid.SendMessage('none'), B_BAD_PORT_ID);
}

// A messenger counts the messages waiting for its looper, so that a sender
// can keep a busy looper's queue bounded; nothing waits for one gone.
TEST(Looper, AMessengerCountsTheMessagesWaiting) {
    Journal journal;
    std::atomic<bool> deleted{false};
    auto* looper = new RecordingLooper(&journal, &deleted);
    const BMessenger messenger(looper);
    // Not yet running, the looper takes nothing off its queue (once running,
    // it takes the next message off before it waits for its lock).
    for (uint32 i = 0; i < 3; ++i)
        ASSERT_EQ(messenger.SendMessage('wait' + i), B_OK);
    EXPECT_EQ(messenger.CountQueuedMessages(), 3);
    looper->Run();
    ASSERT_TRUE(WaitFor([&] { return journal.Count() == 3; }));
    EXPECT_EQ(messenger.CountQueuedMessages(), 0);
    ASSERT_EQ(messenger.SendMessage('QUIT'), B_OK);
    ASSERT_TRUE(WaitFor([&] { return deleted.load(); }));
    EXPECT_EQ(messenger.CountQueuedMessages(), 0);
}

TEST(Looper, QuitRequestedDecidesWhetherQuitRequestedQuits) {
    Journal journal;
    std::atomic<bool> deleted{false};
    auto* looper = new RecordingLooper(&journal, &deleted);
    looper->allowQuit = false;
    // With a preferred handler, messages without a handler go to it, but a
    // quit request still asks the looper.
    auto* preferred = new RecordingHandler("preferred", &journal);
    looper->Lock();
    looper->AddHandler(preferred);
    looper->SetPreferredHandler(preferred);
    looper->Unlock();
    looper->Run();
    BMessenger messenger(nullptr, looper);

    ASSERT_EQ(messenger.SendMessage(B_QUIT_REQUESTED), B_OK);
    ASSERT_EQ(messenger.SendMessage('more'), B_OK);
    ASSERT_TRUE(WaitFor([&] { return journal.Count() == 1; }));
    EXPECT_FALSE(deleted);
    EXPECT_TRUE(messenger.IsValid());

    looper->allowQuit = true;
    ASSERT_EQ(messenger.SendMessage(B_QUIT_REQUESTED), B_OK);
    ASSERT_TRUE(WaitFor([&] { return deleted.load(); }));
    EXPECT_EQ(messenger.SendMessage('gone'), B_BAD_PORT_ID);
    delete preferred;
}

TEST(Looper, LockIsRecursiveAndTimesOutForOthers) {
    auto* looper = new BLooper("lock test");
    looper->Run();

    ASSERT_TRUE(looper->Lock());
    ASSERT_TRUE(looper->Lock());
    EXPECT_EQ(looper->LockWithTimeout(0), B_OK); // own lock: never blocks
    EXPECT_EQ(looper->CountLocks(), 3);
    EXPECT_TRUE(looper->IsLocked());
    EXPECT_EQ(looper->LockingThread(), find_thread(nullptr));

    status_t otherTry = B_OK;
    status_t otherTimed = B_OK;
    bool otherSeesLocked = true;
    std::thread other([&] {
        otherSeesLocked = looper->IsLocked();
        otherTry = looper->LockWithTimeout(0);
        otherTimed = looper->LockWithTimeout(20000);
    });
    other.join();
    EXPECT_FALSE(otherSeesLocked);
    EXPECT_EQ(otherTry, B_TIMED_OUT);
    EXPECT_EQ(otherTimed, B_TIMED_OUT);

    looper->Unlock();
    looper->Unlock();
    EXPECT_TRUE(looper->IsLocked());
    looper->Unlock();
    EXPECT_FALSE(looper->IsLocked());
    EXPECT_EQ(looper->LockingThread(), -1);

    std::atomic<bool> gotIt{false};
    std::thread taker([&] {
        if (looper->Lock()) {
            gotIt = true;
            looper->Unlock();
        }
    });
    taker.join();
    EXPECT_TRUE(gotIt);

    BMessenger messenger(looper);
    looper->Lock();
    looper->Quit(); // locked, from another thread: releases our lock and queues the quit
    EXPECT_FALSE(messenger.IsValid());
    EXPECT_TRUE(WaitFor([&] {
        if (!messenger.LockTarget())
            return true;
        BLooper* target = nullptr;
        messenger.Target(&target);
        target->Unlock(); // not deleted yet: let its thread go on
        return false;
    }));
}

TEST(Looper, NeverRunLooperIsDeletedByQuit) {
    Journal journal;
    std::atomic<bool> deleted{false};
    auto* looper = new RecordingLooper(&journal, &deleted);
    BMessenger messenger(looper);
    EXPECT_EQ(messenger.SendMessage('qued'), B_OK);
    looper->Lock();
    looper->Quit();
    EXPECT_TRUE(deleted);
    EXPECT_EQ(messenger.SendMessage('late'), B_BAD_PORT_ID);
    EXPECT_EQ(journal.Count(), 0u);
}

// Workers locking a looper through messengers while it is deleted: no
// lock succeeds after the deletion and nothing touches freed memory (run
// under the sanitizers).
TEST(Looper, LockTargetRacesDeletionSafely) {
    for (int round = 0; round < 20; ++round) {
        Journal journal;
        std::atomic<bool> deleted{false};
        auto* looper = new RecordingLooper(&journal, &deleted);
        looper->Run();
        const BMessenger messenger(looper);
        std::atomic<bool> stop{false};
        std::atomic<int> lockedAfterDeletion{0};
        std::vector<std::thread> workers;
        for (int i = 0; i < 4; ++i) {
            workers.emplace_back([&] {
                while (!stop) {
                    if (messenger.LockTarget()) {
                        BLooper* target = nullptr;
                        messenger.Target(&target);
                        if (deleted || target == nullptr)
                            ++lockedAfterDeletion;
                        else
                            target->Unlock();
                    }
                    messenger.SendMessage('ping');
                }
            });
        }
        messenger.SendMessage(B_QUIT_REQUESTED);
        ASSERT_TRUE(WaitFor([&] { return deleted.load(); }));
        stop = true;
        for (std::thread& worker : workers)
            worker.join();
        EXPECT_EQ(lockedAfterDeletion, 0);
    }
}

TEST(Invoker, InvokeSendsACopyOfItsMessageToItsTarget) {
    Journal journal;
    std::atomic<bool> deleted{false};
    auto* looper = new RecordingLooper(&journal, &deleted);
    looper->Run();

    BInvoker invoker(new BMessage('invk'), looper);
    EXPECT_EQ(invoker.Command(), uint32('invk'));
    EXPECT_EQ(invoker.Target(), looper);
    ASSERT_EQ(invoker.Invoke(), B_OK);
    BMessage other('othr');
    ASSERT_EQ(invoker.Invoke(&other), B_OK);
    ASSERT_TRUE(WaitFor([&] { return journal.Count() == 2; }));
    {
        std::lock_guard lock(journal.mutex);
        EXPECT_EQ(journal.codes[0], uint32('invk'));
        EXPECT_EQ(journal.codes[1], uint32('othr'));
    }
    invoker.SetMessage(nullptr);
    EXPECT_EQ(invoker.Invoke(), B_BAD_VALUE);

    looper->PostMessage(B_QUIT_REQUESTED);
    ASSERT_TRUE(WaitFor([&] { return deleted.load(); }));
    invoker.SetMessage(new BMessage('late'));
    EXPECT_EQ(invoker.Invoke(), B_BAD_PORT_ID);
}

class TestApplication : public BApplication {
public:
    explicit TestApplication(Journal* journal)
        : BApplication("application/x-vnd.Quaver-test"), journal_(journal) {}
    void ReadyToRun() override { journal_->Note(B_READY_TO_RUN, IsLocked()); }
    void MessageReceived(BMessage* message) override { journal_->Note(message->what, IsLocked()); }

private:
    Journal* journal_;
};

TEST(Application, RunsOnTheCallingThreadUntilQuitRequested) {
    Journal journal;
    TestApplication app(&journal);
    EXPECT_EQ(be_app, &app);
    EXPECT_EQ(app.InitCheck(), B_OK);
    int observed = 0;
    std::mutex observedMutex;
    app.SetPostObserver([&] {
        std::lock_guard lock(observedMutex);
        ++observed;
    });

    std::thread worker([&] {
        // Wait until the loop runs, then post from this thread.
        WaitFor([&] { return journal.Count() >= 1; });
        be_app_messenger.SendMessage('work');
        be_app->PostMessage(B_QUIT_REQUESTED);
    });
    const thread_id thread = app.Run();
    worker.join();

    EXPECT_EQ(thread, find_thread(nullptr));
    std::lock_guard lock(journal.mutex);
    ASSERT_EQ(journal.codes.size(), 2u);
    EXPECT_EQ(journal.codes[0], uint32(B_READY_TO_RUN));
    EXPECT_EQ(journal.codes[1], uint32('work'));
    for (size_t i = 0; i < journal.threads.size(); ++i) {
        EXPECT_EQ(journal.threads[i], thread);
        EXPECT_TRUE(journal.locked[i]);
    }
    EXPECT_TRUE(app.IsQuitting());
    EXPECT_EQ(app.PostMessage('late'), B_BAD_PORT_ID);
    std::lock_guard observedLock(observedMutex);
    EXPECT_GE(observed, 3); // ready, work, quit request
}

TEST(Application, DispatchMessagesWaitsAtMostItsTimeOut) {
    Journal journal;
    TestApplication app(&journal);
    EXPECT_TRUE(app.DispatchMessages(1000)); // nothing queued: times out, keeps running
    app.PostMessage('one');
    app.PostMessage('two');
    EXPECT_TRUE(app.DispatchMessages(0));
    EXPECT_EQ(journal.Count(), 2u);
    app.Quit(); // on the driving thread
    EXPECT_FALSE(app.DispatchMessages(0));
    EXPECT_EQ(app.PostMessage('late'), B_BAD_PORT_ID);
}

} // namespace
