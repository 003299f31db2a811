#include "transfer/TransferStateKeeper.h"

#include <chrono>

TransferStateKeeper::TransferStateKeeper(std::string path,
                                         std::function<void(const std::string&)> log,
                                         bigtime_t interval)
    : path(std::move(path)), log(std::move(log)), interval(interval) {
    if (!thread.Start("Transfer State Keeper", [this] { Run(); }))
        stopping = true;
}

TransferStateKeeper::~TransferStateKeeper() {
    Stop();
}

void TransferStateKeeper::Keep(std::vector<KeptTransfer> entries) {
    std::unique_lock<std::mutex> hold(lock);
    pending = std::move(entries);
    if (stopping && !thread.Joinable()) {
        (void)WritePending(hold);
        return;
    }
    changed.notify_all();
}

bool TransferStateKeeper::WritePending(std::unique_lock<std::mutex>& hold) {
    // One writer at a time, so that an older list never lands after a newer.
    changed.wait(hold, [this] { return !writing; });
    // Nothing left to write: the keeper thread took the list, and whether it
    // is in the file is what its write said.
    if (!pending)
        return !failedBefore;
    const std::string bytes = FormatTransferState(*pending);
    pending.reset();
    writing = true;
    hold.unlock();
    const bool written = WriteFileAtomically(path, bytes);
    hold.lock();
    writing = false;
    // One line when writing begins to fail, not one per change.
    if (!written && !failedBefore && log)
        log("The Transfer Queue Could Not Be Kept In " + path);
    failedBefore = !written;
    changed.notify_all();
    return written;
}

bool TransferStateKeeper::Flush() {
    std::unique_lock<std::mutex> hold(lock);
    return WritePending(hold);
}

void TransferStateKeeper::Stop() {
    {
        std::lock_guard<std::mutex> hold(lock);
        stopping = true;
    }
    changed.notify_all();
    thread.Join();
    (void)Flush();
}

void TransferStateKeeper::Run() {
    std::unique_lock<std::mutex> hold(lock);
    while (true) {
        changed.wait(hold, [this] { return stopping || pending.has_value(); });
        if (stopping)
            return;
        (void)WritePending(hold);
        // What comes in the next interval is written together after it.
        changed.wait_for(hold, std::chrono::microseconds(interval), [this] { return stopping; });
    }
}
