// ClientCore::NewDownload, BeginUpload and BeginPush: the server's download
// acknowledgements, upload requests and push orders.

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>

#include "core/ClientCore.h"
#include "server/MessageTypes.h"
#include "server/Napster.h"
#include "settings/Preferences.h"
#include "transfer/Download.h"
#include "transfer/PeerProtocol.h"
#include "transfer/Push.h"

namespace {

// What a push thread starts from.
struct PushThread {
    ClientCore* core;
    std::unique_ptr<Push> push;
};

// An address no push may go to: 0.0.0.0 reaches this machine, and
// multicast and broadcast addresses reach no single downloader.
bool IsUnusableAddress(uint32 address) {
    const uint32 first = address & 0xFF;
    return address == 0 || address == 0xFFFFFFFF || first >= 224;
}

} // namespace

void ClientCore::NewDownload(char* text, unsigned short /*length*/) {
    AssertIncomingThread();
    std::unique_ptr<char[]> owned(text);
    const std::optional<DownloadInfo> info = ParseDownloadInfo(text);
    if (!info)
        return;
    if (DownloadDigest(text) == kFirewallError) {
        LogMessage(("Cannot Download " + info->fileName + ": Both You And " + info->holder +
                    " Are Firewalled")
                       .c_str(),
                   LOG_ERROR);
        return;
    }
    if (info->port <= 0) {
        LogMessage("Asking Remote client for file", LOG_STATUS);
        pushPermits.Grant(info->holder, info->fileName);
        QueueServerMessage(FormatPushRequest(info->holder, info->fileName).c_str(),
                           MT_PUSH_REQUEST);
        return;
    }
    JoinEndedDownloads();
    int32 running = downloadCount.load();
    do {
        if (running >= kMaxDownloads) {
            LogMessage("Maximum Downloads Exceeded", LOG_ERROR);
            return;
        }
    } while (!downloadCount.compare_exchange_weak(running, running + 1));

    std::lock_guard<std::mutex> guard(downloadsLock);
    if (downloadsStopped) {
        downloadCount.fetch_sub(1);
        return;
    }
    auto* start = new DownloadStart{static_cast<TransferHost*>(this), text};
    const thread_id thread =
        spawn_thread(DownloadLoop, "Downloading Thread", B_LOW_PRIORITY, start);
    if (thread < 0) {
        delete start;
        downloadCount.fetch_sub(1);
        return;
    }
    downloadThreads.push_back(thread);
    resume_thread(thread);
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
    JoinEndedPushes();
    std::lock_guard<std::mutex> guard(pushesLock);
    if (pushesStopped)
        return;
    auto* start = new PushThread{this, std::make_unique<Push>(static_cast<TransferHost*>(this),
                                                              std::move(order), std::move(path))};
    const thread_id thread = spawn_thread(PushLoop, "Pushing Thread", B_LOW_PRIORITY, start);
    if (thread < 0) {
        delete start;
        return;
    }
    runningPushes.insert(start->push.get());
    pushThreads.push_back(thread);
    resume_thread(thread);
}

int32 ClientCore::PushLoop(void* data) {
    std::unique_ptr<PushThread> start(static_cast<PushThread*>(data));
    ClientCore* core = start->core;
    start->push->Run();
    std::lock_guard<std::mutex> guard(core->pushesLock);
    core->runningPushes.erase(start->push.get());
    const thread_id self = find_thread(nullptr);
    const auto it = std::find(core->pushThreads.begin(), core->pushThreads.end(), self);
    if (it != core->pushThreads.end()) {
        core->pushThreads.erase(it);
        core->endedPushes.push_back(self);
    }
    return 0;
}

void ClientCore::JoinEndedPushes() {
    std::vector<thread_id> ended;
    {
        std::lock_guard<std::mutex> guard(pushesLock);
        ended.swap(endedPushes);
    }
    for (const thread_id thread : ended) {
        status_t ignored = B_OK;
        (void)wait_for_thread(thread, &ignored);
    }
}

void ClientCore::StopPushes() {
    std::vector<thread_id> threads;
    {
        std::lock_guard<std::mutex> guard(pushesLock);
        pushesStopped = true;
        for (Push* push : runningPushes)
            push->Cancel();
        threads = pushThreads;
    }
    for (const thread_id thread : threads)
        WaitUnlocked(thread);
    JoinEndedPushes();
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
