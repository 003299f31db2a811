#include "server/Outbox.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "testing/TestSupport.h"

using testing_support::WaitFor;

namespace {

// Drains the outbox on a thread of its own, as the outgoing loop does.
class Consumer {
public:
    explicit Consumer(Outbox& outbox) : outbox(outbox), thread([this] { Run(); }) {}
    ~Consumer() {
        outbox.Close();
        thread.join();
    }

    std::vector<Outbox::Message> Taken() {
        std::lock_guard<std::mutex> guard(lock);
        return taken;
    }

private:
    void Run() {
        while (std::optional<Outbox::Message> message = outbox.WaitForMessage()) {
            {
                std::lock_guard<std::mutex> guard(lock);
                taken.push_back(*message);
            }
            outbox.Sent();
        }
    }

    Outbox& outbox;
    std::mutex lock;
    std::vector<Outbox::Message> taken;
    std::thread thread;
};

TEST(Outbox, MessagesFromTwoThreadsKeepEachThreadsOrder) {
    std::atomic<bool> pending{false};
    Outbox outbox(pending);
    outbox.Hold();
    outbox.Open();
    Consumer consumer(outbox);

    constexpr int kEach = 500;
    auto produce = [&outbox](unsigned short type) {
        for (int i = 0; i < kEach; ++i)
            outbox.Queue(std::to_string(i), type);
    };
    std::thread first(produce, 200);
    std::thread second(produce, 203);
    first.join();
    second.join();

    ASSERT_TRUE(WaitFor([&] { return consumer.Taken().size() == 2 * kEach; }));
    int next[2] = {0, 0};
    for (const Outbox::Message& message : consumer.Taken()) {
        const int which = message.type == 200 ? 0 : 1;
        EXPECT_EQ(message.text, std::to_string(next[which]));
        ++next[which];
    }
    EXPECT_EQ(next[0], kEach);
    EXPECT_EQ(next[1], kEach);
    EXPECT_TRUE(WaitFor([&] { return !pending.load(); }));
}

TEST(Outbox, MessagesQueuedBeforeTheLoginWaitAndThenGoOutInOrder) {
    std::atomic<bool> pending{false};
    Outbox outbox(pending);
    outbox.Queue("before connect", 200);
    outbox.Hold();
    Consumer consumer(outbox);
    // The consumer has gone to wait with a message queued: a held outbox
    // hands nothing out.
    ASSERT_TRUE(WaitFor([&] { return outbox.Waiters() == 1; }));
    EXPECT_TRUE(consumer.Taken().empty());
    outbox.Queue("before login", 203);
    EXPECT_TRUE(pending.load());
    EXPECT_EQ(outbox.Count(), 2u);
    EXPECT_TRUE(consumer.Taken().empty());

    outbox.Open();
    ASSERT_TRUE(WaitFor([&] { return consumer.Taken().size() == 2; }));
    EXPECT_EQ(consumer.Taken()[0].text, "before connect");
    EXPECT_EQ(consumer.Taken()[0].type, 200);
    EXPECT_EQ(consumer.Taken()[1].text, "before login");
    EXPECT_EQ(consumer.Taken()[1].type, 203);
}

TEST(Outbox, AMessageHandedOutStaysQueuedUntilSent) {
    std::atomic<bool> pending{false};
    Outbox outbox(pending);
    outbox.Hold();
    outbox.Open();
    outbox.Queue("", 200);
    std::optional<Outbox::Message> message = outbox.WaitForMessage();
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(message->text, "");
    EXPECT_TRUE(pending.load());

    // The incoming side waits for the send to finish.
    std::atomic<bool> readerGoes{false};
    std::thread reader([&] {
        outbox.WaitUntilSent();
        readerGoes = true;
    });
    // The reader has gone to wait, and stays there until the send is done.
    const bool readerWaits = WaitFor([&] { return outbox.Waiters() == 1; });
    EXPECT_TRUE(readerWaits);
    EXPECT_FALSE(readerGoes.load());
    EXPECT_EQ(outbox.Count(), 1u);
    outbox.Sent();
    reader.join();
    EXPECT_TRUE(readerGoes.load());
    EXPECT_FALSE(pending.load());
}

TEST(Outbox, ClosingWakesBothSidesAndKeepsWhatIsQueued) {
    std::atomic<bool> pending{false};
    Outbox outbox(pending);
    outbox.Hold();
    std::thread sender([&] { EXPECT_FALSE(outbox.WaitForMessage().has_value()); });
    EXPECT_TRUE(WaitFor([&] { return outbox.Waiters() == 1; }));
    outbox.Close();
    sender.join();

    outbox.Hold();
    outbox.Open();
    outbox.Queue("a", 200);
    outbox.Queue("b", 200);
    ASSERT_TRUE(outbox.WaitForMessage().has_value());
    std::thread reader([&] { outbox.WaitUntilSent(); });
    EXPECT_TRUE(WaitFor([&] { return outbox.Waiters() == 1; }));
    outbox.Close();
    reader.join();
    EXPECT_FALSE(outbox.WaitForMessage().has_value());
    EXPECT_EQ(outbox.Count(), 2u);
    EXPECT_TRUE(pending.load());

    // A late login acknowledgement does not reopen an ended connection.
    outbox.Open();
    EXPECT_EQ(outbox.GetState(), Outbox::State::Closed);

    outbox.Hold();
    outbox.Open();
    Consumer consumer(outbox);
    ASSERT_TRUE(WaitFor([&] { return consumer.Taken().size() == 2; }));
    EXPECT_EQ(consumer.Taken()[0].text, "a");
    EXPECT_EQ(consumer.Taken()[1].text, "b");
}

} // namespace
