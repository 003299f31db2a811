#include "transfer/Download.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "kits/kernel/OS.h"
#include "kits/net/NetAddress.h"
#include "kits/storage/File.h"
#include "server/MessageTypes.h"
#include "settings/Preferences.h"
#include "transfer/BatchWriter.h"
#include "transfer/FreshFile.h"
#include "transfer/SizeReplyReader.h"
#include "transfer/TransferHost.h"
#include "transfer/TransferProgress.h"

namespace {

// Receives take up to 64 KiB: with the writing on its own thread this keeps
// a download close to the speed of the connection.
constexpr size_t kBlockSize = 64 * 1024;

} // namespace

Download::Download(DownloadInfo info, std::string user, std::string downloadPath, LogLine log,
                   TransferWindowFactory* windows)
    : info(std::move(info)), user(std::move(user)), downloadPath(std::move(downloadPath)),
      log(std::move(log)), windows(windows) {}

void Download::Cancel() {
    cancelled = true;
    endpoint.Close();
}

void Download::Run() {
    BNetAddress address;
    address.SetTo(info.address, static_cast<unsigned short>(info.port));
    if (cancelled || endpoint.Connect(address) != B_OK || cancelled)
        return;

    char greeting = 0;
    if (endpoint.Receive(&greeting, 1) != 1)
        return;

    std::printf("sending get command\n");
    std::fflush(stdout);
    const std::string request = FormatGetRequest(user, info.fileName);
    endpoint.Send("GET", 3);
    endpoint.Send(request.data(), request.size());

    uint64 size = 0;
    int first = -1;
    if (!ReadSize(size, first)) {
        log("Download Of " + info.fileName + " Failed: " + info.holder + " Did Not Send Its Size",
            LOG_ERROR);
        return;
    }
    Fetch(size, first);
}

BMessenger Download::ProgressWindow() const {
    std::lock_guard<std::mutex> hold(windowLock);
    return window;
}

bool Download::ReadSize(uint64& size, int& first) {
    SizeReplyReader reader;
    while (reader.Current() == SizeReplyReader::State::NeedMore) {
        unsigned char byte = 0;
        if (endpoint.Receive(&byte, 1) != 1) {
            reader.End();
            break;
        }
        if (reader.Feed(byte) == SizeReplyReader::State::Complete)
            first = byte;
    }
    size = reader.Size();
    return reader.Current() == SizeReplyReader::State::Complete;
}

void Download::Fetch(uint64 size, int first) {
    // A reply that announced data but delivered none received nothing worth
    // a file.
    if (size > 0 && first < 0)
        return;
    const std::optional<std::string> localName = LocalName(info.fileName);
    if (!localName) {
        log("Could Not Store " + info.fileName, LOG_ERROR);
        return;
    }
    BFile file;
    const auto path = CreateFreshFile(DownloadDirectory(downloadPath), *localName, file);
    if (!path) {
        log("Could Not Create " + *localName + " For " + info.fileName, LOG_ERROR);
        return;
    }
    targetPath = *path;

    const std::string label = "\"" + info.fileName;
    TransferProgress progress(windows, "Quaver Download", label.c_str(), static_cast<float>(size));
    progress.SetCancel([this] { endpoint.Close(); });
    {
        std::lock_guard<std::mutex> hold(windowLock);
        window = progress.Messenger();
    }

    // Received blocks go to a writer that writes them in large batches on
    // its own thread, so that receiving and writing overlap.
    BatchWriter writer(file);
    uint64 received = 0;
    if (size > 0) {
        size_t room = 0;
        *writer.Fill(1, &room) = static_cast<char>(first);
        writer.Commit(1);
        received = 1;
        progress.Add(1);
    }
    while (received < size) {
        size_t room = 0;
        char* space =
            writer.Fill(static_cast<size_t>(std::min<uint64>(kBlockSize, size - received)), &room);
        const int32 got = endpoint.Receive(space, room);
        if (got <= 0)
            break;
        writer.Commit(static_cast<size_t>(got));
        received += static_cast<uint64>(got);
        progress.Add(static_cast<float>(got));
    }
    if (!writer.Finish())
        log("Could Not Write " + targetPath, LOG_ERROR);
    progress.ClearCancel();
    file.Unset();
    progress.CloseWindow();
}

int32 DownloadLoop(void* data) {
    std::unique_ptr<DownloadStart> start(static_cast<DownloadStart*>(data));
    TransferHost* host = start->host;
    if (auto info = ParseDownloadInfo(start->acknowledgement)) {
        Download download(
            std::move(*info), host->UserName(), host->DownloadPath(),
            [host](const std::string& text, unsigned short kind) {
                host->LogMessage(text.c_str(), kind);
            },
            host->TransferWindows());
        host->DownloadStarted(&download);
        download.Run();
        host->DownloadEnded(&download);
    } else {
        host->DownloadEnded(nullptr);
    }
    return 0;
}
