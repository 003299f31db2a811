#include "transfer/TransferObservers.h"

#include <algorithm>

void TransferObservers::Add(TransferObserver* observer) {
    std::lock_guard<std::mutex> hold(lock);
    observers.push_back(observer);
}

void TransferObservers::Remove(TransferObserver* observer) {
    std::unique_lock<std::mutex> hold(lock);
    std::erase(observers, observer);
    // An event under way may still be telling the one removed.
    idle.wait(hold, [this] { return telling == 0; });
}

void TransferObservers::TransferChanged(const TransferEvent& event) {
    std::vector<TransferObserver*> told;
    {
        std::lock_guard<std::mutex> hold(lock);
        told = observers;
        ++telling;
    }
    for (TransferObserver* observer : told)
        observer->TransferChanged(event);
    {
        std::lock_guard<std::mutex> hold(lock);
        --telling;
    }
    idle.notify_all();
}
