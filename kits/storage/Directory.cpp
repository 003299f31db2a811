#include "kits/storage/Directory.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kits/storage/Entry.h"
#include "kits/storage/File.h"
#include "kits/storage/StoragePrivate.h"

using namespace storage_private;

namespace {

DIR* Stream(void* dir) {
    return static_cast<DIR*>(dir);
}

bool IsDotOrDotDot(const char* name) {
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

uint32 NodeKind(mode_t mode) {
    if (S_ISLNK(mode))
        return B_SYMLINK_NODE;
    if (S_ISDIR(mode))
        return B_DIRECTORY_NODE;
    return B_FILE_NODE;
}

} // namespace

BDirectory::BDirectory() = default;

BDirectory::BDirectory(const char* path) {
    SetTo(path);
}

BDirectory::BDirectory(const node_ref* ref) {
    SetTo(ref);
}

BDirectory::BDirectory(const entry_ref* ref) {
    SetTo(ref);
}

BDirectory::BDirectory(const BEntry* entry) {
    SetTo(entry);
}

BDirectory::BDirectory(const BDirectory* dir, const char* path) {
    SetTo(dir, path);
}

BDirectory::~BDirectory() {
    Unset();
}

status_t BDirectory::SetTo(const char* path) {
    Unset();
    if (path == nullptr || *path == '\0')
        return status_ = B_BAD_VALUE;
    return OpenDirectory(AbsolutePath(path));
}

status_t BDirectory::SetTo(const node_ref* ref) {
    Unset();
    if (ref == nullptr)
        return status_ = B_BAD_VALUE;
    std::string path;
    const status_t status = PathForNode(ref->device, ref->node, &path);
    if (status != B_OK)
        return status_ = status;
    return OpenDirectory(path);
}

status_t BDirectory::SetTo(const entry_ref* ref) {
    Unset();
    std::string path;
    const status_t status = RefPath(ref, &path);
    if (status != B_OK)
        return status_ = status;
    return OpenDirectory(path);
}

status_t BDirectory::SetTo(const BEntry* entry) {
    Unset();
    if (entry == nullptr || entry->InitCheck() != B_OK)
        return status_ = B_BAD_VALUE;
    return OpenDirectory(entry->EntryPath());
}

status_t BDirectory::SetTo(const BDirectory* dir, const char* path) {
    Unset();
    std::string full;
    const status_t status = PathInDirectory(dir, path, &full);
    if (status != B_OK)
        return status_ = status;
    return SetTo(full.c_str());
}

void BDirectory::Unset() {
    if (dir_ != nullptr) {
        closedir(Stream(dir_)); // closes fd_ as well
        dir_ = nullptr;
        fd_ = -1;
    }
    BNode::Unset();
}

status_t BDirectory::OpenDirectory(const std::string& path) {
    std::string resolved;
    if (!RealPath(path, &resolved))
        return status_ = status_for_errno(errno);
    DIR* stream = opendir(resolved.c_str());
    if (stream == nullptr)
        return status_ = status_for_errno(errno);
    dir_ = stream;
    fd_ = dirfd(stream);
    path_ = resolved;
    struct stat st;
    if (fstat(fd_, &st) == 0)
        RememberNode(st.st_dev, st.st_ino, path_);
    return status_ = B_OK;
}

std::string BDirectory::Resolve(const char* path) const {
    if (path != nullptr && path[0] == '/')
        return path;
    return JoinPath(path_, path != nullptr ? path : "");
}

status_t BDirectory::GetNextEntry(BEntry* entry, bool traverse) {
    if (entry == nullptr)
        return B_BAD_VALUE;
    if (status_ != B_OK)
        return B_NO_INIT;
    for (;;) {
        errno = 0;
        const dirent* raw = readdir(Stream(dir_));
        if (raw == nullptr) {
            entry->Unset();
            return errno == 0 ? B_ENTRY_NOT_FOUND : status_for_errno(errno);
        }
        if (IsDotOrDotDot(raw->d_name))
            continue;
        const std::string path = JoinPath(path_, raw->d_name);
        if (entry->SetTo(path.c_str(), traverse) != B_OK && traverse)
            entry->SetTo(path.c_str(), false); // an unfollowable link stays a link
        return entry->InitCheck();
    }
}

status_t BDirectory::GetNextRef(entry_ref* ref) {
    if (ref == nullptr)
        return B_BAD_VALUE;
    BEntry entry;
    const status_t status = GetNextEntry(&entry, false);
    if (status != B_OK)
        return status;
    return entry.GetRef(ref);
}

int32 BDirectory::GetNextDirents(BDirent* buffer, size_t bufferSize, int32 count) {
    if (buffer == nullptr || bufferSize < sizeof(BDirent))
        return B_BAD_VALUE;
    if (status_ != B_OK)
        return B_NO_INIT;
    struct stat self;
    if (fstat(fd_, &self) != 0)
        return status_for_errno(errno);
    const int32 room =
        static_cast<int32>(std::min<size_t>(bufferSize / sizeof(BDirent), INT32_MAX));
    const int32 wanted = std::min(room, count);
    int32 stored = 0;
    while (stored < wanted) {
        errno = 0;
        const dirent* raw = readdir(Stream(dir_));
        if (raw == nullptr) {
            if (errno != 0 && stored == 0)
                return status_for_errno(errno);
            break;
        }
        // A directory's device and inode come from lstat, so a mount point
        // shows the mounted root and the numbers match what
        // BDirectory(node_ref) expects. Any other entry whose type the
        // listing gives is taken as listed, on the directory's device: a
        // share of thousands of files is listed without a stat for each.
        struct stat st;
        if (raw->d_type != DT_UNKNOWN && raw->d_type != DT_DIR) {
            st.st_dev = self.st_dev;
            st.st_ino = raw->d_ino;
            st.st_mode = 0;
        } else if (fstatat(fd_, raw->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            continue; // vanished since the listing was read
        }
        BDirent& out = buffer[stored++];
        std::memset(&out, 0, sizeof out);
        out.d_dev = st.st_dev;
        out.d_pdev = self.st_dev;
        out.d_ino = st.st_ino;
        out.d_pino = self.st_ino;
        out.d_reclen = sizeof(BDirent);
        std::memcpy(out.d_name, raw->d_name, strnlen(raw->d_name, sizeof out.d_name - 1));
        if (S_ISDIR(st.st_mode)) {
            if (std::strcmp(raw->d_name, ".") == 0)
                RememberNode(st.st_dev, st.st_ino, path_);
            else if (std::strcmp(raw->d_name, "..") == 0)
                RememberNode(st.st_dev, st.st_ino, DirectoryPart(path_));
            else
                RememberNode(st.st_dev, st.st_ino, JoinPath(path_, raw->d_name));
        }
    }
    return stored;
}

status_t BDirectory::Rewind() {
    if (status_ != B_OK)
        return B_NO_INIT;
    rewinddir(Stream(dir_));
    return B_OK;
}

int32 BDirectory::CountEntries() {
    if (status_ != B_OK)
        return B_NO_INIT;
    rewinddir(Stream(dir_));
    int32 count = 0;
    while (const dirent* raw = readdir(Stream(dir_))) {
        if (!IsDotOrDotDot(raw->d_name))
            ++count;
    }
    rewinddir(Stream(dir_));
    return count;
}

status_t BDirectory::GetEntry(BEntry* entry) const {
    if (entry == nullptr)
        return B_BAD_VALUE;
    if (status_ != B_OK)
        return B_NO_INIT;
    return entry->SetTo(path_.c_str());
}

status_t BDirectory::GetStatFor(const char* path, struct stat* st, bool traverse) const {
    if (path == nullptr || *path == '\0' || st == nullptr)
        return B_BAD_VALUE;
    if (status_ != B_OK)
        return B_NO_INIT;
    if (fstatat(fd_, path, st, traverse ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
        return status_for_errno(errno);
    return B_OK;
}

status_t BDirectory::FindEntry(const char* path, BEntry* entry, bool traverse) const {
    if (path == nullptr || *path == '\0' || entry == nullptr)
        return B_BAD_VALUE;
    if (status_ != B_OK)
        return B_NO_INIT;
    const status_t status = entry->SetTo(Resolve(path).c_str(), traverse);
    if (status != B_OK)
        return status;
    if (!entry->Exists()) {
        entry->Unset();
        return B_ENTRY_NOT_FOUND;
    }
    return B_OK;
}

bool BDirectory::Contains(const char* path, int32 nodeFlags) const {
    if (path == nullptr || *path == '\0' || status_ != B_OK)
        return false;
    struct stat st;
    if (lstat(Resolve(path).c_str(), &st) != 0)
        return false;
    return (NodeKind(st.st_mode) & static_cast<uint32>(nodeFlags)) != 0;
}

bool BDirectory::Contains(const BEntry* entry, int32 nodeFlags) const {
    if (entry == nullptr || entry->InitCheck() != B_OK || status_ != B_OK)
        return false;
    const std::string& path = entry->EntryPath();
    const std::string prefix = path_ == "/" ? "/" : path_ + "/";
    if (path.compare(0, prefix.size(), prefix) != 0)
        return false;
    struct stat st;
    if (entry->GetStat(&st) != B_OK)
        return false;
    return (NodeKind(st.st_mode) & static_cast<uint32>(nodeFlags)) != 0;
}

status_t BDirectory::CreateFile(const char* path, BFile* file, bool failIfExists) {
    if (path == nullptr || *path == '\0')
        return B_BAD_VALUE;
    if (status_ != B_OK)
        return B_NO_INIT;
    uint32 mode = B_READ_WRITE | B_CREATE_FILE | B_ERASE_FILE;
    if (failIfExists)
        mode |= B_FAIL_IF_EXISTS;
    BFile local;
    BFile* target = file != nullptr ? file : &local;
    return target->SetTo(Resolve(path).c_str(), mode);
}

status_t BDirectory::CreateDirectory(const char* path, BDirectory* dir) {
    if (path == nullptr || *path == '\0')
        return B_BAD_VALUE;
    if (status_ != B_OK)
        return B_NO_INIT;
    const std::string target = Resolve(path);
    if (mkdir(target.c_str(), 0755) != 0)
        return status_for_errno(errno);
    return dir != nullptr ? dir->SetTo(target.c_str()) : B_OK;
}

bool BDirectory::IsRootDirectory() const {
    return status_ == B_OK && path_ == "/";
}

status_t create_directory(const char* path, mode_t mode) {
    if (path == nullptr || *path == '\0')
        return B_BAD_VALUE;
    const std::string full = AbsolutePath(path);
    size_t position = 1;
    for (;;) {
        const size_t slash = full.find('/', position);
        const std::string part = full.substr(0, slash);
        if (!part.empty() && mkdir(part.c_str(), mode) != 0 && errno != EEXIST)
            return status_for_errno(errno);
        if (slash == std::string::npos)
            break;
        position = slash + 1;
    }
    struct stat st;
    if (stat(full.c_str(), &st) != 0)
        return status_for_errno(errno);
    return S_ISDIR(st.st_mode) ? B_OK : B_NOT_A_DIRECTORY;
}
