#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kits/kernel/Thread.h"
#include "transfer/TransferStateFile.h"

// Keeps the kept downloads in their file as they change: the latest list
// handed in is written atomically on a thread of its own, at most once every
// interval, so that a queue that changes many times a second costs a few
// writes. What was written before stays whole whenever the program ends.
class TransferStateKeeper {
public:
    static constexpr bigtime_t kInterval = 250'000;

    // log gets a line when the file cannot be written. Any thread.
    TransferStateKeeper(std::string path, std::function<void(const std::string&)> log,
                        bigtime_t interval = kInterval);
    // Stops, writing what waits.
    ~TransferStateKeeper();
    TransferStateKeeper(const TransferStateKeeper&) = delete;
    TransferStateKeeper& operator=(const TransferStateKeeper&) = delete;

    // Any thread, never waits for the disk: entries are the list to keep
    // from now on.
    void Keep(std::vector<KeptTransfer> entries);
    // Any thread but the keeper's: writes what waits now and returns once it
    // is in the file. False when it could not be written.
    bool Flush();
    // Any thread but the keeper's: writes what waits and ends the thread;
    // later lists are written at once, on the caller's thread.
    void Stop();

private:
    // Runs on the keeper thread.
    void Run();
    // The caller holds lock; it is let go while the file is written.
    bool WritePending(std::unique_lock<std::mutex>& hold);

    const std::string path;
    const std::function<void(const std::string&)> log;
    const bigtime_t interval;
    std::mutex lock;
    std::condition_variable changed;
    std::optional<std::vector<KeptTransfer>> pending;
    bool writing = false;
    bool stopping = false;
    bool failedBefore = false;
    Thread thread;
};
