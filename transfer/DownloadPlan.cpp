#include "transfer/DownloadPlan.h"

#include <algorithm>

#include "transfer/TransferIds.h"

namespace {

constexpr bigtime_t kSecond = 1'000'000;

bool Holds(TransferState state) {
    switch (state) {
    case TransferState::Asking:
    case TransferState::Connecting:
    case TransferState::Transferring:
    case TransferState::Stalled:
        return true;
    default:
        return false;
    }
}

// A download whose transfer may begin or end now: one that holds a place,
// or one whose holder was asked to push it.
bool Runs(TransferState state) {
    return Holds(state) || state == TransferState::WaitingForPush;
}

KeptState KeptOf(TransferState state) {
    switch (state) {
    case TransferState::Queued:
        return KeptState::Queued;
    case TransferState::Paused:
        return KeptState::Paused;
    case TransferState::Retrying:
    case TransferState::RemotelyQueued:
        return KeptState::Retrying;
    case TransferState::Failed:
    case TransferState::Cancelled:
        return KeptState::Failed;
    case TransferState::Complete:
        return KeptState::Complete;
    default:
        return KeptState::Running;
    }
}

} // namespace

DownloadPlan::DownloadPlan(int places) : places(places) {}

DownloadPlan::Entry* DownloadPlan::Find(uint64 id) {
    const auto it =
        std::find_if(entries.begin(), entries.end(), [id](const Entry& e) { return e.id == id; });
    return it == entries.end() ? nullptr : &*it;
}

const DownloadPlan::Entry* DownloadPlan::Find(uint64 id) const {
    return const_cast<DownloadPlan*>(this)->Find(id);
}

uint64 DownloadPlan::Add(const std::string& holder, const std::string& remoteName, uint64 size,
                         const std::string& digest, std::vector<DownloadSource> others,
                         bool* added) {
    std::lock_guard<std::mutex> hold(lock);
    const DownloadSource wanted{holder, remoteName};
    for (const Entry& entry : entries) {
        if (!IsFinished(entry.state) &&
            std::find(entry.sources.begin(), entry.sources.end(), wanted) != entry.sources.end()) {
            if (added != nullptr)
                *added = false;
            return entry.id;
        }
    }
    if (added != nullptr)
        *added = true;
    Entry entry;
    entry.id = NextTransferId();
    entry.sources.push_back({holder, remoteName});
    for (DownloadSource& other : others) {
        if (entry.sources.size() >= kMaxSources + 1)
            break;
        if (std::find(entry.sources.begin(), entry.sources.end(), other) == entry.sources.end())
            entry.sources.push_back(std::move(other));
    }
    entry.size = size;
    entry.digest = digest;
    entries.push_back(std::move(entry));
    return entries.back().id;
}

std::vector<uint64> DownloadPlan::Restore(const std::vector<KeptTransfer>& kept, bigtime_t now) {
    std::lock_guard<std::mutex> hold(lock);
    std::vector<uint64> ids;
    // Running ones first: they had their turn when the run ended.
    std::vector<const KeptTransfer*> ordered;
    for (const KeptTransfer& k : kept)
        if (k.state == KeptState::Running)
            ordered.push_back(&k);
    for (const KeptTransfer& k : kept)
        if (k.state != KeptState::Running)
            ordered.push_back(&k);
    for (const KeptTransfer* k : ordered) {
        Entry entry;
        entry.id = NextTransferId();
        entry.sources.push_back({k->holder, k->remoteName});
        entry.size = k->size;
        entry.digest = k->digest;
        entry.path = k->localPath;
        entry.tries = k->tries;
        entry.note = k->note;
        switch (k->state) {
        case KeptState::Paused:
            entry.state = TransferState::Paused;
            break;
        case KeptState::Failed:
            entry.state = TransferState::Failed;
            break;
        case KeptState::Complete:
            entry.state = TransferState::Complete;
            break;
        case KeptState::Retrying:
            entry.state = TransferState::Retrying;
            entry.due = now;
            break;
        default:
            entry.state = TransferState::Queued;
            break;
        }
        entry.held = true;
        entry.earlier = true;
        ids.push_back(entry.id);
        entries.push_back(std::move(entry));
    }
    TrimHistory();
    return ids;
}

