#pragma once

#include <mutex>
#include <vector>

#include "transfer/TransferEvent.h"

// The observers a service reports its transfers to, as one observer: each
// event goes to every observer added, in the order they were added. Any
// thread; the list's lock is not held while an observer runs, so an
// observer may be added or removed meanwhile (one removed may still get
// an event that was under way).
class TransferObservers : public TransferObserver {
public:
    // observer must stay valid until removed.
    void Add(TransferObserver* observer);
    void Remove(TransferObserver* observer);

    void TransferChanged(const TransferEvent& event) override;

private:
    std::mutex lock;
    std::vector<TransferObserver*> observers;
};
