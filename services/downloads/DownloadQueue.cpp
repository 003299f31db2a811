#include "services/downloads/DownloadQueue.h"

#include <algorithm>

#include "transfer/TransferIds.h"

uint64 DownloadQueue::NewId() {
    return NextTransferId();
}

int DownloadQueue::Add(Entry entry, bigtime_t now, Changes& changes) {
    std::lock_guard<std::mutex> hold(lock);
    if (closed)
        return -1;
    const int ahead = static_cast<int>(std::count_if(
        entries.begin(), entries.end(), [](auto& e) { return e.state == Entry::State::Queued; }));
    entry.state = Entry::State::Queued;
    entries.push_back(std::move(entry));
    Update(now, changes);
    return ahead;
}

std::optional<DownloadQueue::Entry> DownloadQueue::Take(std::deque<Entry>::iterator it) {
    Entry taken = std::move(*it);
    entries.erase(it);
    return taken;
}

std::optional<DownloadQueue::Entry> DownloadQueue::TakeOffer(const std::string& holder,
                                                             const std::string& fileName,
                                                             bigtime_t now, Changes& changes) {
    std::lock_guard<std::mutex> hold(lock);
    Update(now, changes);
    for (Entry& entry : entries) {
        if (entry.state == Entry::State::Asked && entry.holder == holder &&
            entry.fileName == fileName) {
            entry.state = Entry::State::Running;
            return entry;
        }
    }
    return std::nullopt;
}

std::optional<DownloadQueue::Entry> DownloadQueue::Refuse(const std::string& holder,
                                                          const std::string& fileName,
                                                          bigtime_t now, Changes& changes) {
    std::lock_guard<std::mutex> hold(lock);
    std::optional<Entry> taken;
    // The asked one first: the server answers what it was asked.
    for (const Entry::State state : {Entry::State::Asked, Entry::State::Queued}) {
        const auto it = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) {
            return e.state == state && e.holder == holder && e.fileName == fileName;
        });
        if (it != entries.end()) {
            taken = Take(it);
            break;
        }
    }
    Update(now, changes);
    return taken;
}

std::optional<DownloadQueue::Entry> DownloadQueue::Cancel(uint64 id, bigtime_t now,
                                                          Changes& changes) {
    std::lock_guard<std::mutex> hold(lock);
    const auto it =
        std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.id == id; });
    if (it == entries.end())
        return std::nullopt;
    if (it->state == Entry::State::Running)
        return *it;
    std::optional<Entry> taken = Take(it);
    Update(now, changes);
    return taken;
}

std::optional<DownloadQueue::Entry> DownloadQueue::Ended(uint64 id, bigtime_t now,
                                                         Changes& changes) {
    std::lock_guard<std::mutex> hold(lock);
    const auto it = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) {
        return e.id == id && e.state == Entry::State::Running;
    });
    std::optional<Entry> taken;
    if (it != entries.end())
        taken = Take(it);
    Update(now, changes);
    return taken;
}

bool DownloadQueue::Retry(uint64 id, bigtime_t now, Changes& changes) {
    std::lock_guard<std::mutex> hold(lock);
    for (Entry& entry : entries) {
        if (entry.id == id && entry.state == Entry::State::Running) {
            entry.state = Entry::State::Asked;
            entry.askedAt = now;
            entry.mayResume = false;
            entry.observed = false;
            changes.ask.push_back(entry);
            return true;
        }
    }
    return false;
}

std::vector<DownloadQueue::Entry> DownloadQueue::Close() {
    std::lock_guard<std::mutex> hold(lock);
    closed = true;
    std::vector<Entry> all(std::make_move_iterator(entries.begin()),
                           std::make_move_iterator(entries.end()));
    entries.clear();
    return all;
}

int DownloadQueue::Waiting() {
    std::lock_guard<std::mutex> hold(lock);
    return static_cast<int>(std::count_if(entries.begin(), entries.end(), [](const Entry& e) {
        return e.state == Entry::State::Queued;
    }));
}

int DownloadQueue::Holding() {
    std::lock_guard<std::mutex> hold(lock);
    return static_cast<int>(entries.size()) -
           static_cast<int>(std::count_if(entries.begin(), entries.end(),
                                          [](auto& e) { return e.state == Entry::State::Queued; }));
}

void DownloadQueue::Update(bigtime_t now, Changes& changes) {
    for (auto it = entries.begin(); it != entries.end();) {
        if (it->state == Entry::State::Asked && now - it->askedAt >= kAnswerTime) {
            changes.lapsed.push_back(std::move(*it));
            it = entries.erase(it);
        } else {
            ++it;
        }
    }
    int holding = 0;
    for (const Entry& entry : entries)
        holding += entry.state != Entry::State::Queued ? 1 : 0;
    for (Entry& entry : entries) {
        if (holding >= places)
            break;
        if (entry.state != Entry::State::Queued)
            continue;
        entry.state = Entry::State::Asked;
        entry.askedAt = now;
        changes.ask.push_back(entry);
        holding++;
    }
}
