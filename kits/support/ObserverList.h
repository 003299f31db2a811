#pragma once

#include <condition_variable>
#include <mutex>
#include <vector>

// Observers told of something in the order they were added. Any thread; the
// list's lock is not held while an observer runs, so observers may be added
// meanwhile, and Remove waits for what is being told, so the observer
// removed may go as soon as it returns.
template <class Observer> class ObserverList {
public:
    // observer must stay valid until removed.
    void Add(Observer* observer) {
        std::lock_guard<std::mutex> hold(lock);
        observers.push_back(observer);
    }

    // Returns once nobody is being told anything. Never call it from inside
    // an observer.
    void Remove(Observer* observer) {
        std::unique_lock<std::mutex> hold(lock);
        std::erase(observers, observer);
        idle.wait(hold, [this] { return telling == 0; });
    }

    // Calls tell(observer) for each observer added.
    template <class Tell> void TellEach(const Tell& tell) {
        std::vector<Observer*> told;
        {
            std::lock_guard<std::mutex> hold(lock);
            told = observers;
            ++telling;
        }
        for (Observer* observer : told)
            tell(observer);
        {
            std::lock_guard<std::mutex> hold(lock);
            --telling;
        }
        idle.notify_all();
    }

private:
    std::mutex lock;
    std::condition_variable idle;
    std::vector<Observer*> observers;
    // Tellings under way, on any thread.
    int telling = 0;
};
