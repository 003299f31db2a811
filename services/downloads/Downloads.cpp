#include "services/downloads/Downloads.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <string_view>

#include "kits/app/LooperUnlocked.h"
#include "kits/kernel/OS.h"
#include "kits/storage/Entry.h"
#include "search/SearchTexts.h"
#include "server/LogSink.h"
#include "server/MessageTypes.h"
#include "server/ServerProtocol.h"
#include "services/session/Session.h"
#include "services/uploads/Uploads.h"
#include "sharing/ShareScanner.h"
#include "transfer/PeerProtocol.h"
#include "transfer/TransferDescriptors.h"
#include "transfer/TransferHost.h"
#include "transfer/TransferProgress.h"
#include "transfer/Upload.h"

namespace {

// The digest the share scan announces for the file at path.
std::optional<std::string> DigestOf(const std::string& path) {
    if (const std::optional<SharedFileFacts> facts = AnalyseSharedFile(path.c_str()))
        return facts->md5;
    return std::nullopt;
}

// A kept download whose .part is gone while its final name holds a file of
// the download's size was renamed by an earlier run that ended before it
// could note so: it is complete (checked against its digest as any other),
// not fetched again under a numbered name.
bool TakeBackRenamed(KeptTransfer& kept) {
    if (kept.state == KeptState::Complete || kept.state == KeptState::Failed ||
        !kept.localPath.ends_with(".part"))
        return false;
    const std::string final = kept.localPath.substr(0, kept.localPath.size() - 5);
    const BEntry entry(final.c_str());
    off_t size = 0;
    if (BEntry(kept.localPath.c_str()).Exists() || entry.IsSymLink() || !entry.IsFile() ||
        entry.GetSize(&size) != B_OK || static_cast<uint64>(size) != kept.size)
        return false;
    const DigestVerdict verdict = CompareDigests(DigestOf(final), kept.digest);
    kept.state = KeptState::Complete;
    kept.localPath = final;
    kept.note = verdict == DigestVerdict::Differs   ? std::string(kDigestDiffers)
                : verdict == DigestVerdict::Matches ? std::string(kDigestMatches)
                                                    : std::string();
    return true;
}

// The download's thread has its connection to the holder, or opens it.
bool HoldsItsConnection(TransferState state) {
    return state == TransferState::Connecting || state == TransferState::Transferring ||
           state == TransferState::Stalled;
}

} // namespace

Downloads::Downloads(Session& session, Uploads& uploads, TransferHost& host, LogSink& log,
                     BLooper* owner)
    : session(session), uploads(uploads), host(host), log(log), owner(owner) {
    session.WatchSend(MT_DOWNLOAD_REQUEST, [this](const char* text) { RememberRequest(text); });
    session.Handle(MT_DOWNLOAD_INFO, [this](const char* payload, unsigned short length) {
        NewDownload(payload, length);
    });
    session.Handle(MT_DOWNLOAD_ERROR,
                   [this](const char* payload, unsigned short) { RefuseDownload(payload); });
    session.Handle(MT_QUEUE_FULL, [this](const char* payload, unsigned short) {
        const std::optional<QueueFull> full = ParseQueueFull(payload);
        if (!full)
            return;
        this->log.LogMessage(
            (full->holder + " Is Busy: " + full->fileName + " Queued There" +
             (full->place > 0 ? ", Place " + std::to_string(full->place) : std::string()))
                .c_str(),
            LOG_STATUS);
        DownloadQueue::Changes changes;
        if (const std::optional<DownloadQueue::Entry> entry =
                queue.Refuse(full->holder, full->fileName, system_time(), changes)) {
            plan.RemotelyQueued(entry->id, full->place, full->waitSeconds, system_time());
            Pump(entry->id);
            WakeRetries();
        }
        ApplyQueueChanges(changes);
    });
    session.Handle(MT_SERVER_ERROR, [this](const char* payload, unsigned short length) {
        if (length != 0)
            ServerError(payload);
    });
    session.AddConnectionObserver(this);
    if (!retryThread.Start("Download Retries", [this] { RetryLoop(); }))
        log.LogMessage("Downloads Will Not Be Retried: No Thread For It", LOG_ERROR);
}

