// ClientCore::NewDownload and ClientCore::BeginUpload: the server's download
// acknowledgements and upload requests.

#include <memory>
#include <string>

#include "core/ClientCore.h"
#include "server/MessageTypes.h"
#include "server/Napster.h"
#include "transfer/Download.h"
#include "transfer/PeerProtocol.h"

void ClientCore::NewDownload(char* text, unsigned short /*length*/) {
    AssertIncomingThread();
    std::unique_ptr<char[]> owned(text);
    const std::optional<DownloadInfo> info = ParseDownloadInfo(text);
    if (!info)
        return;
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
    LogMessage(("Upload Of " + request->fileName + " Acknowledged").c_str(), LOG_STATUS);
    // Granted before the 608 leaves, so the requester's GET always finds it.
    uploadPermits.Grant(request->requester, request->fileName);
    const std::string accept = FormatUploadAccept(*request);
    (void)connection->SendFrame(MT_UPLOAD_ACCEPT, accept.data(), accept.size());
}
