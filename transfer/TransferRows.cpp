/*
 * Keeps a table of transfers, fed by Apply with events and by Tick with the clock. Both run Work,
 * which derives the shown state, rate, time left and retry countdown from a row's last event and
 * its ring of byte samples. A second map, from arrival number to id, gives the rows their order,
 * so Apply and Erase change both maps together. Each change and each removal takes a new
 * generation number, by which a reader can ask for just what is new.
 */
#include "transfer/TransferRows.h"

#include <cmath>

namespace {

// Samples of a transfer's bytes are taken at most this often.
constexpr bigtime_t kSampleStep = 200'000;

// The states a download can be paused from, moving bytes included. A state added later falls to
// the default and cannot be paused until it is listed here.
bool IsDownloadWaiting(TransferState state) {
    switch (state) {
    case TransferState::Queued:
    case TransferState::Asking:
    case TransferState::Connecting:
    case TransferState::WaitingForPush:
    case TransferState::RemotelyQueued:
    case TransferState::Transferring:
    case TransferState::Stalled:
    case TransferState::Retrying:
        return true;
    default:
        return false;
    }
}

} // namespace

bool CanCancel(const TransferRow& row) {
    return !IsFinished(row.event.state);
}

bool CanPause(const TransferRow& row) {
    return row.event.direction == TransferDirection::Down && IsDownloadWaiting(row.event.state);
}

bool CanResume(const TransferRow& row) {
    return row.event.direction == TransferDirection::Down &&
           row.event.state == TransferState::Paused;
}

bool CanRetry(const TransferRow& row) {
    return row.event.direction == TransferDirection::Down &&
           (row.event.state == TransferState::Failed ||
            row.event.state == TransferState::Cancelled);
}

bool CanFindSources(const TransferRow& row) {
    return row.event.direction == TransferDirection::Down &&
           row.event.state != TransferState::Complete;
}

bool CanRemove(const TransferRow& row) {
    return IsFinished(row.event.state);
}

void TransferRows::Apply(const TransferEvent& event, bigtime_t now) {
    // A known id keeps its row and arrival number. An id that comes back after Erase gets a new
    // number and goes to the end.
    auto [found, added] = rows.try_emplace(event.id);
    Kept& kept = found->second;
    const TransferEvent before = kept.row.event;
    if (added) {
        kept.row.arrival = nextArrival++;
        order.emplace(kept.row.arrival, event.id);
    } else if (IsFinished(before.state)) {
        // Taken off here and added again below if the new state is finished too, so the count
        // stays right when a finished transfer repeats its state or starts again.
        finished--;
    }
    // Bytes already there when a download resumes must not pass for speed, so the first sample
    // after a start holds them as its base.
    const bool started = added || before.state != TransferState::Transferring;
    if (started || event.done < before.done) {
        // Counting begins afresh: a transfer that (re)starts, or one that
        // starts over from fewer bytes.
        kept.sampleCount = 0;
        kept.nextSample = 0;
    }
    if (started || event.done != before.done)
        kept.lastByte = now;
    // Saying the same number again does not restart the countdown: 30 said at 0 s and again at 10
    // s shows 20 at 10 s.
    if (event.state == TransferState::Retrying &&
        (before.state != TransferState::Retrying || event.retryInSeconds != before.retryInSeconds ||
         added))
        kept.retrySaid = now;
    const size_t newest = (kept.nextSample + kept.samples.size() - 1) % kept.samples.size();
    // Twenty samples at least 0.2 s apart reach back 3.8 s or more once the ring is full, which
    // covers the 3 s of kRateSpan.
    if (kept.sampleCount == 0 || now - kept.samples[newest].time >= kSampleStep) {
        kept.samples[kept.nextSample] = {now, event.done};
        kept.nextSample = (kept.nextSample + 1) % kept.samples.size();
        if (kept.sampleCount < kept.samples.size())
            kept.sampleCount++;
    }
    kept.row.event = event;
    Work(kept, now);
    Touch(kept);
    // This comes last because DropOldFinished may erase this very row, and kept would then refer
    // to nothing.
    if (IsFinished(event.state)) {
        finished++;
        DropOldFinished();
    }
}