Downloads::~Downloads() {
    Stop();
}

void Downloads::KeepIn(const std::string& path) {
    if (path.empty() || keeper)
        return;
    const std::optional<std::string> folder = DownloadDirectory(host.DownloadPath());
    std::vector<KeptTransfer> kept =
        LoadTransferState(path, folder.value_or(""), [this](const std::string& line) {
            log.LogMessage(line.c_str(), LOG_ERROR);
        });
    for (KeptTransfer& entry : kept) {
        if (TakeBackRenamed(entry))
            log.LogMessage(
                ("Download Of " + entry.remoteName + " Complete: " + entry.localPath).c_str(),
                entry.note == kDigestDiffers ? LOG_ERROR : LOG_STATUS);
    }
    const std::vector<uint64> ids = plan.Restore(kept, system_time());
    // Their rows say what the .part files hold.
    for (const uint64 id : ids) {
        const std::optional<TransferEvent> event = plan.Event(id, system_time());
        off_t size = 0;
        if (event && !IsFinished(event->state) && !event->localPath.empty() &&
            BEntry(event->localPath.c_str()).GetSize(&size) == B_OK && size > 0)
            plan.KeptBytes(id, static_cast<uint64>(size));
    }
    keeper = std::make_unique<TransferStateKeeper>(
        path, [this](const std::string& line) { log.LogMessage(line.c_str(), LOG_ERROR); });
    if (!ids.empty())
        log.LogMessage(("Kept Downloads Taken Back: " + std::to_string(ids.size())).c_str(),
                       LOG_STATUS);
    for (const uint64 id : ids)
        ReportPlan(id);
    keeper->Keep(plan.Kept());
    bool now = false;
    {
        std::lock_guard<std::mutex> hold(retryLock);
        now = online;
    }
    if (now) {
        plan.Release();
        WakeRetries();
    }
}

void Downloads::ConnectionChanged(bool connected) {
    {
        std::lock_guard<std::mutex> hold(retryLock);
        online = connected;
        pumpWanted = true;
    }
    if (connected) {
        plan.Release();
    } else {
        // What the server was asked and has not answered is lost with it.
        for (const uint64 id : plan.ServerGone(system_time())) {
            DownloadQueue::Changes changes;
            (void)queue.Cancel(id, system_time(), changes);
        }
    }
    retryWake.notify_all();
}

void Downloads::WakeRetries() {
    {
        std::lock_guard<std::mutex> hold(retryLock);
        pumpWanted = true;
    }
    retryWake.notify_all();
}

void Downloads::RetryLoop() {
    std::unique_lock<std::mutex> hold(retryLock);
    while (!retryStop) {
        const bigtime_t now = system_time();
        const std::optional<bigtime_t> next = plan.NextWake();
        // Each second while something waits, so that its row counts down.
        bigtime_t until = now + (next ? 1'000'000 : 60'000'000);
        if (next)
            until = std::min(until, std::max(now, *next));
        retryWake.wait_for(hold, std::chrono::microseconds(std::max<bigtime_t>(until - now, 1000)),
                           [this] { return retryStop || pumpWanted; });
        if (retryStop)
            return;
        pumpWanted = false;
        hold.unlock();
        for (const TransferEvent& event : plan.Events(system_time())) {
            if (event.state == TransferState::Retrying ||
                event.state == TransferState::RemotelyQueued)
                observers.TransferChanged(event);
        }
        Pump();
        hold.lock();
    }
}

void Downloads::AddObserver(TransferObserver* observer) {
    observers.Add(observer);
}

void Downloads::RemoveObserver(TransferObserver* observer) {
    observers.Remove(observer);
}

void Downloads::Report(const DownloadQueue::Entry& entry, TransferState state,
                       const std::string& reason, int32 queuePlace) {
    if (!entry.observed)
        return;
    TransferEvent event;
    event.id = entry.id;
    event.direction = TransferDirection::Down;
    event.state = state;
    event.user = entry.holder;
    event.remoteName = entry.fileName;
    event.size = entry.resultSize.value_or(0);
    event.reason = reason;
    event.queuePlace = queuePlace;
    if (const std::optional<TransferEvent> planned = plan.Event(entry.id, system_time())) {
        if (reason.empty())
            event.reason = planned->reason;
        event.done = planned->done;
    }
    observers.TransferChanged(event);
}

