#pragma once

// A looper that stands in for a window's target: it keeps a copy of every
// message it receives, for the test to read from its own thread.

#include <mutex>
#include <string>
#include <vector>

#include "kits/app/Looper.h"
#include "kits/app/Message.h"

namespace testing_support {

class MessageLog : public BLooper {
public:
    explicit MessageLog(const char* name = "message log") : BLooper(name) {}

    // Runs on the log's own thread.
    void MessageReceived(BMessage* message) override {
        std::lock_guard<std::mutex> hold(lock_);
        received_.push_back(*message);
    }

    // Every message so far, in order. Any thread.
    std::vector<BMessage> Received() {
        std::lock_guard<std::mutex> hold(lock_);
        return received_;
    }

    // The messages with what, in order. Any thread.
    std::vector<BMessage> Received(uint32 what) {
        std::lock_guard<std::mutex> hold(lock_);
        std::vector<BMessage> matching;
        for (const BMessage& message : received_) {
            if (message.what == what)
                matching.push_back(message);
        }
        return matching;
    }

    size_t Count(uint32 what) { return Received(what).size(); }

    // The string field name of every message with what, in order ("<none>"
    // where it has none). Any thread.
    std::vector<std::string> Strings(uint32 what, const char* name) {
        std::vector<std::string> texts;
        for (const BMessage& message : Received(what)) {
            const char* text = nullptr;
            texts.push_back(message.FindString(name, &text) == B_OK ? text : "<none>");
        }
        return texts;
    }

private:
    std::mutex lock_;
    std::vector<BMessage> received_;
};

} // namespace testing_support
