#pragma once

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kits/support/SupportDefs.h"
#include "transfer/DigestCheck.h"
#include "transfer/RetrySchedule.h"
#include "transfer/TransferEvent.h"
#include "transfer/TransferStateFile.h"

// Another user's copy of a download's file.
struct DownloadSource {
    std::string user;
    std::string remoteName;
    bool operator==(const DownloadSource&) const = default;
};

// The downloads the user wants, in order, and what each is doing: which
// ones may be asked for now, when a failed one is tried again and from whom,
// which finished ones the history keeps. It moves no byte itself: the
// downloads service asks the server and runs the transfers, tells the plan
// how each went, and shows and keeps what the plan says. Times are
// system_time() microseconds. Any thread; the plan takes its own lock and
// nothing else.
class DownloadPlan {
public:
    // Finished downloads the history keeps, the oldest going first.
    static constexpr size_t kHistory = 500;
    // Other holders a download keeps, the first ones found.
    static constexpr size_t kMaxSources = 50;

    // A download to be asked for now.
    struct Start {
        uint64 id = 0;
        std::string holder;
        std::string remoteName;
        uint64 size = 0;
        std::string digest;
        // The .part it goes on from; empty for a download never begun.
        std::string partPath;
        // Into a new .part: a .part of its name that is there is another
        // file's (the holder's file changed), and is left alone.
        bool afresh = false;
    };

    // places: downloads asked for or running at once.
    explicit DownloadPlan(int places);

    // A new download at the end of the queue; its id. A file of the holder's
    // that an unfinished download already wants is not added again: the id
    // is that download's, and added (when given) says false.
    uint64 Add(const std::string& holder, const std::string& remoteName, uint64 size,
               const std::string& digest, std::vector<DownloadSource> others = {},
               bool* added = nullptr);
    // The downloads of an earlier run, in their order: queued, running and
    // retrying ones wait their turn (the running first) once Release is
    // called, paused and failed ones stay so, complete ones are history.
    // Their ids.
    std::vector<uint64> Restore(const std::vector<KeptTransfer>& kept, bigtime_t now);
    // The restored downloads may be asked for from now on (the client has
    // logged in).
    void Release();

    // The downloads whose turn it is at now: queued ones while places are
    // free, retrying and remotely queued ones whose wait has passed. Each is
    // Asking from then on.
    std::vector<Start> Due(bigtime_t now);
    // The next moment something becomes due by itself; nothing when nothing
    // waits for a time.
    std::optional<bigtime_t> NextWake() const;

    // The holder connects or bytes move (a pushed one too); partPath is the
    // .part they go to.
    void Running(uint64 id, TransferState state, const std::string& partPath);
    // The download (a pushed one too) ended early for cause. A cause that can pass tries the
    // next source at once, while this round of its sources is not through,
    // and otherwise waits its turn on the retry schedule; one that cannot
    // pass fails it. A later failure keeps the .part it names.
    void Failed(uint64 id, FailureCause cause, bigtime_t now);
    // As Failed, for the waiting download whose holder and name these are
    // (the server refused it before it was asked for); its id, 0 for none.
    uint64 FailWaiting(const std::string& holder, const std::string& remoteName, FailureCause cause,
                       bigtime_t now);
    // The holder's queue is full: asked again after waitSeconds (the
    // default when it said none), with its place shown when it said one.
    void RemotelyQueued(uint64 id, int32 place, int32 waitSeconds, bigtime_t now);
    // Every byte came and the file has its final name at path.
    void Completed(uint64 id, const std::string& path, DigestVerdict verdict);
    // The server connection ended: every download asked for and not yet
    // answered waits on the retry schedule (ServerGone); their ids.
    std::vector<uint64> ServerGone(bigtime_t now);
    // The download cannot go on and no retry would change that: it fails
    // with why as its note.
    void Abandon(uint64 id, const std::string& why);
    // The holder's file is another than the .part's: the download is asked
    // for again at once into a new .part.
    void Afresh(uint64 id);

    // The download's .part holds bytes now (what a try left, or what a
    // restored download's .part holds): the bytes its events say are done
    // while it does not run.
    void KeptBytes(uint64 id, uint64 bytes);

    // The user's commands. Ids the plan does not know, or that the command
    // does not fit, are passed over. True when the download was running or
    // asked for, so that its transfer must be ended.
    bool Pause(uint64 id);
    void Resume(uint64 id);
    // A failed, retrying, cancelled or remotely queued one is asked for at
    // once, from its .part.
    void Retry(uint64 id, bigtime_t now);
    bool Cancel(uint64 id);
    // Forgets finished downloads: the ones named, or all of them.
    void Remove(const std::vector<uint64>& ids);
    void ClearFinished();
    // Other holders of the download's file; ones it has already are passed
    // over. How many were new.
    size_t AddSources(uint64 id, const std::vector<DownloadSource>& sources);

    // Downloads waiting for their turn; downloads asked for or running; how
    // many wait before id.
    int Waiting() const;
    int Holding() const;
    int Ahead(uint64 id) const;

    // What each download looks like now (while it runs, done and speed are
    // the service's; otherwise done is what its .part keeps).
    std::optional<TransferEvent> Event(uint64 id, bigtime_t now) const;
    std::vector<TransferEvent> Events(bigtime_t now) const;
    // What the state file keeps: every download and the history, in order.
    std::vector<KeptTransfer> Kept() const;
    // The download's file as the search for other sources wants it.
    std::optional<DownloadSource> File(uint64 id) const;
    // The digest announced for the download's file; empty when none was.
    std::string Digest(uint64 id) const;

private:
    struct Entry {
        uint64 id = 0;
        TransferState state = TransferState::Queued;
        std::vector<DownloadSource> sources; // the first is whom it began from
        size_t source = 0;                   // the one asked now
        size_t failedThisRound = 0;
        uint32 tries = 0;
        uint64 size = 0;
        std::string digest;
        std::string path; // the .part, or the final file once complete
        uint64 kept = 0;  // the bytes the .part holds
        // Restored, and not run in this run yet.
        bool earlier = false;
        std::string note;
        bigtime_t due = 0; // Retrying, RemotelyQueued: when it is asked again
        int32 place = -1;
        DigestVerdict verdict = DigestVerdict::NotChecked;
        // Restored: waits for Release before it is asked for.
        bool held = false;
        // Asked for again into a new .part, until it has one.
        bool afresh = false;
    };

    // The caller holds lock.
    Entry* Find(uint64 id);
    const Entry* Find(uint64 id) const;
    TransferEvent EventOf(const Entry& entry, bigtime_t now) const;
    void TrimHistory();

    const int places;
    mutable std::mutex lock;
    std::deque<Entry> entries;
};
