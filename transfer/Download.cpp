#include "transfer/Download.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "kits/kernel/OS.h"
#include "kits/net/NetAddress.h"
#include "kits/storage/Entry.h"
#include "kits/storage/File.h"
#include "kits/support/Trace.h"
#include "server/MessageTypes.h"
#include "transfer/BandwidthLimit.h"
#include "transfer/BatchWriter.h"
#include "transfer/SizeReplyReader.h"
#include "transfer/TransferHost.h"
#include "transfer/TransferProgress.h"

namespace {

// Receives take up to 64 KiB: with the writing on its own thread this keeps
// a download close to the speed of the connection.
constexpr size_t kBlockSize = 64 * 1024;
// A holder silent this long has what came before written to the file.
constexpr bigtime_t kPauseBeforeWrite = 100'000;

std::string Seconds(bigtime_t microseconds) {
    return std::to_string((microseconds + 999'999) / 1'000'000);
}

// Connects endpoint to address, giving up after timeout: a watch thread
// closes the endpoint when the connect takes longer, which ends it.
status_t ConnectWithin(BNetEndpoint& endpoint, const BNetAddress& address, bigtime_t timeout,
                       bool& timedOut) {
    std::mutex lock;
    std::condition_variable done;
    bool connected = false;
    timedOut = false;
    // Runs on the connect watch thread.
    std::thread watch([&] {
        std::unique_lock<std::mutex> hold(lock);
        if (!done.wait_for(hold, std::chrono::microseconds(timeout), [&] { return connected; })) {
            timedOut = true;
            endpoint.Close();
        }
    });
    const status_t status = endpoint.Connect(address);
    {
        std::lock_guard<std::mutex> hold(lock);
        connected = true;
    }
    done.notify_all();
    watch.join();
    return timedOut ? B_TIMED_OUT : status;
}

} // namespace

Download::Download(DownloadInfo info, std::string user, std::string downloadPath, LogLine log,
                   TransferWindowFactory* windows, Options options)
    : info(std::move(info)), user(std::move(user)), downloadPath(std::move(downloadPath)),
      log(std::move(log)), windows(windows), options(std::move(options)) {}

Download::Download(DownloadInfo info, std::string user, std::string downloadPath, LogLine log,
                   TransferWindowFactory* windows)
    : Download(std::move(info), std::move(user), std::move(downloadPath), std::move(log), windows,
               Options{}) {}

Download::~Download() {
    // First: the row's Cancel must not reach a download that is going.
    if (options.progress)
        options.progress->End();
}

void Download::Cancel() {
    cancelled = true;
    endpoint.Close();
    if (options.limit)
        options.limit->Wake();
}

Download::Result Download::Fail(FailureCause why) {
    cause = why;
    return Result::Failed;
}

PartFile Download::OpenPart(const std::string& directory, const std::string& localName, BFile& file,
                            status_t& opened) {
    if (options.keptPart) {
        const uint64 size = options.resultSize.value_or(UINT64_MAX);
        PartFile part = OpenKeptPart(*options.keptPart, size, file, opened);
        if (opened == B_OK)
            return part;
        if (opened == B_BAD_DATA)
            log("Download Of " + info.fileName + ": " + *options.keptPart + " Holds " +
                    std::to_string(part.offset) + " Bytes, More Than The File's " +
                    std::to_string(size) + "; It Is Left Alone And The File Is Fetched Afresh",
                LOG_STATUS);
        else if (opened == B_NOT_ALLOWED)
            log("Download Of " + info.fileName + ": " + *options.keptPart +
                    " Is Not A File This Download Can Resume; The File Is Fetched Afresh",
                LOG_STATUS);
        else
            return part;
        return OpenPartFile(directory, localName, std::nullopt, file, opened);
    }
    return OpenPartFile(directory, localName, options.mayResume ? options.resultSize : std::nullopt,
                        file, opened);
}

void Download::EnsureProgress(float total) {
    if (!options.progress) {
        const std::string label = "\"" + info.fileName;
        options.progress =
            std::make_unique<TransferProgress>(windows, "Quaver Download", label.c_str(), total);
    }
    options.progress->SetCancel([this] { Cancel(); });
    std::lock_guard<std::mutex> hold(windowLock);
    window = options.progress->Messenger();
}

void Download::DropEmptyPart(const PartFile& part) {
    // A kept .part that held nothing is this download's too (an earlier run
    // made it and was ended before it could drop it).
    const bool kept = options.keptPart && part.partPath == *options.keptPart && part.offset == 0;
    if (part.created || kept)
        (void)BEntry(part.partPath.c_str()).Remove();
    targetPath.clear();
}

Download::Result Download::Run() {
    const std::optional<std::string> directory = DownloadDirectory(downloadPath);
    const std::optional<std::string> localName = LocalName(info.fileName);
    if (!localName) {
        log("Could Not Store " + info.fileName, LOG_ERROR);
        return Fail(FailureCause::NameUnstorable);
    }
    BFile file;
    status_t opened = B_ERROR;
    PartFile part;
    if (directory)
        part = OpenPart(*directory, *localName, file, opened);
    if (!directory || (opened != B_OK && part.partPath.empty()) || opened == B_PERMISSION_DENIED ||
        opened == B_ENTRY_NOT_FOUND) {
        if (opened != B_OK && !part.partPath.empty() && part.offset > 0)
            log("Cannot Resume " + info.fileName + ": " + part.partPath +
                    " Cannot Be Extended; Its " + std::to_string(part.offset) + " Bytes Are Kept",
                LOG_ERROR);
        else
            log(FolderUnusableLine(info.fileName, downloadPath), LOG_ERROR);
        if (options.progress)
            options.progress->End("Not Stored");
        return Fail(FailureCause::ReadOnly);
    }
    if (opened != B_OK) {
        log("Could Not Create " + part.partPath + " For " + info.fileName, LOG_ERROR);
        return Fail(opened == B_DEVICE_FULL ? FailureCause::DiskFull : FailureCause::ReadOnly);
    }
    kept = part.offset;
    if (options.partOpened)
        options.partOpened(part.partPath);
    const PartFileClaim claim(part);
    targetPath = part.partPath;
    EnsureProgress(options.resultSize ? static_cast<float>(*options.resultSize) : 0);
    options.progress->SetLocalPath(part.partPath);
    options.progress->Say("Connecting To " + info.holder);

    BNetAddress address;
    address.SetTo(info.address, static_cast<unsigned short>(info.port));
    bool timedOut = false;
    const status_t connected =
        cancelled ? B_CANCELED : ConnectWithin(endpoint, address, options.connectTimeout, timedOut);
    char greeting = 0;
    std::string failure;
    if (cancelled) {
        failure = "Cancelled";
    } else if (timedOut) {
        failure =
            info.holder + " Did Not Answer In " + Seconds(options.connectTimeout) + " Seconds";
        cause = FailureCause::ConnectTimedOut;
    } else if (connected != B_OK) {
        failure = "Could Not Connect To " + info.holder;
        cause = FailureCause::ConnectRefused;
    } else if (!endpoint.IsDataPending(options.stallTimeout) ||
               endpoint.Receive(&greeting, 1) != 1) {
        failure = info.holder + " Did Not Greet";
        cause = FailureCause::HolderClosed;
    }
    if (!failure.empty()) {
        log("Download Of " + info.fileName + " Failed: " + failure, LOG_ERROR);
        DropEmptyPart(part);
        options.progress->End(failure);
        return Result::Failed;
    }

    trace_text("sending get command\n");
    const std::string request = FormatGetRequest(user, info.fileName, part.offset);
    endpoint.Send("GET", 3);
    endpoint.Send(request.data(), request.size());

    uint64 size = 0;
    int first = -1;
    if (!ReadSize(size, first)) {
        const std::string reason =
            cancelled ? std::string("Cancelled") : info.holder + " Did Not Send Its Size";
        log("Download Of " + info.fileName + " Failed: " + reason, LOG_ERROR);
        DropEmptyPart(part);
        options.progress->End(reason);
        return cancelled ? Result::Failed : Fail(FailureCause::NoSizeReply);
    }
    // A holder whose file is shorter than what the .part holds has another
    // file; asking it again would not change that.
    if (size < part.offset) {
        file.Unset();
        log("Download Of " + info.fileName + " Failed: " + info.holder + " Reports " +
                std::to_string(size) + " Bytes, Fewer Than The " + std::to_string(part.offset) +
                " Of " + part.partPath,
            LOG_ERROR);
        options.progress->End("Holder's File Is Shorter");
        return Fail(FailureCause::HolderFileShorter);
    }
    // A resumed .part belongs to the file the result named: a holder with
    // another size has another file, which starts afresh under a new name.
    if (part.offset > 0 && (!options.resultSize || size != *options.resultSize)) {
        file.Unset();
        targetPath.clear();
        log("Download Of " + info.fileName + ": " + info.holder + " Reports " +
                std::to_string(size) + " Bytes, Not " +
                std::to_string(options.resultSize.value_or(0)) + "; " + part.partPath +
                " Is Left Alone And The File Is Fetched Afresh",
            LOG_STATUS);
        options.progress->End("Size Changed");
        return Result::SizeChanged;
    }
    // A reply that announced data but delivered none received nothing worth
    // a file.
    if (size > part.offset && first < 0) {
        log("Download Of " + info.fileName + " Failed: " + info.holder + " Sent No Data",
            LOG_ERROR);
        DropEmptyPart(part);
        options.progress->End("No Data");
        return Fail(FailureCause::HolderClosed);
    }
    return Fetch(file, part, size, first);
}

BMessenger Download::ProgressWindow() const {
    std::lock_guard<std::mutex> hold(windowLock);
    return window;
}

bool Download::ReadSize(uint64& size, int& first) {
    // The result's size tells where the digits end when the data begins
    // with a digit.
    SizeReplyReader reader(options.resultSize);
    while (reader.Current() == SizeReplyReader::State::NeedMore) {
        unsigned char byte = 0;
        if (!endpoint.IsDataPending(options.stallTimeout) || endpoint.Receive(&byte, 1) != 1) {
            reader.End();
            break;
        }
        if (reader.Feed(byte) == SizeReplyReader::State::Complete)
            first = byte;
    }
    size = reader.Size();
    return reader.Current() == SizeReplyReader::State::Complete;
}

Download::Result Download::Fetch(BFile& file, PartFile& part, uint64 size, int first) {
    TransferProgress& progress = *options.progress;
    progress.SetTotal(size, part.offset);
    if (options.notify)
        options.notify(MT_DOWNLOAD_START);

    // Received blocks go to a writer that writes them in large batches on
    // its own thread, so that receiving and writing overlap.
    bool stalled = false;
    uint64 received = part.offset;
    {
        BatchWriter writer(file);
        if (received < size && first >= 0) {
            size_t room = 0;
            *writer.Fill(1, &room) = static_cast<char>(first);
            writer.Commit(1);
            received++;
            progress.Add(1);
        }
        while (received < size) {
            // Before waiting, the row shows every byte that has come; when
            // the holder pauses, the file holds them too.
            if (!endpoint.IsDataPending(0)) {
                progress.Flush();
                const bigtime_t pause =
                    std::min<bigtime_t>(kPauseBeforeWrite, options.stallTimeout);
                if (!endpoint.IsDataPending(pause))
                    writer.Flush();
                if (!endpoint.IsDataPending(options.stallTimeout - pause)) {
                    stalled = true;
                    break;
                }
            }
            size_t wanted = static_cast<size_t>(std::min<uint64>(kBlockSize, size - received));
            if (options.limit) {
                wanted = options.limit->Take(wanted, &cancelled);
                if (wanted == 0)
                    break;
            }
            size_t room = 0;
            char* space = writer.Fill(wanted, &room);
            const int32 got = endpoint.Receive(space, room);
            if (options.limit)
                options.limit->Return(wanted - static_cast<size_t>(std::max<int32>(got, 0)));
            if (got <= 0)
                break;
            writer.Commit(static_cast<size_t>(got));
            received += static_cast<uint64>(got);
            progress.Add(static_cast<float>(got));
        }
        progress.ClearCancel();
        if (!writer.Finish()) {
            file.Unset();
            endpoint.Close();
            if (options.notify)
                options.notify(MT_DOWNLOAD_END);
            log("Download Of " + info.fileName + " Failed: " + part.partPath +
                    " Could Not Be Written; What It Holds Is Kept",
                LOG_ERROR);
            progress.End("Not Written");
            return Fail(FailureCause::DiskFull);
        }
    }
    file.Unset();
    endpoint.Close();
    if (options.notify)
        options.notify(MT_DOWNLOAD_END);

    kept = received;
    if (received >= size) {
        if (const std::optional<std::string> path = CompletePartFile(part)) {
            targetPath = *path;
            progress.SetLocalPath(*path);
            if (options.digestOf)
                verdict = CompareDigests(options.digestOf(*path), options.announcedDigest);
            log("Download Of " + info.fileName + " Complete: " + *path, LOG_STATUS);
            // Kept under its final name all the same: the user decides.
            if (verdict == DigestVerdict::Differs)
                log("Download Of " + info.fileName + " " + kDigestDiffers + ": " + *path,
                    LOG_ERROR);
            progress.End("Complete");
            return Result::Complete;
        }
        log("Download Of " + info.fileName + " Failed: " + part.partPath +
                " Could Not Be Renamed; Every Byte Is Kept In It",
            LOG_ERROR);
        progress.End("Not Renamed");
        return Fail(FailureCause::ReadOnly);
    }
    const std::string reason = cancelled ? std::string("Cancelled")
                               : stalled ? "No Data From " + info.holder + " For " +
                                               Seconds(options.stallTimeout) + " Seconds"
                                         : info.holder + " Closed The Connection";
    log("Download Of " + info.fileName + " " + (cancelled ? "Cancelled" : "Failed: " + reason) +
            "; " + std::to_string(received) + " Of " + std::to_string(size) + " Bytes Kept In " +
            part.partPath,
        LOG_ERROR);
    progress.End(reason);
    if (!cancelled)
        cause = stalled ? FailureCause::Stalled : FailureCause::HolderClosed;
    return Result::Failed;
}

void DownloadLoop(DownloadStart start) {
    TransferHost* host = start.host;
    if (auto info = ParseDownloadInfo(start.acknowledgement)) {
        start.options.stallTimeout = host->Timeouts().stall;
        if (!start.options.limit)
            start.options.limit = host->DownloadLimit();
        if (!start.options.notify)
            start.options.notify = [host](unsigned short type) { host->NotifyServer(type); };
        Download download(
            std::move(*info), host->UserName(), host->DownloadPath(),
            [host](const std::string& text, unsigned short kind) {
                host->LogMessage(text.c_str(), kind);
            },
            host->TransferWindows(), std::move(start.options));
        host->DownloadStarted(&download);
        const Download::Result result = download.Run();
        host->DownloadEnded(&download, result);
    } else {
        host->DownloadEnded(nullptr, Download::Result::Failed);
    }
}
