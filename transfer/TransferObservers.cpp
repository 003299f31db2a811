#include "transfer/TransferObservers.h"

void TransferObservers::Add(TransferObserver* observer) {
    observers.Add(observer);
}

void TransferObservers::Remove(TransferObserver* observer) {
    observers.Remove(observer);
}

void TransferObservers::TransferChanged(const TransferEvent& event) {
    observers.TellEach([&](TransferObserver* observer) { observer->TransferChanged(event); });
}