TransferObserver* Downloads::ClaimPush(std::string_view holder, std::string_view fileName,
                                       TransferEvent* start) {
    std::lock_guard<std::mutex> hold(pushesLock);
    for (auto at = awaitedPushes.begin(); at != awaitedPushes.end(); ++at) {
        if (TrimmedName(at->user) != TrimmedName(holder) || at->remoteName != fileName)
            continue;
        if (start != nullptr)
            *start = *at;
        awaitedPushes.erase(at);
        return &pushTries;
    }
    return nullptr;
}

void Downloads::PushChanged(const TransferEvent& event) {
    const uint64 id = event.id;
    // The push's first event: the download runs, into the .part it names.
    if (const std::optional<TransferEvent> planned = plan.Event(id, system_time());
        planned && planned->state == TransferState::WaitingForPush) {
        plan.Running(id, TransferState::Transferring, event.localPath);
        if (keeper && !IsFinished(event.state))
            keeper->Keep(plan.Kept());
    }
    if (!IsFinished(event.state)) {
        tries.TransferChanged(event);
        return;
    }
    DigestVerdict verdict = DigestVerdict::NotChecked;
    if (event.state == TransferState::Complete) {
        verdict = CompareDigests(DigestOf(event.localPath), plan.Digest(id));
        // Kept under its final name all the same: the user decides.
        if (verdict == DigestVerdict::Differs)
            log.LogMessage(
                ("Download Of " + event.remoteName + " " + kDigestDiffers + ": " + event.localPath)
                    .c_str(),
                LOG_ERROR);
        plan.Completed(id, event.localPath, verdict);
        tries.TransferChanged(event);
    } else {
        // A push cut short is a failed try of the download, retried as any.
        plan.KeptBytes(id, event.done);
        plan.Failed(id, PushFailure(event.reason), system_time());
    }
    // As a download's end: the plan is kept, and said when its row has not.
    Pump(verdict == DigestVerdict::NotChecked && event.state == TransferState::Complete ? 0 : id);
    WakeRetries();
}

void Downloads::RememberRequest(const char* text) {
    if (const std::optional<UploadRequest> asked = ParseUploadRequest(text)) {
        std::lock_guard<std::mutex> hold(requestsLock);
        requestedDownloads.emplace_back(TrimmedName(asked->requester), asked->fileName);
        if (requestedDownloads.size() > 32)
            requestedDownloads.pop_front();
    }
}

uint64 Downloads::Request(std::string_view resultLine) {
    return Request(resultLine, {});
}

uint64 Downloads::Request(std::string_view resultLine,
                          const std::vector<std::string>& otherResultLines) {
    const std::optional<ResultDownload> result = ParseResultDownload(resultLine);
    if (!result)
        return 0;
    FileSource wanted{result->holder, result->fileName, result->size.value_or(0), result->digest};
    std::vector<DownloadSource> others;
    for (const std::string& line : otherResultLines) {
        if (const std::optional<FileSource> other = SourceFromResult(line)) {
            if (other->user != wanted.user && IsSameFile(wanted, *other))
                others.push_back({other->user, other->remoteName});
        }
    }
    {
        // Holders the run has seen in earlier results count too.
        std::lock_guard<std::mutex> hold(sourcesLock);
        for (const FileSource& seen : seenSources) {
            if (seen.user != wanted.user && IsSameFile(wanted, seen))
                others.push_back({seen.user, seen.remoteName});
        }
    }
    bool added = false;
    const uint64 id = plan.Add(result->holder, result->fileName, wanted.size, result->digest,
                               std::move(others), &added);
    if (!added) {
        const std::optional<TransferEvent> already = plan.Event(id, system_time());
        const bool running = already && HoldsItsConnection(already->state);
        log.LogMessage(("Download Of " + result->fileName + " From " + result->holder +
                        (running ? " Is Already Running" : " Is Already Queued"))
                           .c_str(),
                       LOG_STATUS);
        return id;
    }
    const int ahead = plan.Ahead(id);
    // The observers show the request from now on, and cancel it by its id.
    ReportPlan(id);
    {
        std::lock_guard<std::mutex> guard(downloadsLock);
        if (downloadsStopped) {
            plan.Abandon(id, "Not Started");
            ReportPlan(id);
            return id;
        }
    }
    if (ahead + plan.Holding() >= kMaxDownloads) {
        log.LogMessage(("Download Of " + result->fileName + " From " + result->holder +
                        " Queued: " + std::to_string(std::max(0, ahead)) + " Ahead Of It")
                           .c_str(),
                       LOG_STATUS);
        std::optional<TransferEvent> event = plan.Event(id, system_time());
        if (event) {
            event->queuePlace = ahead;
            observers.TransferChanged(*event);
        }
    }
    Pump();
    return id;
}

