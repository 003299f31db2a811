#pragma once

// A log that keeps every line given to it with its kind, for a test to
// look for. Any thread.

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "server/LogSink.h"
#include "testing/TestSupport.h"

namespace testing_support {

class LogRecorder : public LogSink {
public:
    void LogMessage(const char* text, unsigned short kind) override {
        std::lock_guard<std::mutex> hold(lock);
        lines.push_back({text, kind});
    }
    bool Has(const std::string& text, unsigned short kind) {
        std::lock_guard<std::mutex> hold(lock);
        for (const auto& [line, lineKind] : lines) {
            if (line == text && lineKind == kind)
                return true;
        }
        return false;
    }
    // Waits until the line is there; false when it did not come.
    bool WaitFor(const std::string& text, unsigned short kind) {
        return testing_support::WaitFor([&] { return Has(text, kind); });
    }
    // Every line so far, each ended by a line feed, as the log window
    // shows them.
    std::string Text() {
        std::lock_guard<std::mutex> hold(lock);
        std::string text;
        for (const auto& line : lines)
            text += line.first + "\n";
        return text;
    }
    // Waits until a line holds piece; false when none did.
    bool WaitForPiece(const std::string& piece) {
        return testing_support::WaitFor([&] { return Text().find(piece) != std::string::npos; });
    }
    size_t Count(unsigned short kind) {
        std::lock_guard<std::mutex> hold(lock);
        size_t count = 0;
        for (const auto& line : lines)
            count += line.second == kind ? 1 : 0;
        return count;
    }

    std::mutex lock;
    std::vector<std::pair<std::string, unsigned short>> lines;
};

} // namespace testing_support
