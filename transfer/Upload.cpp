#include "transfer/Upload.h"

#include <algorithm>
#include <vector>

#include "kits/net/NetEndpoint.h"
#include "kits/storage/Entry.h"
#include "kits/storage/File.h"
#include "server/MessageTypes.h"
#include "transfer/FreshFile.h"
#include "transfer/PeerProtocol.h"
#include "transfer/SharedFiles.h"
#include "transfer/TransferHost.h"
#include "transfer/TransferProgress.h"

namespace {

// The protocol has no block boundaries; large blocks keep the cost per byte
// low.
constexpr size_t kSendBlock = 64 * 1024;
constexpr size_t kReceiveBlock = 4096;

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
    progress.SetCancel([connection] { connection->Close(); });
    if (offset > 0)
        progress.Add(static_cast<float>(offset));
    std::vector<char> block(kSendBlock);
    uint64 sent = offset;
    bool failed = false;
    bool stalled = false;
    while (sent < size) {
        const size_t want = static_cast<size_t>(std::min<uint64>(block.size(), size - sent));
        const ssize_t got = file.ReadAt(static_cast<off_t>(sent), block.data(), want);
        if (got <= 0) {
            failed = true;
            break;
        }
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
                               unsigned long size) {
    std::string target(name);
    std::replace(target.begin(), target.end(), '\\', '/');
    const std::optional<std::string> localName = LocalName(target);
    BFile file;
    const std::optional<std::string> path =
        localName ? CreateFreshFile(DownloadDirectory(host->DownloadPath()), *localName, file)
                  : std::nullopt;
    if (!path) {
        host->LogMessage((std::string("Could not create a file for ") + name).c_str(), LOG_ERROR);
        return TransferOutcome::NoFile;
    }
    connection->Send("0", 1);

    TransferProgress progress(host->TransferWindows(), "Upload From User", name,
                              static_cast<float>(size));
    progress.SetCancel([connection] { connection->Close(); });
    const bigtime_t stall = host->Timeouts().stall;
    std::vector<char> block(kReceiveBlock);
    unsigned long received = 0;
    bool stalled = false;
    while (received < size) {
        if (!connection->IsDataPending(stall)) {
            stalled = true;
            break;
        }
        const size_t want = std::min<unsigned long>(block.size(), size - received);
        const int32 got = connection->Receive(block.data(), want);
        if (got <= 0)
            break;
        // A file that takes fewer bytes than arrived (a full disk) ends the
        // transfer as incomplete.
        if (file.Write(block.data(), static_cast<size_t>(got)) != got)
            break;
        received += static_cast<unsigned long>(got);
        progress.Add(static_cast<float>(got));
    }
    progress.ClearCancel();
    progress.RemoveRow();
    file.Unset();
    // A push that delivered none of its bytes leaves no empty file behind.
    if (received == 0 && size > 0)
        BEntry(path->c_str()).Remove();
    if (stalled)
        return TransferOutcome::Stalled;
    return received == size ? TransferOutcome::Complete : TransferOutcome::Incomplete;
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
