#include "server/Outbox.h"

Outbox::Outbox(std::atomic<bool>& pending) : pending(pending) {
    pending.store(false, std::memory_order_release);
}

void Outbox::Queue(std::string_view text, unsigned short type) {
    {
        std::lock_guard<std::mutex> guard(lock);
        messages.push_back(Message{std::string(text), type});
        UpdatePending();
    }
    changed.notify_all();
}

void Outbox::Hold() {
    {
        std::lock_guard<std::mutex> guard(lock);
        state = State::Held;
    }
    changed.notify_all();
}

void Outbox::Open() {
    {
        std::lock_guard<std::mutex> guard(lock);
        if (state == State::Held)
            state = State::Open;
    }
    changed.notify_all();
}

void Outbox::Close() {
    {
        std::lock_guard<std::mutex> guard(lock);
        state = State::Closed;
    }
    changed.notify_all();
}

Outbox::State Outbox::GetState() const {
    std::lock_guard<std::mutex> guard(lock);
    return state;
}

std::optional<Outbox::Message> Outbox::WaitForMessage() {
    std::unique_lock<std::mutex> guard(lock);
    ++waiters;
    changed.wait(guard, [this] {
        return state == State::Closed || (state == State::Open && !messages.empty());
    });
    --waiters;
    if (state == State::Closed)
        return std::nullopt;
    return messages.front();
}

void Outbox::Sent() {
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!messages.empty())
            messages.pop_front();
        UpdatePending();
    }
    changed.notify_all();
}

void Outbox::WaitUntilSent() {
    std::unique_lock<std::mutex> guard(lock);
    ++waiters;
    changed.wait(guard, [this] { return state != State::Open || messages.empty(); });
    --waiters;
}

size_t Outbox::Count() const {
    std::lock_guard<std::mutex> guard(lock);
    return messages.size();
}

size_t Outbox::Waiters() const {
    std::lock_guard<std::mutex> guard(lock);
    return waiters;
}

void Outbox::UpdatePending() {
    pending.store(!messages.empty(), std::memory_order_release);
}