void DownloadPlan::Release() {
    std::lock_guard<std::mutex> hold(lock);
    for (Entry& entry : entries)
        entry.held = false;
}

int DownloadPlan::Waiting() const {
    std::lock_guard<std::mutex> hold(lock);
    return static_cast<int>(std::count_if(entries.begin(), entries.end(), [](const Entry& e) {
        return e.state == TransferState::Queued;
    }));
}

int DownloadPlan::Holding() const {
    std::lock_guard<std::mutex> hold(lock);
    return static_cast<int>(std::count_if(entries.begin(), entries.end(),
                                          [](const Entry& e) { return Holds(e.state); }));
}

int DownloadPlan::Ahead(uint64 id) const {
    std::lock_guard<std::mutex> hold(lock);
    int ahead = 0;
    for (const Entry& entry : entries) {
        if (entry.id == id)
            return ahead;
        ahead += entry.state == TransferState::Queued ? 1 : 0;
    }
    return -1;
}

void DownloadPlan::Abandon(uint64 id, const std::string& why) {
    std::lock_guard<std::mutex> hold(lock);
    Entry* entry = Find(id);
    if (entry == nullptr || IsFinished(entry->state))
        return;
    entry->state = TransferState::Failed;
    entry->note = why;
}

void DownloadPlan::Afresh(uint64 id) {
    std::lock_guard<std::mutex> hold(lock);
    Entry* entry = Find(id);
    if (entry == nullptr || !Holds(entry->state))
        return;
    entry->state = TransferState::Queued;
    entry->path.clear();
    entry->kept = 0;
    entry->afresh = true;
}

void DownloadPlan::KeptBytes(uint64 id, uint64 bytes) {
    std::lock_guard<std::mutex> hold(lock);
    if (Entry* entry = Find(id))
        entry->kept = bytes;
}

std::vector<DownloadPlan::Start> DownloadPlan::Due(bigtime_t now) {
    std::lock_guard<std::mutex> hold(lock);
    int holding = static_cast<int>(std::count_if(entries.begin(), entries.end(),
                                                 [](const Entry& e) { return Holds(e.state); }));
    std::vector<Start> due;
    for (Entry& entry : entries) {
        if (holding >= places)
            break;
        const bool waited = (entry.state == TransferState::Retrying ||
                             entry.state == TransferState::RemotelyQueued) &&
                            entry.due <= now;
        if ((entry.state != TransferState::Queued && !waited) || entry.held)
            continue;
        entry.state = TransferState::Asking;
        entry.place = -1;
        entry.earlier = false;
        const DownloadSource& source = entry.sources[entry.source];
        due.push_back({entry.id, source.user, source.remoteName, entry.size, entry.digest,
                       entry.path, entry.afresh});
        holding++;
    }
    return due;
}

std::optional<bigtime_t> DownloadPlan::NextWake() const {
    std::lock_guard<std::mutex> hold(lock);
    std::optional<bigtime_t> next;
    for (const Entry& entry : entries) {
        if (entry.state == TransferState::Retrying || entry.state == TransferState::RemotelyQueued)
            next = std::min(next.value_or(entry.due), entry.due);
    }
    return next;
}

void DownloadPlan::Running(uint64 id, TransferState state, const std::string& partPath) {
    std::lock_guard<std::mutex> hold(lock);
    Entry* entry = Find(id);
    if (entry == nullptr || !Runs(entry->state))
        return;
    entry->state = state;
    entry->earlier = false;
    if (!partPath.empty()) {
        entry->path = partPath;
        entry->afresh = false;
    }
    const std::string& user = entry->sources[entry->source].user;
    entry->note = entry->source == 0 ? std::string() : "Continues From " + user;
}

void DownloadPlan::Failed(uint64 id, FailureCause cause, bigtime_t now) {
    std::lock_guard<std::mutex> hold(lock);
    Entry* entry = Find(id);
    if (entry == nullptr || !Runs(entry->state))
        return;
    if (!FailureCanPass(cause)) {
        entry->state = TransferState::Failed;
        entry->note = FailureText(cause);
        return;
    }
    entry->failedThisRound++;
    entry->source = (entry->source + 1) % entry->sources.size();
    if (entry->failedThisRound < entry->sources.size()) {
        // Another holder of the same file: asked at once, from the .part.
        entry->state = TransferState::Queued;
        entry->note = "Continues From " + entry->sources[entry->source].user;
        return;
    }
    entry->failedThisRound = 0;
    entry->tries++;
    entry->state = TransferState::Retrying;
    entry->due = now + RetryDelaySeconds(entry->tries) * kSecond;
    entry->note = FailureText(cause);
}