void TransferRows::Work(Kept& kept, bigtime_t now) {
    TransferRow& row = kept.row;
    const TransferEvent& event = row.event;
    row.shown = event.state == TransferState::Transferring && now - kept.lastByte >= kStallTime
                    ? TransferState::Stalled
                    : event.state;
    row.rate = 0;
    if (row.shown == TransferState::Transferring && kept.sampleCount > 0) {
        // The newest sample at least kRateSpan old, else the oldest one.
        const size_t count = kept.sampleCount;
        const size_t capacity = kept.samples.size();
        // Capacity is added first so that the unsigned sum cannot wrap: 3 samples with nextSample
        // 3 give slot 0, a full ring with nextSample 5 gives slot 5.
        const size_t oldest = (kept.nextSample + capacity - count) % capacity;
        Sample from = kept.samples[oldest];
        // With samples at 0, 1, 2, 3 and 4 s and now at 4.5 s, the loop stops at 2 s and counts
        // from 1 s.
        for (size_t i = 1; i < count; i++) {
            const Sample& sample = kept.samples[(oldest + i) % capacity];
            if (now - sample.time < kRateSpan)
                break;
            from = sample;
        }
        // A first sample was taken at now, so there is no span to divide by and the rate stays 0.
        // The test on done keeps the unsigned difference from wrapping.
        if (now > from.time && event.done >= from.done)
            row.rate = static_cast<double>(event.done - from.done) * 1e6 /
                       static_cast<double>(now - from.time);
    }
    row.secondsLeft = -1;
    if (row.shown == TransferState::Transferring && row.rate > 0 && event.size > event.done)
        row.secondsLeft =
            static_cast<int64>(std::ceil(static_cast<double>(event.size - event.done) / row.rate));
    row.retryIn = -1;
    if (event.state == TransferState::Retrying && event.retryInSeconds >= 0) {
        // Rounded up below: 30 s announced with 0.5 s gone still shows 30, and 0 appears only once
        // the wait is over.
        const bigtime_t left =
            static_cast<bigtime_t>(event.retryInSeconds) * 1'000'000 - (now - kept.retrySaid);
        row.retryIn = left <= 0 ? 0 : static_cast<int32>((left + 999'999) / 1'000'000);
    }
}

void TransferRows::Tick(bigtime_t now) {
    for (auto& [id, kept] : rows) {
        if (IsFinished(kept.row.event.state))
            continue;
        const TransferRow before = kept.row;
        Work(kept, now);
        // A row whose figures came out the same keeps its generation, so ChangedSince does not
        // hand it out again.
        if (before.shown != kept.row.shown || before.rate != kept.row.rate ||
            before.secondsLeft != kept.row.secondsLeft || before.retryIn != kept.row.retryIn)
            Touch(kept);
    }
}

void TransferRows::Touch(Kept& kept) {
    kept.row.changed = ++generation;
}

void TransferRows::DropOldFinished() {
    // The oldest by arrival goes first, whenever it finished. The iterator moves on before Erase
    // takes its map node away.
    for (auto at = order.begin(); finished > kKeptFinished && at != order.end();) {
        const uint64 id = at->second;
        ++at;
        if (IsFinished(rows.at(id).row.event.state))
            Erase(id);
    }
}

void TransferRows::Erase(uint64 id) {
    const auto found = rows.find(id);
    if (found == rows.end())
        return;
    if (IsFinished(found->second.row.event.state))
        finished--;
    order.erase(found->second.row.arrival);
    rows.erase(found);
    // ChangedSince cannot return a row that is gone, so this number is how a reader learns of a
    // removal.
    removedAt = ++generation;
}

void TransferRows::Remove(const std::vector<uint64>& ids) {
    for (const uint64 id : ids) {
        const TransferRow* row = Find(id);
        if (row != nullptr && IsFinished(row->event.state))
            Erase(id);
    }
}

void TransferRows::ClearFinished() {
    for (auto at = order.begin(); at != order.end();) {
        const uint64 id = at->second;
        ++at;
        if (IsFinished(rows.at(id).row.event.state))
            Erase(id);
    }
}

// The pointer stays good while other rows come and go, since unordered_map does not move its
// elements, but not once this row is erased.
const TransferRow* TransferRows::Find(uint64 id) const {
    const auto found = rows.find(id);
    return found == rows.end() ? nullptr : &found->second.row;
}

std::vector<const TransferRow*> TransferRows::InOrder() const {
    std::vector<const TransferRow*> all;
    all.reserve(order.size());
    for (const auto& [arrival, id] : order)
        all.push_back(&rows.at(id).row);
    return all;
}

std::vector<TransferRow> TransferRows::ChangedSince(uint64 since) const {
    std::vector<TransferRow> changed;
    for (const auto& [arrival, id] : order) {
        const TransferRow& row = rows.at(id).row;
        if (row.changed > since)
            changed.push_back(row);
    }
    return changed;
}

// Goes by the service's state, so a transfer that Work shows as Stalled is still counted as
// Transferring.
int32 TransferRows::Running(TransferDirection direction) const {
    int32 count = 0;
    for (const auto& [id, kept] : rows) {
        const TransferState state = kept.row.event.state;
        const bool moving = state == TransferState::Connecting ||
                            state == TransferState::WaitingForPush ||
                            state == TransferState::Transferring || state == TransferState::Stalled;
        if (kept.row.event.direction == direction && moving)
            count++;
    }
    return count;
}
