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

constexpr size_t kSendBlock = 1024;
constexpr size_t kReceiveBlock = 4096;

} // namespace

bool SendAFile(TransferHost* host, BNetEndpoint* connection, const char* name) {
    const std::optional<std::string> path = host->Shared().Resolve(name);
    BFile file;
    if (!path || file.SetTo(path->c_str(), B_READ_ONLY) != B_OK) {
        host->LogMessage(("Could not open " + path.value_or(name) + "for reading").c_str(),
                         LOG_ERROR);
        connection->Close();
        return false;
    }
    off_t fileSize = 0;
    if (file.GetSize(&fileSize) != B_OK || fileSize < 0)
        fileSize = 0;
    const uint64 size = static_cast<uint64>(fileSize);

    host->NotifyServer(MT_UPLOAD_START);
    const std::string sizeText = std::to_string(size);
    connection->Send(sizeText.data(), sizeText.size());

    TransferProgress progress(host->TransferWindows(), "Quaver Upload", name,
                              static_cast<float>(size));
    progress.SetCancel([connection] { connection->Close(); });
    std::vector<char> block(kSendBlock);
    uint64 sent = 0;
    while (sent < size) {
        const ssize_t got = file.Read(block.data(), block.size());
        if (got <= 0)
            break;
        const int32 result = connection->Send(block.data(), static_cast<size_t>(got));
        if (result < 0)
            break;
        sent += static_cast<uint64>(result);
        progress.Add(static_cast<float>(result));
    }
    progress.ClearCancel();
    host->NotifyServer(MT_UPLOAD_END);
    progress.RemoveRow();
    // A peer that hung up, a cancel or a failed read is no success.
    return sent == size;
}

bool UploadFromUser(TransferHost* host, BNetEndpoint* connection, const char* name,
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
        return false;
    }
    connection->Send("0", 1);

    TransferProgress progress(host->TransferWindows(), "Upload From User", name,
                              static_cast<float>(size));
    progress.SetCancel([connection] { connection->Close(); });
    std::vector<char> block(kReceiveBlock);
    unsigned long received = 0;
    while (received < size) {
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
    return received == size;
}