uint64 DownloadPlan::FailWaiting(const std::string& holder, const std::string& remoteName,
                                 FailureCause cause, bigtime_t now) {
    uint64 id = 0;
    {
        std::lock_guard<std::mutex> hold(lock);
        for (Entry& entry : entries) {
            const DownloadSource& source = entry.sources[entry.source];
            if (entry.state == TransferState::Queued && !entry.held && source.user == holder &&
                source.remoteName == remoteName) {
                entry.state = TransferState::Asking;
                id = entry.id;
                break;
            }
        }
    }
    if (id != 0)
        Failed(id, cause, now);
    return id;
}

void DownloadPlan::RemotelyQueued(uint64 id, int32 place, int32 waitSeconds, bigtime_t now) {
    std::lock_guard<std::mutex> hold(lock);
    Entry* entry = Find(id);
    if (entry == nullptr || !Holds(entry->state))
        return;
    entry->state = TransferState::RemotelyQueued;
    entry->place = place;
    entry->due = now + (waitSeconds > 0 ? waitSeconds : kRemoteQueueWaitSeconds) * kSecond;
    entry->note = FailureText(FailureCause::QueueFull);
}

void DownloadPlan::Completed(uint64 id, const std::string& path, DigestVerdict verdict) {
    std::lock_guard<std::mutex> hold(lock);
    Entry* entry = Find(id);
    if (entry == nullptr || IsFinished(entry->state))
        return;
    entry->state = TransferState::Complete;
    entry->path = path;
    entry->verdict = verdict;
    entry->note = verdict == DigestVerdict::Differs   ? std::string(kDigestDiffers)
                  : verdict == DigestVerdict::Matches ? std::string(kDigestMatches)
                                                      : std::string();
    TrimHistory();
}

std::vector<uint64> DownloadPlan::ServerGone(bigtime_t now) {
    std::lock_guard<std::mutex> hold(lock);
    std::vector<uint64> asked;
    // Only what waits for the server's answer: a download under way goes on
    // over its own connection.
    for (const Entry& entry : entries)
        if (entry.state == TransferState::Asking)
            asked.push_back(entry.id);
    for (const uint64 id : asked) {
        if (Entry* entry = Find(id)) {
            // Every holder is out of reach alike: no other source is tried.
            entry->tries++;
            entry->failedThisRound = 0;
            entry->state = TransferState::Retrying;
            entry->due = now + RetryDelaySeconds(entry->tries) * kSecond;
            entry->note = FailureText(FailureCause::ServerGone);
        }
    }
    return asked;
}

bool DownloadPlan::Pause(uint64 id) {
    std::lock_guard<std::mutex> hold(lock);
    Entry* entry = Find(id);
    if (entry == nullptr || IsFinished(entry->state) || entry->state == TransferState::Paused)
        return false;
    const bool held = Holds(entry->state);
    entry->state = TransferState::Paused;
    entry->note.clear();
    return held;
}

void DownloadPlan::Resume(uint64 id) {
    std::lock_guard<std::mutex> hold(lock);
    Entry* entry = Find(id);
    if (entry != nullptr && entry->state == TransferState::Paused)
        entry->state = TransferState::Queued;
}

void DownloadPlan::Retry(uint64 id, bigtime_t now) {
    std::lock_guard<std::mutex> hold(lock);
    Entry* entry = Find(id);
    if (entry == nullptr)
        return;
    switch (entry->state) {
    case TransferState::Failed:
    case TransferState::Cancelled:
        entry->state = TransferState::Queued;
        entry->note.clear();
        break;
    case TransferState::Retrying:
    case TransferState::RemotelyQueued:
        entry->due = now;
        break;
    default:
        break;
    }
}

bool DownloadPlan::Cancel(uint64 id) {
    std::lock_guard<std::mutex> hold(lock);
    Entry* entry = Find(id);
    if (entry == nullptr || IsFinished(entry->state))
        return false;
    const bool held = Holds(entry->state);
    entry->state = TransferState::Cancelled;
    entry->note = "Cancelled";
    return held;
}

