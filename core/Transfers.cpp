// ClientCore::RequestDownload, NewDownload, BeginUpload and BeginPush: the
// download queue, the server's download acknowledgements and refusals,
// upload requests and push orders.

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <string_view>

#include "core/ClientCore.h"
#include "kits/kernel/OS.h"
#include "search/SearchTexts.h"
#include "server/MessageTypes.h"
#include "server/Napster.h"
#include "settings/Preferences.h"
#include "transfer/Download.h"
#include "transfer/PeerProtocol.h"
#include "transfer/Push.h"
#include "transfer/TransferProgress.h"
#include "transfer/TransferWindowFactory.h"
#include "windows/transfer/DownloadView.h"
#include "windows/transfer/DownloadWindow.h"

namespace {

// An address no push may go to: 0.0.0.0 reaches this machine, and
// multicast and broadcast addresses reach no single downloader.
bool IsUnusableAddress(uint32 address) {
    const uint32 first = address & 0xFF;
    return address == 0 || address == 0xFFFFFFFF || first >= 224;
}

} // namespace

void ClientCore::RequestDownload(std::string_view resultLine) {
    const std::optional<ResultDownload> result = ParseResultDownload(resultLine);
    if (!result)
        return;
    DownloadQueue::Entry entry;
    entry.id = downloadQueue.NewId();
    entry.holder = result->holder;
    entry.fileName = result->fileName;
    entry.resultSize = result->size;
    // The row shows the request from now on, and Cancel ends it.
    if (TransferWindowFactory* windows = seams.transferWindows) {
        if (DownloadWindow* window = windows->OpenTransferWindow("Quaver Download")) {
            entry.window = BMessenger(window);
            if (entry.window.LockTarget()) {
                const std::string label = "\"" + entry.fileName;
                entry.row = window->AddTransfer(label.c_str(),
                                                static_cast<float>(result->size.value_or(0)));
                entry.row->SetCancelHook([this, id = entry.id] { CancelDownloadRequest(id); });
                entry.row->SetFigures("Queued");
                window->Unlock();
            }
        }
    }
    DownloadQueue::Changes changes;
    const BMessenger window = entry.window;
    const DownloadView* row = entry.row;
    const uint64 id = entry.id;
    const int ahead = downloadQueue.Add(std::move(entry), system_time(), changes);
    if (ahead < 0) {
        EndRequestRow(window, row, "Not Started");
        return;
    }
    if (changes.ask.empty() || changes.ask.back().id != id) {
        LogMessage(("Download Of " + result->fileName + " From " + result->holder +
                    " Queued: " + std::to_string(ahead) + " Ahead Of It")
                       .c_str(),
                   LOG_STATUS);
        if (row != nullptr)
            DownloadWindow::PostRowFigures(window, row,
                                           "Queued, " + std::to_string(ahead) + " Ahead", false);
    }
    ApplyQueueChanges(changes);
}

void ClientCore::CancelDownloadRequest(uint64 id) {
    DownloadQueue::Changes changes;
    const std::optional<DownloadQueue::Entry> entry =
        downloadQueue.Cancel(id, system_time(), changes);
    if (entry && entry->state == DownloadQueue::Entry::State::Running) {
        std::lock_guard<std::mutex> guard(downloadsLock);
        for (Download* download : runningDownloads) {
            if (download->RequestId() == id)
                download->Cancel();
        }
        return;
    }
    if (entry) {
        LogMessage(
            ("Download Of " + entry->fileName + " From " + entry->holder + " Cancelled").c_str(),
            LOG_ERROR);
        EndRequestRow(entry->window, entry->row, "Cancelled");
    }
    ApplyQueueChanges(changes);
}

void ClientCore::RefuseDownload(const char* text) {
    AssertIncomingThread();
    const std::optional<DownloadRefusal> refusal = ParseDownloadRefusal(text);
    if (!refusal)
        return;
    DownloadQueue::Changes changes;
    const std::optional<DownloadQueue::Entry> entry =
        downloadQueue.Refuse(refusal->holder, refusal->fileName, system_time(), changes);
    LogMessage(("Download Of " + refusal->fileName + " From " + refusal->holder +
                " Failed: " + refusal->holder + " Is Not Online Or The File Is Not Available")
                   .c_str(),
               LOG_ERROR);
    if (entry)
        EndRequestRow(entry->window, entry->row, "Not Available");
    ApplyQueueChanges(changes);
}

