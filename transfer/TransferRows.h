#pragma once

#include <array>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "kits/support/SupportDefs.h"
#include "transfer/TransferEvent.h"

// One transfer as the transfers list shows it: the service's last word on
// it, with the figures the list works out itself over time.
struct TransferRow {
    TransferEvent event;
    // What the row says: the service's state, or Stalled when a transfer
    // has moved no byte for TransferRows::kStallTime.
    TransferState shown = TransferState::Queued;
    // Bytes per second over the last TransferRows::kRateSpan; 0 when
    // nothing arrives.
    double rate = 0;
    // Seconds until the whole file is there; -1 while unknown or stalled.
    int64 secondsLeft = -1;
    // Retrying: seconds until the next try.
    int32 retryIn = -1;
    // The order rows arrived in, from 0.
    uint64 arrival = 0;
    // The model's generation when this row last changed.
    uint64 changed = 0;
};

// Which of the list's commands fit a row.
bool CanCancel(const TransferRow& row);
bool CanPause(const TransferRow& row);
bool CanResume(const TransferRow& row);
bool CanRetry(const TransferRow& row);
bool CanRemove(const TransferRow& row);
bool CanFindSources(const TransferRow& row);

// The rows of every transfer of a run, one per transfer id, in the order
// they arrived. Finished rows beyond kKeptFinished go, oldest first. Time
// is given by the caller (microseconds, one clock for every call). Not
// thread-safe: its owner locks.
class TransferRows {
public:
    static constexpr size_t kKeptFinished = 1000;
    static constexpr bigtime_t kStallTime = 10'000'000;
    static constexpr bigtime_t kRateSpan = 3'000'000;

    // Takes the service's word on a transfer at time now.
    void Apply(const TransferEvent& event, bigtime_t now);
    // Works the derived figures (rate, time left, stalls, the retry count
    // down) out for time now.
    void Tick(bigtime_t now);
    // Drops rows that are finished (others stay); all finished rows.
    void Remove(const std::vector<uint64>& ids);
    void ClearFinished();

    const TransferRow* Find(uint64 id) const;
    size_t Count() const { return rows.size(); }
    // Every row, in arrival order.
    std::vector<const TransferRow*> InOrder() const;
    // The rows changed after generation since (copies).
    std::vector<TransferRow> ChangedSince(uint64 since) const;
    // Grows with every change; RemovedAt is the generation of the last
    // removal of a row.
    uint64 Generation() const { return generation; }
    uint64 RemovedAt() const { return removedAt; }
    // Transfers that a quit would stop, by direction: those connecting or
    // moving bytes. One that waits (queued here or by the holder, paused,
    // retrying later) is kept for the next run and not counted.
    int32 Running(TransferDirection direction) const;
    // Rows not finished, whatever they wait for.
    size_t Unfinished() const { return rows.size() - finished; }

private:
    struct Sample {
        bigtime_t time = 0;
        uint64 done = 0;
    };
    struct Kept {
        TransferRow row;
        // When the last byte arrived (or the transfer began moving bytes).
        bigtime_t lastByte = 0;
        // When Retrying was said, with its seconds.
        bigtime_t retrySaid = 0;
        std::array<Sample, 20> samples{};
        size_t sampleCount = 0;
        size_t nextSample = 0;
    };

    void Work(Kept& kept, bigtime_t now);
    void Touch(Kept& kept);
    void DropOldFinished();
    void Erase(uint64 id);

    std::unordered_map<uint64, Kept> rows;
    // Ids by arrival.
    std::map<uint64, uint64> order;
    uint64 nextArrival = 0;
    uint64 generation = 0;
    uint64 removedAt = 0;
    size_t finished = 0;
};
