#include "core/Downloads.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <string_view>

#include "core/OwnerUnlocked.h"
#include "core/Session.h"
#include "core/Uploads.h"
#include "kits/kernel/OS.h"
#include "search/SearchTexts.h"
#include "server/LogSink.h"
#include "server/MessageTypes.h"
#include "server/ServerProtocol.h"
#include "transfer/PeerProtocol.h"
#include "transfer/TransferHost.h"
#include "transfer/TransferProgress.h"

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
        if (const std::optional<QueueFull> full = ParseQueueFull(payload))
            this->log.LogMessage(
                (full->holder + " Is Busy: " + full->fileName + " Queued There").c_str(),
                LOG_STATUS);
    });
    session.Handle(MT_SERVER_ERROR, [this](const char* payload, unsigned short length) {
        if (length != 0)
            ServerError(payload);
    });
}

Downloads::~Downloads() {
    Stop();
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
    observers.TransferChanged(event);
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
    const std::optional<ResultDownload> result = ParseResultDownload(resultLine);
    if (!result)
        return 0;
    DownloadQueue::Entry entry;
    entry.id = queue.NewId();
    entry.holder = result->holder;
    entry.fileName = result->fileName;
    entry.resultSize = result->size;
    // The observers show the request from now on, and cancel it by its id.
    Report(entry, TransferState::Queued);
    DownloadQueue::Changes changes;
    const DownloadQueue::Entry reported = entry;
    const int ahead = queue.Add(std::move(entry), system_time(), changes);
    if (ahead < 0) {
        Report(reported, TransferState::Failed, "Not Started");
        return reported.id;
    }
    if (changes.ask.empty() || changes.ask.back().id != reported.id) {
        log.LogMessage(("Download Of " + result->fileName + " From " + result->holder +
                        " Queued: " + std::to_string(ahead) + " Ahead Of It")
                           .c_str(),
                       LOG_STATUS);
        Report(reported, TransferState::Queued, std::string(), ahead);
    }
    ApplyQueueChanges(changes);
    return reported.id;
}

void Downloads::Cancel(uint64 id) {
    DownloadQueue::Changes changes;
    const std::optional<DownloadQueue::Entry> entry = queue.Cancel(id, system_time(), changes);
    if (entry && entry->state == DownloadQueue::Entry::State::Running) {
        std::lock_guard<std::mutex> guard(downloadsLock);
        for (Download* download : runningDownloads) {
            if (download->RequestId() == id)
                download->Cancel();
        }
        return;
    }
    if (entry) {
        log.LogMessage(
            ("Download Of " + entry->fileName + " From " + entry->holder + " Cancelled").c_str(),
            LOG_ERROR);
        Report(*entry, TransferState::Cancelled, "Cancelled");
    }
    ApplyQueueChanges(changes);
}

void Downloads::Cancel(const std::vector<uint64>& ids) {
    for (const uint64 id : ids)
        Cancel(id);
}

void Downloads::Pause(const std::vector<uint64>& /*ids*/) {}
void Downloads::Resume(const std::vector<uint64>& /*ids*/) {}
void Downloads::Retry(const std::vector<uint64>& /*ids*/) {}
void Downloads::FindOtherSources(const std::vector<uint64>& /*ids*/) {}
void Downloads::Remove(const std::vector<uint64>& /*ids*/) {}
void Downloads::ClearFinished() {}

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
    if (entry)
        Report(*entry, TransferState::Failed, "Not Available");
    ApplyQueueChanges(changes);
}

void Downloads::ApplyQueueChanges(const DownloadQueue::Changes& changes) {
    for (const DownloadQueue::Entry& entry : changes.lapsed) {
        log.LogMessage(("Download Of " + entry.fileName + " From " + entry.holder +
                        " Failed: The Server Did Not Answer In 10 Minutes")
                           .c_str(),
                       LOG_ERROR);
        Report(entry, TransferState::Failed, "No Answer");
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
        Report(*entry, TransferState::Failed, "Both Firewalled");
        ApplyQueueChanges(changes);
        return;
    }
    if (info->port <= 0) {
        log.LogMessage("Asking Remote client for file", LOG_STATUS);
        uploads.ExpectPush(info->holder, info->fileName);
        session.QueueServerMessage(FormatPushRequest(info->holder, info->fileName).c_str(),
                                   MT_PUSH_REQUEST);
        // The pushed file shows in a window of its own: this request is done.
        (void)queue.Ended(entry->id, system_time(), changes);
        Report(*entry, TransferState::WaitingForPush, "Pushed By " + info->holder);
        ApplyQueueChanges(changes);
        return;
    }
    if (!IsPeerAddress(info->address)) {
        log.LogMessage(("Refused To Download " + info->fileName + " From " + info->holder +
                        ": The Server Gave The Address " + DottedAddress(info->address) +
                        ", Which Is No Peer's")
                           .c_str(),
                       LOG_ERROR);
        (void)queue.Ended(entry->id, system_time(), changes);
        Report(*entry, TransferState::Failed, "Refused");
        ApplyQueueChanges(changes);
        return;
    }
    if (!StartDownload(text, *entry)) {
        (void)queue.Ended(entry->id, system_time(), changes);
        Report(*entry, TransferState::Failed, "Not Started");
    }
    ApplyQueueChanges(changes);
}

bool Downloads::StartDownload(const char* acknowledgement, const DownloadQueue::Entry& entry) {
    std::lock_guard<std::mutex> guard(downloadsLock);
    if (downloadsStopped)
        return false;
    DownloadStart start{&host, acknowledgement, {}};
    start.options.requestId = entry.id;
    start.options.resultSize = entry.resultSize;
    start.options.mayResume = entry.mayResume;
    if (entry.observed) {
        TransferEvent begun;
        begun.id = entry.id;
        begun.direction = TransferDirection::Down;
        begun.state = TransferState::Connecting;
        begun.user = entry.holder;
        begun.remoteName = entry.fileName;
        begun.size = entry.resultSize.value_or(0);
        start.options.progress = std::make_unique<TransferProgress>(&observers, std::move(begun));
    }
    downloadCount.fetch_add(1);
    if (!downloadWorkers.Start("Downloading Thread", [start = std::move(start)]() mutable {
            DownloadLoop(std::move(start));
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
    std::lock_guard<std::mutex> guard(downloadsLock);
    runningDownloads.insert(download);
    if (downloadsStopped)
        download->Cancel();
}

void Downloads::DownloadEnded(Download* download, Download::Result result) {
    if (download != nullptr) {
        DownloadQueue::Changes changes;
        if (result != Download::Result::SizeChanged ||
            !queue.Retry(download->RequestId(), system_time(), changes))
            (void)queue.Ended(download->RequestId(), system_time(), changes);
        ApplyQueueChanges(changes);
    }
    {
        std::lock_guard<std::mutex> guard(downloadsLock);
        runningDownloads.erase(download);
    }
    // Last: once the place is free the service may be stopped.
    downloadCount.fetch_sub(1);
}

void Downloads::Stop() {
    {
        std::lock_guard<std::mutex> guard(downloadsLock);
        downloadsStopped = true;
        (void)queue.Close();
        downloadWorkers.Stop();
        for (Download* download : runningDownloads)
            download->Cancel();
    }
    OwnerUnlocked unlocked(owner);
    downloadWorkers.JoinAll();
}
