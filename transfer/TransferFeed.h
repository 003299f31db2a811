#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "kits/app/Messenger.h"
#include "kits/support/SupportDefs.h"
#include "transfer/TransferEvent.h"
#include "transfer/TransferRows.h"

// The transfers of a run as the transfers list shows them: the observer
// the downloads and uploads services report to, keeping every transfer's
// row for the whole run (a list window may come and go), and waking the
// window attached to it at most every kTickInterval while rows change or
// run, so that a burst of events costs the window one update.
class TransferFeed : public TransferObserver {
public:
    static constexpr bigtime_t kTickInterval = 250'000;
    // Microseconds on one steady clock; system_time() unless a test gives
    // its own.
    using Clock = std::function<bigtime_t()>;

    explicit TransferFeed(Clock clock = {});
    ~TransferFeed() override;
    TransferFeed(const TransferFeed&) = delete;
    TransferFeed& operator=(const TransferFeed&) = delete;

    // Any thread; waits for no window, only for this feed's own short lock.
    void TransferChanged(const TransferEvent& event) override;

    // Any thread: window is sent what, one message at a time (the next
    // once it has collected), while rows change or run. One window at a
    // time; attaching another replaces it.
    void Attach(const BMessenger& window, uint32 what);
    void Detach();
    // Any thread: target is sent what once, when the first transfer of the
    // run appears (at once when one has already); downloads kept from an
    // earlier run do not count until they run.
    void WhenFirstTransfer(const BMessenger& target, uint32 what);

    struct Changes {
        // Rows changed since the generation asked for, in arrival order.
        std::vector<TransferRow> rows;
        // Set when rows went since then: ids then holds every row's id.
        bool removed = false;
        std::vector<uint64> ids;
        uint64 generation = 0;
    };
    // Any thread (the attached window's): works the figures out for now and
    // gives what changed after generation since (0: everything).
    Changes Collect(uint64 since);

    // Any thread: forgets finished rows; all of them.
    void Remove(const std::vector<uint64>& ids);
    void ClearFinished();

    // Any thread.
    std::optional<TransferRow> Find(uint64 id) const;
    int32 Running(TransferDirection direction) const;

private:
    // Runs on the feed's ticker thread.
    void RunTicker();
    // The caller holds lock.
    void Wake();

    const Clock clock;
    mutable std::mutex lock;
    std::condition_variable wake;
    TransferRows rows;
    BMessenger window;
    uint32 tickWhat = 0;
    // A tick was sent and not yet collected.
    bool posted = false;
    // Rows changed since the last collection.
    bool dirty = false;
    bool ending = false;
    BMessenger firstTarget;
    uint32 firstWhat = 0;
    bool firstSeen = false;
    std::thread ticker;
};
