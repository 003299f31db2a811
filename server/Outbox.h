#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

// The queue of server messages waiting to be sent, first in first out.
// Producers on any thread add to it without waiting for the connection; the
// outgoing thread takes the messages one at a time and sends them.
//
// States, one round per server connection: closed (no connection; the
// loops that wait return), held (connected, not yet logged in: messages
// stay queued), open (messages are handed out), then closed again when the
// connection ends. Messages queued while the outbox is closed or held stay
// queued for the next open connection. The pending flag given at
// construction is set exactly while messages are queued.
class Outbox {
public:
    struct Message {
        std::string text;
        unsigned short type = 0;
    };

    explicit Outbox(std::atomic<bool>& pending);
    Outbox(const Outbox&) = delete;
    Outbox& operator=(const Outbox&) = delete;

    // Any thread: copies text into the queue. Never blocks on the connection.
    void Queue(std::string_view text, unsigned short type);
    enum class State { Closed, Held, Open };

    // Any thread: a connection begins; messages wait until Open().
    void Hold();
    // Any thread: lets queued messages be handed out. Opens a held outbox
    // only, so a connection that has already ended stays closed.
    void Open();
    // Any thread: the connection has ended; wakes every waiter.
    void Close();
    State GetState() const;

    // Runs on the outgoing thread: waits until the outbox is open and holds a
    // message, and returns a copy of the oldest one, which stays queued until
    // Sent(). Nothing once the outbox is closed.
    [[nodiscard]] std::optional<Message> WaitForMessage();
    // Runs on the outgoing thread: the message WaitForMessage handed out has
    // been sent; it leaves the queue.
    void Sent();

    // Runs on the incoming thread: waits while the outbox is open and holds
    // messages, so that nothing is read while a queued message is sent.
    void WaitUntilSent();

    size_t Count() const;
    // Any thread: the threads blocked in WaitForMessage or WaitUntilSent
    // now, so that a test can see a wait begin before it checks the wait.
    size_t Waiters() const;

private:
    // lock held.
    void UpdatePending();

    std::atomic<bool>& pending;
    mutable std::mutex lock;
    std::condition_variable changed;
    std::deque<Message> messages;
    State state = State::Closed;
    size_t waiters = 0;
};
