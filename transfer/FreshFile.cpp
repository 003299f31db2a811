#include "transfer/FreshFile.h"

#include <mutex>
#include <set>

#include "kits/storage/Entry.h"
#include "kits/storage/File.h"
#include "kits/storage/Path.h"
#include "transfer/PeerProtocol.h"

namespace {

// Enough alternatives for any folder a person keeps; past them the
// transfer fails instead of probing without end.
constexpr int kMaxAlternatives = 9999;

// The .part files transfers of this process write now.
std::mutex claimsLock;
std::set<std::string> claims;

bool Exists(const std::string& path) {
    return BEntry(path.c_str()).Exists();
}

// The final path of alternative n of name in directory.
std::string Alternative(const std::string& directory, const std::string& name, int n) {
    return directory + "/" + (n == 0 ? name : NumberedName(name, n));
}

} // namespace

std::optional<std::string> DownloadDirectory(const std::string& setting) {
    if (setting.empty())
        return std::nullopt;
    BPath path(setting.c_str(), nullptr, true);
    if (path.InitCheck() != B_OK)
        return std::nullopt;
    BEntry entry(path.Path(), true);
    if (!entry.Exists() || !entry.IsDirectory())
        return std::nullopt;
    return std::string(path.Path());
}

std::string FolderUnusableLine(const std::string& file, const std::string& setting) {
    return "Cannot Store " + file + ": Download Folder " + setting + " Is Missing Or Not Writable";
}

PartFile OpenPartFile(const std::string& directory, const std::string& name,
                      std::optional<uint64_t> resumeSize, BFile& file, status_t& status) {
    std::lock_guard<std::mutex> hold(claimsLock);
    for (int n = 0; n <= kMaxAlternatives; n++) {
        PartFile part;
        part.finalPath = Alternative(directory, name, n);
        part.partPath = part.finalPath + kPartSuffix;
        if (Exists(part.finalPath) || claims.count(part.partPath) > 0)
            continue;
        if (Exists(part.partPath)) {
            if (!resumeSize)
                continue;
            BFile existing;
            status = existing.SetTo(part.partPath.c_str(), B_READ_ONLY);
            off_t length = 0;
            if (status != B_OK || existing.GetSize(&length) != B_OK || length < 0 ||
                static_cast<uint64_t>(length) > *resumeSize)
                continue;
            existing.Unset();
            part.offset = static_cast<uint64_t>(length);
            status = file.SetTo(part.partPath.c_str(), B_WRITE_ONLY | B_OPEN_AT_END);
            if (status == B_OK)
                claims.insert(part.partPath);
            return part;
        }
        status = file.SetTo(part.partPath.c_str(), B_WRITE_ONLY | B_CREATE_FILE | B_FAIL_IF_EXISTS);
        if (status == B_FILE_EXISTS)
            continue;
        part.created = status == B_OK;
        if (status == B_OK)
            claims.insert(part.partPath);
        return part;
    }
    status = B_FILE_EXISTS;
    return PartFile{};
}

PartFile OpenKeptPart(const std::string& partPath, uint64_t size, BFile& file, status_t& status) {
    std::lock_guard<std::mutex> hold(claimsLock);
    PartFile part;
    part.partPath = partPath;
    part.finalPath = partPath.substr(0, partPath.size() - std::string_view(kPartSuffix).size());
    if (!partPath.ends_with(kPartSuffix) || claims.count(partPath) > 0) {
        status = B_NOT_ALLOWED;
        return part;
    }
    const BEntry entry(partPath.c_str());
    if (!entry.Exists()) {
        status = file.SetTo(partPath.c_str(), B_WRITE_ONLY | B_CREATE_FILE | B_FAIL_IF_EXISTS);
        part.created = status == B_OK;
    } else if (entry.IsSymLink() || !entry.IsFile()) {
        status = B_NOT_ALLOWED;
        return part;
    } else {
        status = file.SetTo(partPath.c_str(), B_WRITE_ONLY | B_OPEN_AT_END);
        off_t length = 0;
        if (status == B_OK && (status = file.GetSize(&length)) == B_OK &&
            static_cast<uint64_t>(length) > size) {
            file.Unset();
            status = B_BAD_DATA;
        }
        part.offset = static_cast<uint64_t>(length);
    }
    if (status == B_OK)
        claims.insert(partPath);
    return part;
}

void ReleasePartFile(const PartFile& part) {
    std::lock_guard<std::mutex> hold(claimsLock);
    claims.erase(part.partPath);
}

std::optional<std::string> CompletePartFile(const PartFile& part) {
    BEntry entry(part.partPath.c_str());
    const std::string suffix = kPartSuffix;
    if (!part.partPath.ends_with(suffix))
        return std::nullopt;
    // The final name, and its alternatives when another file took it meanwhile.
    const std::string path = part.finalPath;
    const size_t slash = path.rfind('/');
    const std::string directory = path.substr(0, slash);
    std::string name = path.substr(slash + 1);
    for (int n = 0; n <= kMaxAlternatives; n++) {
        const std::string target = n == 0 ? path : directory + "/" + NumberedName(name, n);
        if (Exists(target + kPartSuffix) && target != path)
            continue;
        const status_t status = entry.Rename(target.c_str(), false);
        if (status == B_OK)
            return target;
        if (status != B_FILE_EXISTS)
            return std::nullopt;
    }
    return std::nullopt;
}
