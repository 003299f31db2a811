#pragma once

#include "kits/support/ObserverList.h"
#include "transfer/TransferEvent.h"

// The observers a service reports its transfers to, as one observer: each
// event goes to every observer added, in the order they were added. Any
// thread; the list's lock is not held while an observer runs, so an
// observer may be added meanwhile.
class TransferObservers : public TransferObserver {
public:
    // observer must stay valid until removed.
    void Add(TransferObserver* observer);
    // Returns once no event is being told to anybody, so that observer may
    // go at once. Never call it from inside an observer.
    void Remove(TransferObserver* observer);

    void TransferChanged(const TransferEvent& event) override;

private:
    ObserverList<TransferObserver> observers;
};
