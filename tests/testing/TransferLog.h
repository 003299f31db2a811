#pragma once

// Records the TransferEvents a service reports, from any thread.

#include <map>
#include <mutex>
#include <vector>

#include "transfer/TransferEvent.h"

namespace testing_support {

class TransferLog : public TransferObserver {
public:
    void TransferChanged(const TransferEvent& event) override {
        std::lock_guard<std::mutex> hold(lock);
        events.push_back(event);
    }
    std::vector<TransferEvent> Events() {
        std::lock_guard<std::mutex> hold(lock);
        return events;
    }
    // The events of each transfer, by id, each in the order reported.
    std::map<uint64, std::vector<TransferEvent>> ById() {
        std::map<uint64, std::vector<TransferEvent>> byId;
        for (const TransferEvent& event : Events())
            byId[event.id].push_back(event);
        return byId;
    }

private:
    std::mutex lock;
    std::vector<TransferEvent> events;
};

} // namespace testing_support