void ClientCore::ApplyQueueChanges(const DownloadQueue::Changes& changes) {
    for (const DownloadQueue::Entry& entry : changes.lapsed) {
        LogMessage(("Download Of " + entry.fileName + " From " + entry.holder +
                    " Failed: The Server Did Not Answer In 10 Minutes")
                       .c_str(),
                   LOG_ERROR);
        EndRequestRow(entry.window, entry.row, "No Answer");
    }
    for (const DownloadQueue::Entry& entry : changes.ask) {
        if (entry.row != nullptr)
            DownloadWindow::PostRowFigures(entry.window, entry.row, "Asking " + entry.holder,
                                           false);
        QueueServerMessage(FormatDownloadRequest(entry.holder, entry.fileName).c_str(),
                           MT_DOWNLOAD_REQUEST);
    }
}

void ClientCore::EndRequestRow(const BMessenger& window, const DownloadView* row,
                               const std::string& text) {
    if (row == nullptr)
        return;
    DownloadWindow::PostRowFigures(window, row, text, true);
    if (seams.transferWindows != nullptr)
        seams.transferWindows->CloseWhenIdle(window);
}

void ClientCore::NewDownload(char* text, unsigned short /*length*/) {
    AssertIncomingThread();
    std::unique_ptr<char[]> owned(text);
    const std::optional<DownloadInfo> info = ParseDownloadInfo(text);
    if (!info)
        return;
    DownloadQueue::Changes changes;
    std::optional<DownloadQueue::Entry> entry =
        downloadQueue.TakeOffer(info->holder, info->fileName, system_time(), changes);
    if (!entry) {
        LogMessage(("Ignored An Offer Of " + info->fileName + " From " + info->holder +
                    ": No Download Of It Was Asked For")
                       .c_str(),
                   LOG_ERROR);
        ApplyQueueChanges(changes);
        return;
    }
    if (DownloadDigest(text) == kFirewallError) {
        LogMessage(("Cannot Download " + info->fileName + ": Both You And " + info->holder +
                    " Are Firewalled")
                       .c_str(),
                   LOG_ERROR);
        (void)downloadQueue.Ended(entry->id, system_time(), changes);
        EndRequestRow(entry->window, entry->row, "Both Firewalled");
        ApplyQueueChanges(changes);
        return;
    }
    if (info->port <= 0) {
        LogMessage("Asking Remote client for file", LOG_STATUS);
        pushPermits.Grant(info->holder, info->fileName);
        QueueServerMessage(FormatPushRequest(info->holder, info->fileName).c_str(),
                           MT_PUSH_REQUEST);
        // The pushed file shows in a window of its own: this request is done.
        (void)downloadQueue.Ended(entry->id, system_time(), changes);
        EndRequestRow(entry->window, entry->row, "Pushed By " + info->holder);
        ApplyQueueChanges(changes);
        return;
    }
    if (!IsPeerAddress(info->address)) {
        LogMessage(("Refused To Download " + info->fileName + " From " + info->holder +
                    ": The Server Gave The Address " + DottedAddress(info->address) +
                    ", Which Is No Peer's")
                       .c_str(),
                   LOG_ERROR);
        (void)downloadQueue.Ended(entry->id, system_time(), changes);
        EndRequestRow(entry->window, entry->row, "Refused");
        ApplyQueueChanges(changes);
        return;
    }
    if (!StartDownload(text, *entry)) {
        (void)downloadQueue.Ended(entry->id, system_time(), changes);
        EndRequestRow(entry->window, entry->row, "Not Started");
    }
    ApplyQueueChanges(changes);
}

bool ClientCore::StartDownload(const char* acknowledgement, const DownloadQueue::Entry& entry) {
    std::lock_guard<std::mutex> guard(downloadsLock);
    if (downloadsStopped)
        return false;
    DownloadStart start{static_cast<TransferHost*>(this), acknowledgement, {}};
    start.options.requestId = entry.id;
    start.options.resultSize = entry.resultSize;
    start.options.mayResume = entry.mayResume;
    if (entry.row != nullptr)
        start.options.progress =
            std::make_unique<TransferProgress>(seams.transferWindows, entry.window, entry.row);
    downloadCount.fetch_add(1);
    if (!downloadWorkers.Start("Downloading Thread", [start = std::move(start)]() mutable {
            DownloadLoop(std::move(start));
        })) {
        downloadCount.fetch_sub(1);
        return false;
    }
    return true;
}