void DownloadPlan::Remove(const std::vector<uint64>& ids) {
    std::lock_guard<std::mutex> hold(lock);
    std::erase_if(entries, [&](const Entry& e) {
        return IsFinished(e.state) && std::find(ids.begin(), ids.end(), e.id) != ids.end();
    });
}

void DownloadPlan::ClearFinished() {
    std::lock_guard<std::mutex> hold(lock);
    std::erase_if(entries, [](const Entry& e) { return IsFinished(e.state); });
}

size_t DownloadPlan::AddSources(uint64 id, const std::vector<DownloadSource>& sources) {
    std::lock_guard<std::mutex> hold(lock);
    Entry* entry = Find(id);
    if (entry == nullptr)
        return 0;
    size_t added = 0;
    for (const DownloadSource& source : sources) {
        if (entry->sources.size() >= kMaxSources + 1)
            break;
        if (std::find(entry->sources.begin(), entry->sources.end(), source) ==
            entry->sources.end()) {
            entry->sources.push_back(source);
            added++;
        }
    }
    return added;
}

TransferEvent DownloadPlan::EventOf(const Entry& entry, bigtime_t now) const {
    TransferEvent event;
    event.id = entry.id;
    event.direction = TransferDirection::Down;
    event.state = entry.state;
    const DownloadSource& source = entry.sources[entry.source];
    event.user = source.user;
    event.remoteName = source.remoteName;
    event.localPath = entry.path;
    event.size = entry.size;
    event.done = entry.state == TransferState::Complete ? entry.size : entry.kept;
    event.reason = entry.note;
    if (entry.state == TransferState::Retrying || entry.state == TransferState::RemotelyQueued)
        event.retryInSeconds =
            static_cast<int32>(std::max<bigtime_t>(0, (entry.due - now + kSecond - 1) / kSecond));
    event.queuePlace = entry.state == TransferState::RemotelyQueued ? entry.place : -1;
    event.fromEarlierRun = entry.earlier;
    return event;
}

std::optional<TransferEvent> DownloadPlan::Event(uint64 id, bigtime_t now) const {
    std::lock_guard<std::mutex> hold(lock);
    const Entry* entry = Find(id);
    if (entry == nullptr)
        return std::nullopt;
    return EventOf(*entry, now);
}

std::vector<TransferEvent> DownloadPlan::Events(bigtime_t now) const {
    std::lock_guard<std::mutex> hold(lock);
    std::vector<TransferEvent> events;
    events.reserve(entries.size());
    for (const Entry& entry : entries)
        events.push_back(EventOf(entry, now));
    return events;
}

std::vector<KeptTransfer> DownloadPlan::Kept() const {
    std::lock_guard<std::mutex> hold(lock);
    std::vector<KeptTransfer> kept;
    kept.reserve(entries.size());
    for (const Entry& entry : entries) {
        // What the user cancelled is not wanted any more.
        if (entry.state == TransferState::Cancelled)
            continue;
        KeptTransfer k;
        k.state = KeptOf(entry.state);
        k.tries = entry.tries;
        k.size = entry.size;
        k.digest = entry.digest;
        k.holder = entry.sources[entry.source].user;
        k.remoteName = entry.sources[entry.source].remoteName;
        // Empty for a download that has not begun: it has no .part yet.
        k.localPath = entry.path;
        k.note = entry.note;
        kept.push_back(std::move(k));
    }
    return kept;
}

std::optional<DownloadSource> DownloadPlan::File(uint64 id) const {
    std::lock_guard<std::mutex> hold(lock);
    const Entry* entry = Find(id);
    if (entry == nullptr)
        return std::nullopt;
    return entry->sources[entry->source];
}

std::string DownloadPlan::Digest(uint64 id) const {
    std::lock_guard<std::mutex> hold(lock);
    const Entry* entry = Find(id);
    return entry != nullptr ? entry->digest : std::string();
}

void DownloadPlan::TrimHistory() {
    size_t finished = static_cast<size_t>(std::count_if(
        entries.begin(), entries.end(), [](const Entry& e) { return IsFinished(e.state); }));
    for (auto it = entries.begin(); it != entries.end() && finished > kHistory;) {
        if (IsFinished(it->state)) {
            it = entries.erase(it);
            finished--;
        } else {
            ++it;
        }
    }
}
