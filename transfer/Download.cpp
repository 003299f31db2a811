#include "transfer/Download.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "app/LogWindow.h"
#include "kits/kernel/OS.h"
#include "kits/net/NetAddress.h"
#include "kits/storage/File.h"
#include "server/MessageTypes.h"
#include "settings/Preferences.h"
#include "transfer/BatchWriter.h"
#include "transfer/FreshFile.h"
#include "transfer/SizeReplyReader.h"
#include "transfer/TransferProgress.h"

namespace {

// Receives take up to 64 KiB: with the writing on its own thread this keeps
// a download close to the speed of the connection.
constexpr size_t kBlockSize = 64 * 1024;

} // namespace

Download::Download(DownloadInfo info, std::string user, std::string downloadPath, LogLine log)
    : info(std::move(info)), user(std::move(user)), downloadPath(std::move(downloadPath)),
      log(std::move(log)) {}

void Download::Run() {
    BNetAddress address;
    address.SetTo(info.address, static_cast<unsigned short>(info.port));
    if (endpoint.Connect(address) != B_OK)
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
    TransferProgress progress("Quaver Download", label.c_str(), static_cast<float>(size));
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
    LogWindow* window = start->window;
    // The main window may quit and go while a download runs: it is touched
    // only while its lock, taken through the messenger, keeps it alive.
    const BMessenger mainWindow = start->mainWindow;
    auto withWindow = [&](auto&& use) {
        if (mainWindow.LockTarget()) {
            use();
            window->Unlock();
        }
    };
    if (auto info = ParseDownloadInfo(start->acknowledgement)) {
        std::string user;
        std::string downloadPath;
        withWindow([&] {
            const char* userSetting = window->prefs->GetUser();
            const char* pathSetting = window->prefs->GetDownloadPath();
            user = userSetting != nullptr ? userSetting : "";
            downloadPath = pathSetting != nullptr ? pathSetting : "";
        });
        Download download(std::move(*info), std::move(user), std::move(downloadPath),
                          [&](const std::string& text, unsigned short kind) {
                              withWindow([&] { window->LogMessage(text.c_str(), kind); });
                          });
        download.Run();
    }
    // Last: once the place is free the window may be torn down.
    withWindow([&] { window->downloadCount.fetch_sub(1); });
    return 0;
}

void LogWindow::NewDownload(char* text, unsigned short /*length*/) {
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
    int32 running = downloadCount.load();
    do {
        if (running >= kMaxDownloads) {
            LogMessage("Maximum Downloads Exceeded", LOG_ERROR);
            return;
        }
    } while (!downloadCount.compare_exchange_weak(running, running + 1));

    auto* start = new DownloadStart{this, BMessenger(this), text};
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