void ClientCore::BeginUpload(char* text) {
    AssertIncomingThread();
    const std::optional<UploadRequest> request = ParseUploadRequest(text);
    if (!request)
        return;
    LogMessage(("Upload Request Received For: " + request->fileName + " " + "From: " + " " +
                request->requester)
                   .c_str(),
               LOG_STATUS);

    Napster* connection = napster.load();
    const std::optional<std::string> path = sharedFiles.Resolve(request->fileName);
    if (connection == nullptr || !path || !connection->UploadFile(path->c_str())) {
        LogMessage(("Error While Attempting To Upload " + request->fileName).c_str(), LOG_ERROR);
        return;
    }
    const int slots = prefs.GetUploadSlots();
    if (runningUploads.load() >= slots) {
        LogMessage(("All " + std::to_string(slots) +
                    " Upload Slots Are Busy: " + std::string(TrimmedName(request->requester)) +
                    " Was Told To Wait For " + request->fileName)
                       .c_str(),
                   LOG_STATUS);
        const std::string limit = FormatUploadLimit(*request, slots);
        (void)connection->SendFrame(MT_UPLOAD_LIMIT, limit.data(), limit.size());
        return;
    }
    LogMessage(("Upload Of " + request->fileName + " Acknowledged").c_str(), LOG_STATUS);
    // Granted before the 608 leaves, so the requester's GET always finds it.
    uploadPermits.Grant(request->requester, request->fileName);
    const std::string accept = FormatUploadAccept(*request);
    (void)connection->SendFrame(MT_UPLOAD_ACCEPT, accept.data(), accept.size());
}

void ClientCore::BeginPush(const char* text) {
    AssertIncomingThread();
    const std::optional<PushOrder> order = ParsePushOrder(text);
    if (!order) {
        LogMessage((std::string("Refused A Malformed Push Order: ") + text).c_str(), LOG_ERROR);
        return;
    }
    const std::string refused = "Refused To Push " + order->fileName + " To " + order->downloader;
    // The acknowledgement is used up here, as a served GET uses it.
    if (!uploadPermits.Take(order->downloader, order->fileName)) {
        LogMessage(
            (refused + ": No Upload Of It To " + order->downloader + " Was Acknowledged").c_str(),
            LOG_ERROR);
        return;
    }
    const std::optional<std::string> path = sharedFiles.Resolve(order->fileName);
    if (!path) {
        LogMessage((refused + ": It Is Not A Shared File").c_str(), LOG_ERROR);
        return;
    }
    if (IsUnusableAddress(order->address)) {
        LogMessage(
            (refused + ": Its Address " + DottedAddress(order->address) + " Is Unusable").c_str(),
            LOG_ERROR);
        return;
    }
    StartPush(*order, *path);
}

void ClientCore::StartPush(PushOrder order, std::string path) {
    std::lock_guard<std::mutex> guard(pushesLock);
    if (pushesStopped)
        return;
    auto push =
        std::make_unique<Push>(static_cast<TransferHost*>(this), std::move(order), std::move(path));
    Push* running = push.get();
    runningPushes.insert(running);
    if (!pushWorkers.Start("Pushing Thread", [this, push = std::move(push)] { PushLoop(*push); }))
        runningPushes.erase(running);
}

void ClientCore::PushLoop(Push& push) {
    push.Run();
    std::lock_guard<std::mutex> guard(pushesLock);
    runningPushes.erase(&push);
}

void ClientCore::StopPushes() {
    {
        std::lock_guard<std::mutex> guard(pushesLock);
        pushesStopped = true;
        pushWorkers.Stop();
        for (Push* push : runningPushes)
            push->Cancel();
    }
    WaitUnlocked(pushWorkers);
}

void ClientCore::ServerError(const char* text) {
    AssertIncomingThread();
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
            LogMessage(("Cannot Download " + named->second + ": Both You And " + named->first +
                        " Are Firewalled")
                           .c_str(),
                       LOG_ERROR);
            return;
        }
    }
    LogMessage(("[" + std::to_string(MT_SERVER_ERROR) + "]" + text).c_str(), LOG_ERROR);
}