void Downloads::SawResult(const char* line) {
    const std::optional<FileSource> source = SourceFromResult(line);
    if (!source)
        return;
    {
        std::lock_guard<std::mutex> hold(sourcesLock);
        seenSources.push_back(*source);
        // A run's worth of results, the oldest going first.
        if (seenSources.size() > 5000)
            seenSources.pop_front();
    }
    for (const TransferEvent& event : plan.Events(system_time())) {
        if (IsFinished(event.state) || event.user == source->user)
            continue;
        const std::optional<DownloadSource> file = plan.File(event.id);
        if (file && IsSameFile({event.user, file->remoteName, event.size, {}}, *source) &&
            plan.AddSources(event.id, {{source->user, source->remoteName}}) > 0 &&
            event.state == TransferState::Retrying)
            plan.Retry(event.id, system_time());
    }
}

void Downloads::ReportPlan(uint64 id) {
    if (std::optional<TransferEvent> event = plan.Event(id, system_time()))
        observers.TransferChanged(*event);
}

void Downloads::Pump(uint64 id) {
    bool stopped = false;
    {
        std::lock_guard<std::mutex> guard(downloadsLock);
        stopped = downloadsStopped;
    }
    if (id != 0)
        ReportPlan(id);
    if (!stopped) {
        DownloadQueue::Changes changes;
        for (const DownloadPlan::Start& start : plan.Due(system_time())) {
            DownloadQueue::Entry entry;
            entry.id = start.id;
            entry.holder = start.holder;
            entry.fileName = start.remoteName;
            entry.resultSize = start.size;
            entry.partPath = start.partPath;
            entry.mayResume = !start.afresh;
            entry.digest = start.digest;
            (void)queue.Add(std::move(entry), system_time(), changes);
        }
        ApplyQueueChanges(changes);
    }
    if (keeper)
        keeper->Keep(plan.Kept());
}

bool Downloads::CancelRunning(uint64 id) {
    DownloadQueue::Changes changes;
    const std::optional<DownloadQueue::Entry> entry = queue.Cancel(id, system_time(), changes);
    bool told = false;
    if (entry && entry->state == DownloadQueue::Entry::State::Running) {
        std::lock_guard<std::mutex> guard(downloadsLock);
        for (Download* download : runningDownloads) {
            if (download->RequestId() == id) {
                download->Cancel();
                told = true;
            }
        }
    }
    return told;
}

void Downloads::Cancel(uint64 id) {
    const std::optional<TransferEvent> before = plan.Event(id, system_time());
    if (!before || IsFinished(before->state))
        return;
    const bool running = HoldsItsConnection(before->state);
    (void)plan.Cancel(id);
    const bool told = CancelRunning(id);
    // A running download says so itself as it ends.
    if (!running)
        log.LogMessage(
            ("Download Of " + before->remoteName + " From " + before->user + " Cancelled").c_str(),
            LOG_ERROR);
    // A download told to end reports itself once it has, with what its .part
    // keeps: a report from here could overtake that one.
    Pump(told ? 0 : id);
}

void Downloads::Cancel(const std::vector<uint64>& ids) {
    for (const uint64 id : ids)
        Cancel(id);
}

void Downloads::Pause(const std::vector<uint64>& ids) {
    for (const uint64 id : ids) {
        // As Cancel: one told to end reports itself.
        if (!(plan.Pause(id) && CancelRunning(id)))
            ReportPlan(id);
    }
    Pump();
}

