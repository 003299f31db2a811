#include "kits/storage/Node.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include "kits/storage/Entry.h"
#include "kits/storage/StoragePrivate.h"

using namespace storage_private;

BNode::BNode() = default;

BNode::BNode(const char* path) {
    SetTo(path);
}

BNode::BNode(const entry_ref* ref) {
    SetTo(ref);
}

BNode::BNode(const BEntry* entry) {
    SetTo(entry);
}

BNode::~BNode() {
    if (fd_ >= 0)
        close(fd_);
}

status_t BNode::SetTo(const char* path) {
    Unset();
    if (path == nullptr || *path == '\0')
        return status_ = B_BAD_VALUE;
    std::string resolved;
    if (!RealPath(AbsolutePath(path), &resolved))
        return status_ = status_for_errno(errno);
    return OpenNode(resolved, O_PATH, 0);
}

status_t BNode::SetTo(const entry_ref* ref) {
    Unset();
    std::string path;
    const status_t status = RefPath(ref, &path);
    if (status != B_OK)
        return status_ = status;
    return SetTo(path.c_str());
}

status_t BNode::SetTo(const BEntry* entry) {
    Unset();
    if (entry == nullptr || entry->InitCheck() != B_OK)
        return status_ = B_BAD_VALUE;
    return SetTo(entry->EntryPath().c_str());
}

void BNode::Unset() {
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
    path_.clear();
    status_ = B_NO_INIT;
}

status_t BNode::OpenNode(const std::string& path, int flags, mode_t mode) {
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
    path_.clear();
    int fd;
    do {
        fd = open(path.c_str(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return status_ = status_for_errno(errno);
    fd_ = fd;
    path_ = path;
    return status_ = B_OK;
}

status_t BNode::GetStat(struct stat* st) const {
    if (st == nullptr)
        return B_BAD_VALUE;
    if (status_ != B_OK)
        return B_NO_INIT;
    return fstat(fd_, st) == 0 ? B_OK : status_for_errno(errno);
}

status_t BNode::SetPermissions(mode_t permissions) {
    if (status_ != B_OK)
        return B_NO_INIT;
    // By path: a node opened with O_PATH cannot be changed through fchmod.
    return chmod(path_.c_str(), permissions & 07777) == 0 ? B_OK : status_for_errno(errno);
}
