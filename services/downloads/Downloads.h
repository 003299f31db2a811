#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kits/kernel/Thread.h"
#include "kits/kernel/WorkerThreads.h"
#include "search/FileSource.h"
#include "server/ConnectionObserver.h"
#include "services/downloads/DownloadQueue.h"
#include "services/uploads/TransferServices.h"
#include "transfer/Download.h"
#include "transfer/DownloadPlan.h"
#include "transfer/DownloadTryObserver.h"
#include "transfer/TransferCommands.h"
#include "transfer/TransferEvent.h"
#include "transfer/TransferObservers.h"
#include "transfer/TransferStateKeeper.h"

class BLooper;
class LogSink;
class Session;
class TransferHost;
class Uploads;

// The downloads service: the user's requests, the queue that holds them
// until a place is free (at most kMaxDownloads asked or running), the
// server's answers (204, 206, 620, and 404 about a request), and the
// running downloads, each on a thread of its own. It knows no window: every
// request and download is reported to the observers as TransferEvents keyed
// by the request's id, from the request ("Queued") to its end; windows
// cancel through the TransferCommands it implements.
//
// Downloads that fail for a reason that can pass are tried again by
// themselves, from another holder of the same file when the run has seen
// one, else on the retry schedule; the wanted downloads and the history are
// kept in the state file once KeepIn names it, and come back on the next
// start.
class Downloads : public TransferCommands,
                  public TransferServices::DownloadSide,
                  private ConnectionObserver {
public:
    // Everything given must outlive the service; host is what the download
    // threads run with (the client); owner as the session's.
    Downloads(Session& session, Uploads& uploads, TransferHost& host, LogSink& log, BLooper* owner);
    ~Downloads() override;
    Downloads(const Downloads&) = delete;
    Downloads& operator=(const Downloads&) = delete;

    // Any thread: observer is told of every request and download from now
    // on; it must stay valid until removed, or until the service has
    // stopped.
    void AddObserver(TransferObserver* observer);
    void RemoveObserver(TransferObserver* observer);

    // Any thread (the search window's Get): the user asks for the file of a
    // search result line. It waits in the queue until a place is free; then
    // the server is asked (203) and its answer starts it. The request's id,
    // 0 when the line names no file.
    uint64 Request(std::string_view resultLine);
    // As Request, with the result lines of other holders of the same file
    // as further sources.
    uint64 Request(std::string_view resultLine, const std::vector<std::string>& otherResultLines);
    // Runs on the owner's thread, once, after the settings are read: keeps
    // the downloads in the file at path from now on, and takes back the
    // ones it holds (shown at once, asked for after the login). An empty
    // path keeps nothing.
    void KeepIn(const std::string& path);
    // Runs on the incoming thread: a search result the run has seen; its
    // holder becomes a source of the downloads of the same file.
    void SawResult(const char* line);
    // Any thread (a transfer window's Cancel): ends request id, waiting,
    // asked or running.
    void Cancel(uint64 id);

    // TransferCommands; any thread. Pausing, resuming, retrying, other
    // sources and forgetting are not offered yet: those ids are passed over.
    void Cancel(const std::vector<uint64>& ids) override;
    void Pause(const std::vector<uint64>& ids) override;
    void Resume(const std::vector<uint64>& ids) override;
    void Retry(const std::vector<uint64>& ids) override;
    void FindOtherSources(const std::vector<uint64>& ids) override;
    void Remove(const std::vector<uint64>& ids) override;
    void ClearFinished() override;

    // Runs on the incoming thread: a 204. Starts the download the queue
    // asked for; text holds length bytes and a terminating zero.
    void NewDownload(const char* text, unsigned short length);
    // Runs on the incoming thread: a 206 ends the request it names.
    void RefuseDownload(const char* text);
    // Runs on the incoming thread: the server's error text (404).
    void ServerError(const char* text);

    // TransferServices::DownloadSide. Runs on a download thread: see
    // TransferHost.
    void DownloadStarted(Download* download) override;
    void DownloadEnded(Download* download, Download::Result result) override;

    // Runs on the owner's thread: takes every request out of the queue,
    // cancels the running downloads and waits for every download thread.
    // Later calls do nothing.
    void Stop();

    // Any thread: download threads running now; requests waiting for a
    // place; requests holding one (asked or running).
    int32 Running() const { return downloadCount.load(); }
    int Waiting() { return plan.Waiting(); }
    int Holding() { return plan.Holding(); }

private:
    // Runs on the incoming thread.
    void ConnectionChanged(bool online) override;
    // Any thread: asks for the downloads whose turn it is, keeps the plan
    // in the state file and tells the observers about id (0: none).
    void Pump(uint64 id = 0);
    void ReportPlan(uint64 id);
    // Runs on the retry thread: wakes for the next retry, or each second
    // while one waits, to count it down.
    void RetryLoop();
    void WakeRetries();
    // Any thread: ends the download of request id, if one runs; true when
    // one was told to end, which then reports what it became as it ends.
    bool CancelRunning(uint64 id);
    // Any thread: asks the server for what got a place, and reports what
    // lapsed.
    void ApplyQueueChanges(const DownloadQueue::Changes& changes);

public:
    // Any thread (a serving thread's): see TransferHost::ClaimPush.
    TransferObserver* ClaimPush(std::string_view holder, std::string_view fileName,
                                TransferEvent* start) override;

private:
    // Runs on the serving thread of a push that ClaimPush gave to a
    // download: what the push does becomes what the download does, as a
    // try's events do, and its events go on as a try's.
    void PushChanged(const TransferEvent& event);
    // What ClaimPush hands out.
    class PushTries : public TransferObserver {
    public:
        explicit PushTries(Downloads& downloads) : downloads(downloads) {}
        void TransferChanged(const TransferEvent& event) override { downloads.PushChanged(event); }

    private:
        Downloads& downloads;
    };

    // Any thread: tells the observers about entry, when they follow it.
    void Report(const DownloadQueue::Entry& entry, TransferState state,
                const std::string& reason = std::string(), int32 queuePlace = -1);
    // Runs on the incoming thread: the download thread for the answered entry.
    bool StartDownload(const char* acknowledgement, const DownloadQueue::Entry& entry);
    // Any thread: a 203 is queued; remembered so that the server's text
    // about it can name the file.
    void RememberRequest(const char* text);

    Session& session;
    Uploads& uploads;
    TransferHost& host;
    LogSink& log;
    BLooper* owner;
    TransferObservers observers;
    // Downloads whose holder was asked to push, each as its last event,
    // the oldest forgotten beyond 64; a push that arrives takes its own.
    std::mutex pushesLock;
    std::deque<TransferEvent> awaitedPushes;
    // Download threads running now; at most kMaxDownloads at a time.
    std::atomic<int32> downloadCount{0};
    // The downloads asked for, waiting, asked of the server or running.
    DownloadQueue queue{kMaxDownloads};
    // The downloads running now, so that they can be cancelled.
    std::mutex downloadsLock;
    std::set<Download*> runningDownloads;
    bool downloadsStopped = false;
    // The latest download requests (203) sent, holder and file name, newest
    // last, so that a server's text about one of them can name the file.
    std::mutex requestsLock;
    std::deque<std::pair<std::string, std::string>> requestedDownloads;
    // What the user wants, and what each wanted download does.
    DownloadPlan plan{kMaxDownloads};
    // What the rows of running tries report to: the service says how a try
    // that did not complete left its download.
    DownloadTryObserver tries{observers, plan};
    PushTries pushTries{*this};
    std::unique_ptr<TransferStateKeeper> keeper;
    // Other holders seen in this run's search results, newest last.
    std::mutex sourcesLock;
    std::deque<FileSource> seenSources;
    // The retry thread.
    std::mutex retryLock;
    std::condition_variable retryWake;
    bool retryStop = false;
    bool online = false;
    bool pumpWanted = false;
    Thread retryThread;
    // Last: joined before anything they use goes.
    WorkerThreads downloadWorkers;
};
