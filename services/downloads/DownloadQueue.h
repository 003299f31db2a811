#pragma once

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kits/support/SupportDefs.h"

// The downloads the user asked for, in order, from the Get until their end:
// at most a fixed number hold a place at once (asked of the server, or
// running); the rest wait, and the first waiting one is asked for as soon as
// a place frees. Only what this queue asked for is accepted from the server.
// Any thread; the queue takes its own lock and nothing else.
class DownloadQueue {
public:
    // How long the server may take to answer a download request.
    static constexpr bigtime_t kAnswerTime = 600'000'000;

    struct Entry {
        enum class State { Queued, Asked, Running };
        uint64 id = 0;
        std::string holder;
        std::string fileName;
        std::optional<uint64> resultSize;
        bool mayResume = true;
        State state = State::Queued;
        bigtime_t askedAt = 0;
        // The request's events reach the observers; false once a retry asked
        // for it afresh, whose download then shows itself.
        bool observed = true;
        // The .part an earlier try wrote, and the announced digest.
        std::string partPath;
        std::string digest;
    };

    // What an operation changed besides its own entry: entries that now
    // hold a place and must be asked for, and asked ones that got no answer
    // in time and are gone.
    struct Changes {
        std::vector<Entry> ask;
        std::vector<Entry> lapsed;
    };

    explicit DownloadQueue(int places) : places(places) {}

    // A fresh id for an entry to be added, unique among every transfer of
    // the run.
    uint64 NewId();
    // Adds entry (its id from NewId) at the end. How many wait before it;
    // when it gets a place at once it is in changes.ask.
    int Add(Entry entry, bigtime_t now, Changes& changes);
    // The server offers the file: the asked entry of that holder and file
    // (asked less than kAnswerTime ago) now runs. Nothing when none matches.
    std::optional<Entry> TakeOffer(const std::string& holder, const std::string& fileName,
                                   bigtime_t now, Changes& changes);
    // Removes the waiting or asked entry of that holder and file.
    std::optional<Entry> Refuse(const std::string& holder, const std::string& fileName,
                                bigtime_t now, Changes& changes);
    // Removes entry id when it waits or is asked; a running one stays and
    // is returned as it is (its download is to be cancelled).
    std::optional<Entry> Cancel(uint64 id, bigtime_t now, Changes& changes);
    // The download of running entry id has ended: the entry goes.
    std::optional<Entry> Ended(uint64 id, bigtime_t now, Changes& changes);
    // The download of running entry id must be asked for again, without
    // resuming: the entry keeps its place and is in changes.ask.
    bool Retry(uint64 id, bigtime_t now, Changes& changes);
    // Takes every entry out; later additions are refused (Add returns -1).
    std::vector<Entry> Close();

    // Counts, for tests and the log.
    int Waiting();
    int Holding();

private:
    // The caller holds lock.
    void Update(bigtime_t now, Changes& changes);
    std::optional<Entry> Take(std::deque<Entry>::iterator it);

    const int places;
    std::mutex lock;
    std::deque<Entry> entries;
    bool closed = false;
};