void Downloads::Resume(const std::vector<uint64>& ids) {
    for (const uint64 id : ids) {
        plan.Resume(id);
        ReportPlan(id);
    }
    Pump();
}

void Downloads::Retry(const std::vector<uint64>& ids) {
    for (const uint64 id : ids) {
        plan.Retry(id, system_time());
        ReportPlan(id);
    }
    Pump();
}

void Downloads::FindOtherSources(const std::vector<uint64>& ids) {
    for (const uint64 id : ids) {
        const std::optional<DownloadSource> file = plan.File(id);
        if (!file)
            continue;
        // The words of the file's own name, without its folders and type.
        std::string leaf = file->remoteName.substr(file->remoteName.find_last_of("/\\") + 1);
        const size_t dot = leaf.rfind('.');
        if (dot != std::string::npos && dot > 0)
            leaf.resize(dot);
        std::string words;
        for (char& c : leaf) {
            const bool letter = std::isalnum(static_cast<unsigned char>(c)) != 0 ||
                                static_cast<unsigned char>(c) >= 0x80;
            if (letter)
                words += c;
            else if (!words.empty() && words.back() != ' ')
                words += ' ';
        }
        while (!words.empty() && words.back() == ' ')
            words.pop_back();
        if (words.empty())
            continue;
        log.LogMessage(("Looking For Other Sources Of " + file->remoteName).c_str(), LOG_STATUS);
        session.QueueServerMessage(FormatFindString(words, "", "100").c_str(), MT_SEARCH);
    }
}

void Downloads::Remove(const std::vector<uint64>& ids) {
    plan.Remove(ids);
    Pump();
}

void Downloads::ClearFinished() {
    plan.ClearFinished();
    Pump();
}

void Downloads::RefuseDownload(const char* text) {
    session.AssertIncomingThread();
    const std::optional<DownloadRefusal> refusal = ParseDownloadRefusal(text);
    if (!refusal)
        return;
    DownloadQueue::Changes changes;
    const std::optional<DownloadQueue::Entry> entry =
        queue.Refuse(refusal->holder, refusal->fileName, system_time(), changes);
    log.LogMessage(("Download Of " + refusal->fileName + " From " + refusal->holder +
                    " Failed: " + refusal->holder + " Is Not Online Or The File Is Not Available")
                       .c_str(),
                   LOG_ERROR);
    ApplyQueueChanges(changes);
    const uint64 id = entry ? entry->id
                            : plan.FailWaiting(refusal->holder, refusal->fileName,
                                               FailureCause::NotOnline, system_time());
    if (entry)
        plan.Failed(id, FailureCause::NotOnline, system_time());
    if (id != 0) {
        Pump(id);
        WakeRetries();
    }
}

void Downloads::ApplyQueueChanges(const DownloadQueue::Changes& changes) {
    for (const DownloadQueue::Entry& entry : changes.lapsed) {
        log.LogMessage(("Download Of " + entry.fileName + " From " + entry.holder +
                        " Failed: The Server Did Not Answer In 10 Minutes")
                           .c_str(),
                       LOG_ERROR);
        plan.Failed(entry.id, FailureCause::NotOnline, system_time());
        ReportPlan(entry.id);
    }
    for (const DownloadQueue::Entry& entry : changes.ask) {
        Report(entry, TransferState::Asking);
        session.QueueServerMessage(FormatDownloadRequest(entry.holder, entry.fileName).c_str(),
                                   MT_DOWNLOAD_REQUEST);
    }
}

