#pragma once

// A log and a search results sink, recording what reaches them. Any thread.

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "search/SearchResultsSink.h"
#include "testing/LogRecorder.h"

namespace testing_support {

class SearchRecorder : public LogRecorder, public SearchResultsSink {
public:
    void AddResult(const char* line) override {
        std::lock_guard<std::mutex> hold(lock);
        results.push_back(line);
    }
    void UnlockFind() override { ++unlocks; }

    size_t CountResults() {
        std::lock_guard<std::mutex> hold(lock);
        return results.size();
    }

    std::vector<std::string> results;
    std::atomic<int> unlocks{0};
};

} // namespace testing_support
