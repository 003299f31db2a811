#include "transfer/Upload.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "kits/net/NetEndpoint.h"
#include "kits/storage/Entry.h"
#include "kits/storage/File.h"
#include "server/MessageTypes.h"
#include "transfer/BandwidthLimit.h"
#include "transfer/FreshFile.h"
#include "transfer/PeerProtocol.h"
#include "transfer/SharedFiles.h"
#include "transfer/TransferEvent.h"
#include "transfer/TransferHost.h"
#include "transfer/TransferIds.h"
#include "transfer/TransferProgress.h"

namespace {

// The protocol has no block boundaries; large blocks keep the cost per byte
// low.
constexpr size_t kSendBlock = 64 * 1024;
constexpr size_t kReceiveBlock = 4096;
// How a pushed file that did not arrive whole ended, as its row says.
constexpr const char* kPushStalled = "Stalled";
constexpr const char* kPushCutShort = "Cut Short";
constexpr const char* kPushNotWritten = "Not Written";

// The first event of a transfer this file runs: it moves bytes at once.
TransferEvent Begun(TransferDirection direction, const char* name, uint64 size) {
    TransferEvent event;
    event.id = NextTransferId();
    event.direction = direction;
    event.state = TransferState::Transferring;
    event.remoteName = name != nullptr ? name : "";
    event.size = size;
    return event;
}

} // namespace

TransferOutcome SendAFile(TransferHost* host, BNetEndpoint* connection, const char* name,
                          uint32_t offset) {
    const std::optional<std::string> path = host->Shared().Resolve(name);
    BFile file;
    if (!path || file.SetTo(path->c_str(), B_READ_ONLY) != B_OK) {
        host->LogMessage(("Could not open " + path.value_or(name) + "for reading").c_str(),
                         LOG_ERROR);
        connection->Close();
        return TransferOutcome::NoFile;
    }
    off_t fileSize = 0;
    if (file.GetSize(&fileSize) != B_OK || fileSize < 0)
        fileSize = 0;
    const uint64 size = static_cast<uint64>(fileSize);
    if (offset > size) {
        connection->Close();
        return TransferOutcome::BeyondSize;
    }
    const std::string sizeText = std::to_string(size);
    if (connection->Send(sizeText.data(), sizeText.size()) < 0)
        return TransferOutcome::Incomplete;
    return SendFileData(host, connection, file, offset, size, name);
}

TransferOutcome SendFileData(TransferHost* host, BNetEndpoint* connection, BFile& file,
                             uint64_t offset, uint64_t size, const char* label) {
    host->UploadStarted();
    host->NotifyServer(MT_UPLOAD_START);
    (void)connection->SetSendTimeout(host->Timeouts().stall);

    TransferProgress progress(host->TransferWindows(), "Quaver Upload", label,
                              static_cast<float>(size));
    progress.ReportTo(host->TransferEvents(), Begun(TransferDirection::Up, label, size));
    progress.SetCancel([connection] { connection->Close(); });
    if (offset > 0)
        progress.Add(static_cast<float>(offset));
    std::vector<char> block(kSendBlock);
    uint64 sent = offset;
    bool failed = false;
    bool stalled = false;
    BandwidthLimit* limit = host->UploadLimit();
    while (sent < size) {
        size_t want = static_cast<size_t>(std::min<uint64>(block.size(), size - sent));
        if (limit)
            want = limit->Take(want);
        const ssize_t got = file.ReadAt(static_cast<off_t>(sent), block.data(), want);
        if (got <= 0) {
            failed = true;
            break;
        }
        if (limit)
            limit->Return(want - static_cast<size_t>(got));
        const int32 result = connection->Send(block.data(), static_cast<size_t>(got));
        if (result < 0) {
            failed = true;
            stalled = result == B_TIMED_OUT;
            break;
        }
        sent += static_cast<uint64>(result);
        progress.Add(static_cast<float>(result));
    }
    progress.ClearCancel();
    host->NotifyServer(MT_UPLOAD_END);
    progress.RemoveRow();
    host->UploadEnded();
    // A peer that hung up or stalled, a cancel or a failed read is no success.
    if (stalled)
        return TransferOutcome::Stalled;
    return !failed && sent == size ? TransferOutcome::Complete : TransferOutcome::Incomplete;
}

