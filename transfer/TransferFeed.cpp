#include "transfer/TransferFeed.h"

#include <chrono>

#include "kits/kernel/OS.h"

TransferFeed::TransferFeed(Clock clock)
    : clock(clock ? std::move(clock) : Clock([] { return system_time(); })) {}

TransferFeed::~TransferFeed() {
    {
        std::lock_guard<std::mutex> hold(lock);
        ending = true;
    }
    wake.notify_all();
    if (ticker.joinable())
        ticker.join();
}

void TransferFeed::TransferChanged(const TransferEvent& event) {
    BMessenger first;
    uint32 what = 0;
    {
        std::lock_guard<std::mutex> hold(lock);
        rows.Apply(event, clock());
        Wake();
        // Downloads kept from an earlier run are no transfer of this one.
        if (!firstSeen && !event.fromEarlierRun) {
            firstSeen = true;
            first = firstTarget;
            what = firstWhat;
        }
    }
    if (what != 0)
        (void)first.SendMessage(what);
}

void TransferFeed::Wake() {
    const bool sleeping = !dirty && !posted;
    dirty = true;
    if (sleeping)
        wake.notify_all();
}

void TransferFeed::Attach(const BMessenger& target, uint32 what) {
    {
        std::lock_guard<std::mutex> hold(lock);
        window = target;
        tickWhat = what;
        posted = false;
        dirty = true;
        if (!ticker.joinable())
            ticker = std::thread([this] { RunTicker(); });
    }
    wake.notify_all();
}

void TransferFeed::Detach() {
    std::lock_guard<std::mutex> hold(lock);
    window = BMessenger();
    tickWhat = 0;
}

void TransferFeed::WhenFirstTransfer(const BMessenger& target, uint32 what) {
    {
        std::lock_guard<std::mutex> hold(lock);
        if (!firstSeen) {
            firstTarget = target;
            firstWhat = what;
            return;
        }
    }
    (void)target.SendMessage(what);
}

TransferFeed::Changes TransferFeed::Collect(uint64 since) {
    std::lock_guard<std::mutex> hold(lock);
    rows.Tick(clock());
    Changes changes;
    changes.rows = rows.ChangedSince(since);
    changes.generation = rows.Generation();
    if (since > 0 && rows.RemovedAt() > since) {
        changes.removed = true;
        for (const TransferRow* row : rows.InOrder())
            changes.ids.push_back(row->event.id);
    }
    posted = false;
    dirty = false;
    wake.notify_all();
    return changes;
}

void TransferFeed::Remove(const std::vector<uint64>& ids) {
    std::lock_guard<std::mutex> hold(lock);
    rows.Remove(ids);
    Wake();
}

void TransferFeed::ClearFinished() {
    std::lock_guard<std::mutex> hold(lock);
    rows.ClearFinished();
    Wake();
}

std::optional<TransferRow> TransferFeed::Find(uint64 id) const {
    std::lock_guard<std::mutex> hold(lock);
    const TransferRow* row = rows.Find(id);
    return row != nullptr ? std::optional<TransferRow>(*row) : std::nullopt;
}

int32 TransferFeed::Running(TransferDirection direction) const {
    std::lock_guard<std::mutex> hold(lock);
    return rows.Running(direction);
}

void TransferFeed::RunTicker() {
    std::unique_lock<std::mutex> hold(lock);
    while (!ending) {
        const bool running = rows.Unfinished() > 0;
        if (tickWhat == 0 || posted || (!dirty && !running)) {
            wake.wait(hold);
            continue;
        }
        // One tick per interval, however many events arrive meanwhile.
        wake.wait_for(hold, std::chrono::microseconds(kTickInterval), [this] { return ending; });
        if (ending || tickWhat == 0)
            continue;
        const BMessenger target = window;
        const uint32 what = tickWhat;
        posted = true;
        hold.unlock();
        const bool sent = target.SendMessage(what) == B_OK;
        hold.lock();
        if (!sent && window == target) {
            window = BMessenger();
            tickWhat = 0;
            posted = false;
        }
    }
}