void Downloads::NewDownload(const char* text, unsigned short /*length*/) {
    session.AssertIncomingThread();
    const std::optional<DownloadInfo> info = ParseDownloadInfo(text);
    if (!info)
        return;
    DownloadQueue::Changes changes;
    std::optional<DownloadQueue::Entry> entry =
        queue.TakeOffer(info->holder, info->fileName, system_time(), changes);
    if (!entry) {
        log.LogMessage(("Ignored An Offer Of " + info->fileName + " From " + info->holder +
                        ": No Download Of It Was Asked For")
                           .c_str(),
                       LOG_ERROR);
        ApplyQueueChanges(changes);
        return;
    }
    if (DownloadDigest(text) == kFirewallError) {
        log.LogMessage(("Cannot Download " + info->fileName + ": Both You And " + info->holder +
                        " Are Firewalled")
                           .c_str(),
                       LOG_ERROR);
        (void)queue.Ended(entry->id, system_time(), changes);
        plan.Abandon(entry->id, "Both Firewalled");
        ApplyQueueChanges(changes);
        Pump(entry->id);
        return;
    }
    if (info->port <= 0) {
        log.LogMessage("Asking Remote client for file", LOG_STATUS);
        uploads.ExpectPush(info->holder, info->fileName, entry->resultSize);
        session.QueueServerMessage(FormatPushRequest(info->holder, info->fileName).c_str(),
                                   MT_PUSH_REQUEST);
        // The push, when it comes, reports as this download (ClaimPush);
        // its place in the queue is free now.
        if (entry->observed) {
            TransferEvent awaited;
            awaited.id = entry->id;
            awaited.user = info->holder;
            awaited.remoteName = info->fileName;
            awaited.size = entry->resultSize.value_or(0);
            std::lock_guard<std::mutex> hold(pushesLock);
            awaitedPushes.push_back(awaited);
            if (awaitedPushes.size() > 64)
                awaitedPushes.pop_front();
        }
        (void)queue.Ended(entry->id, system_time(), changes);
        plan.Running(entry->id, TransferState::WaitingForPush, "");
        Report(*entry, TransferState::WaitingForPush, "Pushed By " + info->holder);
        ApplyQueueChanges(changes);
        Pump();
        return;
    }
    if (!IsPeerAddress(info->address)) {
        log.LogMessage(("Refused To Download " + info->fileName + " From " + info->holder +
                        ": The Server Gave The Address " + DottedAddress(info->address) +
                        ", Which Is No Peer's")
                           .c_str(),
                       LOG_ERROR);
        (void)queue.Ended(entry->id, system_time(), changes);
        plan.Abandon(entry->id, "Refused");
        ApplyQueueChanges(changes);
        Pump(entry->id);
        return;
    }
    plan.Running(entry->id, TransferState::Connecting, "");
    if (!StartDownload(text, *entry)) {
        (void)queue.Ended(entry->id, system_time(), changes);
        plan.Abandon(entry->id, "Not Started");
        ReportPlan(entry->id);
    }
    ApplyQueueChanges(changes);
    Pump();
}

bool Downloads::StartDownload(const char* acknowledgement, const DownloadQueue::Entry& entry) {
    // Logged without the lock, as the server's errors are.
    TransferDescriptors::Hold held = TransferDescriptors::Take(
        host.Descriptors(), TransferDescriptors::kPerTransfer, TransferDescriptors::Whose::Own);
    if (!held) {
        log.LogMessage(("Cannot Download " + entry.fileName + " From " + entry.holder + ": " +
                        TransferDescriptors::kUsedUp)
                           .c_str(),
                       LOG_ERROR);
        return false;
    }
    std::lock_guard<std::mutex> guard(downloadsLock);
    if (downloadsStopped)
        return false;
    DownloadStart start{&host, acknowledgement, {}};
    start.options.requestId = entry.id;
    start.options.resultSize = entry.resultSize;
    start.options.mayResume = entry.mayResume;
    if (!entry.partPath.empty() && entry.mayResume)
        start.options.keptPart = entry.partPath;
    start.options.announcedDigest = entry.digest;
    start.options.digestOf = DigestOf;
    start.options.partOpened = [this, id = entry.id](const std::string& partPath) {
        plan.Running(id, TransferState::Transferring, partPath);
        if (keeper)
            keeper->Keep(plan.Kept());
    };
    if (entry.observed) {
        TransferEvent begun;
        begun.id = entry.id;
        begun.direction = TransferDirection::Down;
        begun.state = TransferState::Connecting;
        begun.user = entry.holder;
        begun.remoteName = entry.fileName;
        begun.size = entry.resultSize.value_or(0);
        // A download resumed from its .part starts from what that holds.
        if (const std::optional<TransferEvent> planned = plan.Event(entry.id, system_time()))
            begun.done = planned->done;
        start.options.progress = std::make_unique<TransferProgress>(&tries, std::move(begun));
    }
    downloadCount.fetch_add(1);
    if (!downloadWorkers.Start("Downloading Thread",
                               [start = std::move(start), held = std::move(held)]() mutable {
                                   DownloadLoop(std::move(start));
                                   held = TransferDescriptors::Hold();
                               })) {
        downloadCount.fetch_sub(1);
        return false;
    }
    return true;
}