TransferOutcome UploadFromUser(TransferHost* host, BNetEndpoint* connection, const char* name,
                               unsigned long size, const char* peer) {
    std::string target(name);
    std::replace(target.begin(), target.end(), '\\', '/');
    const std::optional<std::string> localName = LocalName(target);
    const std::string setting = host->DownloadPath();
    const std::optional<std::string> directory = DownloadDirectory(setting);
    BFile file;
    status_t opened = B_ERROR;
    PartFile part;
    if (localName && directory)
        part = OpenPartFile(*directory, *localName, static_cast<uint64>(size), file, opened);
    if (opened != B_OK) {
        if (!localName)
            host->LogMessage((std::string("Could not create a file for ") + name).c_str(),
                             LOG_ERROR);
        else if (part.offset > 0)
            host->LogMessage(("Cannot Resume " + std::string(name) + ": " + part.partPath +
                              " Cannot Be Extended; Its " + std::to_string(part.offset) +
                              " Bytes Are Kept")
                                 .c_str(),
                             LOG_ERROR);
        else
            host->LogMessage(FolderUnusableLine(name, setting).c_str(), LOG_ERROR);
        return TransferOutcome::NoFile;
    }
    const PartFileClaim claim(part);
    // The offset asked for: what an earlier push of this file left.
    const std::string offset = std::to_string(part.offset);
    connection->Send(offset.data(), offset.size());

    // A download that waits for this push shows it as its own; a push
    // nobody waits for shows in a window of its own.
    TransferEvent start;
    TransferObserver* observer = host->ClaimPush(peer != nullptr ? peer : "", name, &start);
    std::optional<TransferProgress> shown;
    if (observer != nullptr) {
        start.direction = TransferDirection::Down;
        start.state = TransferState::Transferring;
        start.localPath = part.partPath;
        shown.emplace(observer, start);
    } else {
        shown.emplace(host->TransferWindows(), "Upload From User", name, static_cast<float>(size));
        shown->ReportTo(host->TransferEvents(), Begun(TransferDirection::Down, name, size));
    }
    TransferProgress& progress = *shown;
    progress.SetTotal(size, part.offset);
    progress.SetCancel([connection] { connection->Close(); });
    const bigtime_t stall = host->Timeouts().stall;
    std::vector<char> block(kReceiveBlock);
    uint64 received = part.offset;
    bool written = true;
    bool stalled = false;
    // A pushed file comes in: it counts against the download limit.
    BandwidthLimit* limit = host->DownloadLimit();
    while (received < size) {
        if (!connection->IsDataPending(0)) {
            progress.Flush();
            if (!connection->IsDataPending(stall)) {
                stalled = true;
                break;
            }
        }
        size_t want = static_cast<size_t>(std::min<uint64>(block.size(), size - received));
        if (limit)
            want = limit->Take(want);
        const int32 got = connection->Receive(block.data(), want);
        if (limit)
            limit->Return(want - static_cast<size_t>(std::max<int32>(got, 0)));
        if (got <= 0)
            break;
        // A file that takes fewer bytes than arrived (a full disk) ends the
        // transfer as incomplete.
        if (file.Write(block.data(), static_cast<size_t>(got)) != got) {
            written = false;
            break;
        }
        received += static_cast<uint64>(got);
        progress.Add(static_cast<float>(got));
    }
    progress.ClearCancel();
    file.Unset();
    if (received >= size) {
        if (const std::optional<std::string> path = CompletePartFile(part)) {
            host->LogMessage(("Download Of " + std::string(name) + " Complete: " + *path).c_str(),
                             LOG_STATUS);
            progress.SetLocalPath(*path);
            progress.End("Complete");
            return TransferOutcome::Complete;
        }
    }
    // A push that delivered none of its bytes leaves no empty file behind;
    // otherwise the line says where what arrived is kept.
    if (received == 0 && part.created)
        (void)BEntry(part.partPath.c_str()).Remove();
    else
        host->LogMessage(("Download Of " + std::string(name) + " Failed: " +
                          (written ? received >= size ? "Not Renamed"
                                     : stalled        ? "Stalled"
                                                      : "Cut Short"
                                   : "Could Not Be Written") +
                          "; " + std::to_string(received) + " Of " + std::to_string(size) +
                          " Bytes Kept In " + part.partPath)
                             .c_str(),
                         LOG_ERROR);
    progress.End(stalled ? kPushStalled : written ? kPushCutShort : kPushNotWritten);
    return stalled ? TransferOutcome::Stalled : TransferOutcome::Incomplete;
}

FailureCause PushFailure(std::string_view endReason) {
    if (endReason == kPushStalled)
        return FailureCause::Stalled;
    if (endReason == kPushNotWritten)
        return FailureCause::DiskFull;
    return FailureCause::HolderClosed;
}

std::string StalledLine(const std::string& fileName, const char* towards, const std::string& peer,
                        long long stall) {
    return "Transfer Of " + fileName + " " + towards + " " + peer + " Stalled: Nothing Moved For " +
           SecondsText(stall);
}

std::string SecondsText(long long microseconds) {
    const long long tenths = microseconds / 100'000;
    std::string text = std::to_string(tenths / 10);
    if (tenths % 10 != 0)
        text += "." + std::to_string(tenths % 10);
    return text + " Seconds";
}
