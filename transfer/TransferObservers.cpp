#include "transfer/TransferObservers.h"

#include <algorithm>

void TransferObservers::Add(TransferObserver* observer) {
    std::lock_guard<std::mutex> hold(lock);
    observers.push_back(observer);
}

void TransferObservers::Remove(TransferObserver* observer) {
    std::lock_guard<std::mutex> hold(lock);
    std::erase(observers, observer);
}

void TransferObservers::TransferChanged(const TransferEvent& event) {
    std::vector<TransferObserver*> told;
    {
        std::lock_guard<std::mutex> hold(lock);
        told = observers;
    }
    for (TransferObserver* observer : told)
        observer->TransferChanged(event);
}