void Downloads::ServerError(const char* text) {
    session.AssertIncomingThread();
    std::string lowered(text);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lowered.find("firewalled") != std::string::npos) {
        std::optional<std::pair<std::string, std::string>> named;
        {
            std::lock_guard<std::mutex> hold(requestsLock);
            for (auto it = requestedDownloads.rbegin(); it != requestedDownloads.rend(); ++it) {
                if (std::string_view(text).find(it->first) == std::string_view::npos)
                    continue;
                named = *it;
                requestedDownloads.erase(std::next(it).base());
                break;
            }
        }
        // Logged without the lock: the log may wait for the main window,
        // whose thread queues download requests.
        if (named) {
            log.LogMessage(("Cannot Download " + named->second + ": Both You And " + named->first +
                            " Are Firewalled")
                               .c_str(),
                           LOG_ERROR);
            return;
        }
    }
    log.LogMessage((std::string("Server: ") + text).c_str(), LOG_ERROR);
}

void Downloads::DownloadStarted(Download* download) {
    // Cancelled or paused between its offer and its thread's start, it ends
    // at once (the plan said so already).
    const std::optional<TransferEvent> planned = plan.Event(download->RequestId(), system_time());
    const bool wanted =
        planned && (planned->state == TransferState::Asking || HoldsItsConnection(planned->state));
    std::lock_guard<std::mutex> guard(downloadsLock);
    runningDownloads.insert(download);
    if (downloadsStopped || !wanted)
        download->Cancel();
}

void Downloads::DownloadEnded(Download* download, Download::Result result) {
    {
        // First: a cancel that still finds it here is reported below.
        std::lock_guard<std::mutex> guard(downloadsLock);
        runningDownloads.erase(download);
    }
    if (download != nullptr) {
        const uint64 id = download->RequestId();
        DownloadQueue::Changes changes;
        (void)queue.Ended(id, system_time(), changes);
        ApplyQueueChanges(changes);
        const bool complete = result == Download::Result::Complete;
        // What its .part holds now, for the row of a download that stopped.
        if (!download->TargetPath().empty())
            plan.KeptBytes(id, download->BytesKept());
        if (complete)
            plan.Completed(id, download->TargetPath(), download->Verdict());
        else if (result == Download::Result::SizeChanged)
            plan.Afresh(id);
        else if (const std::optional<FailureCause> cause = download->Cause())
            plan.Failed(id, *cause, system_time());
        // A download ended by the user or by the program's end needs no
        // change: the plan says what it became, and its row said nothing of
        // the end. A complete one has said so through its row, unless the
        // digest check has more to say.
        const std::optional<TransferEvent> now = plan.Event(id, system_time());
        const bool told = complete && now && now->state == TransferState::Complete &&
                          download->Verdict() == DigestVerdict::NotChecked;
        Pump(told ? 0 : id);
        WakeRetries();
    }
    // Last: once the place is free the service may be stopped.
    downloadCount.fetch_sub(1);
}

void Downloads::Stop() {
    {
        std::lock_guard<std::mutex> hold(retryLock);
        retryStop = true;
    }
    retryWake.notify_all();
    retryThread.Join();
    session.RemoveConnectionObserver(this);
    {
        std::lock_guard<std::mutex> guard(downloadsLock);
        // Stopped already: every thread was joined, and the owner may be gone.
        if (downloadsStopped)
            return;
        downloadsStopped = true;
        (void)queue.Close();
        downloadWorkers.Stop();
        for (Download* download : runningDownloads)
            download->Cancel();
    }
    {
        LooperUnlocked unlocked(owner);
        downloadWorkers.JoinAll();
    }
    // Last, once no download changes it any more.
    if (keeper) {
        keeper->Keep(plan.Kept());
        keeper->Stop();
    }
}
