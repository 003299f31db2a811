#include "kits/storage/File.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include "kits/storage/Directory.h"
#include "kits/storage/Entry.h"
#include "kits/storage/StoragePrivate.h"

using namespace storage_private;

namespace {

constexpr mode_t kDefaultPermissions = 0644;

int OpenFlags(uint32 openMode) {
    int flags = 0;
    switch (openMode & B_ACCESS_MODE_MASK) {
    case B_WRITE_ONLY:
        flags = O_WRONLY;
        break;
    case B_READ_WRITE:
        flags = O_RDWR;
        break;
    default:
        flags = O_RDONLY;
        break;
    }
    if (openMode & B_CREATE_FILE)
        flags |= O_CREAT;
    if (openMode & B_ERASE_FILE)
        flags |= O_TRUNC;
    if ((openMode & B_FAIL_IF_EXISTS) && (openMode & B_CREATE_FILE))
        flags |= O_EXCL;
    if (openMode & B_OPEN_AT_END)
        flags |= O_APPEND;
    return flags;
}

// Calls readSome (a read or pread) again while a signal interrupts it.
template <typename ReadSome> ssize_t ReadRetrying(ReadSome readSome) {
    ssize_t result;
    do {
        result = readSome();
    } while (result < 0 && errno == EINTR);
    return result >= 0 ? result : status_for_errno(errno);
}

// Writes all size bytes through writeSome(bytes, count, offset), a write or
// pwrite that may write fewer; offset counts from the start of buffer. The
// bytes written, or a negative status when nothing could be written.
template <typename WriteSome>
ssize_t WriteWhole(const void* buffer, size_t size, WriteSome writeSome) {
    const char* bytes = static_cast<const char*>(buffer);
    size_t done = 0;
    while (done < size) {
        const ssize_t result = writeSome(bytes + done, size - done, static_cast<off_t>(done));
        if (result < 0) {
            if (errno == EINTR)
                continue;
            return done > 0 ? static_cast<ssize_t>(done) : status_for_errno(errno);
        }
        done += static_cast<size_t>(result);
    }
    return static_cast<ssize_t>(done);
}

} // namespace

BFile::BFile() = default;

BFile::BFile(const char* path, uint32 openMode) {
    SetTo(path, openMode);
}

BFile::BFile(const char* path, uint32 openMode, mode_t createPermissions) {
    SetTo(path, openMode, createPermissions);
}

BFile::BFile(const entry_ref* ref, uint32 openMode) {
    SetTo(ref, openMode);
}

BFile::BFile(const BEntry* entry, uint32 openMode) {
    SetTo(entry, openMode);
}

BFile::BFile(const BDirectory* dir, const char* path, uint32 openMode) {
    SetTo(dir, path, openMode);
}

BFile::~BFile() = default;

status_t BFile::SetTo(const char* path, uint32 openMode) {
    return SetTo(path, openMode, kDefaultPermissions);
}

status_t BFile::SetTo(const char* path, uint32 openMode, mode_t createPermissions) {
    Unset();
    if (path == nullptr || *path == '\0')
        return status_ = B_BAD_VALUE;
    std::string canonical;
    status_t status = CanonicalEntryPath(AbsolutePath(path), &canonical);
    if (status != B_OK)
        return status_ = status;
    // Opened without blocking, so that a FIFO or a device in the file's
    // place cannot hold the caller in open(); only a regular file is kept.
    status = OpenNode(canonical, OpenFlags(openMode) | O_NONBLOCK, createPermissions & 07777);
    if (status != B_OK)
        return status;
    struct stat st;
    if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        const bool directory = S_ISDIR(st.st_mode);
        Unset();
        return status_ = directory ? B_IS_A_DIRECTORY : B_BAD_TYPE;
    }
    const int flags = fcntl(fd_, F_GETFL);
    if (flags >= 0)
        (void)fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
    openMode_ = openMode;
    return B_OK;
}

status_t BFile::SetTo(const entry_ref* ref, uint32 openMode) {
    Unset();
    std::string path;
    const status_t status = RefPath(ref, &path);
    if (status != B_OK)
        return status_ = status;
    return SetTo(path.c_str(), openMode);
}

status_t BFile::SetTo(const BEntry* entry, uint32 openMode) {
    Unset();
    if (entry == nullptr || entry->InitCheck() != B_OK)
        return status_ = B_BAD_VALUE;
    return SetTo(entry->EntryPath().c_str(), openMode);
}

status_t BFile::SetTo(const BDirectory* dir, const char* path, uint32 openMode) {
    Unset();
    std::string full;
    const status_t status = PathInDirectory(dir, path, &full);
    if (status != B_OK)
        return status_ = status;
    return SetTo(full.c_str(), openMode);
}

void BFile::Unset() {
    BNode::Unset();
    openMode_ = 0;
}

bool BFile::IsReadable() const {
    const uint32 access = openMode_ & B_ACCESS_MODE_MASK;
    return status_ == B_OK && (access == B_READ_ONLY || access == B_READ_WRITE);
}

bool BFile::IsWritable() const {
    const uint32 access = openMode_ & B_ACCESS_MODE_MASK;
    return status_ == B_OK && (access == B_WRITE_ONLY || access == B_READ_WRITE);
}

ssize_t BFile::Read(void* buffer, size_t size) {
    if (status_ != B_OK)
        return B_NO_INIT;
    return ReadRetrying([&] { return read(fd_, buffer, size); });
}

ssize_t BFile::Write(const void* buffer, size_t size) {
    if (status_ != B_OK)
        return B_NO_INIT;
    return WriteWhole(buffer, size, [this](const char* bytes, size_t count, off_t) {
        return write(fd_, bytes, count);
    });
}

ssize_t BFile::ReadAt(off_t position, void* buffer, size_t size) {
    if (status_ != B_OK)
        return B_NO_INIT;
    return ReadRetrying([&] { return pread(fd_, buffer, size, position); });
}

ssize_t BFile::WriteAt(off_t position, const void* buffer, size_t size) {
    if (status_ != B_OK)
        return B_NO_INIT;
    return WriteWhole(buffer, size,
                      [this, position](const char* bytes, size_t count, off_t offset) {
                          return pwrite(fd_, bytes, count, position + offset);
                      });
}

status_t BFile::Advise(Advice advice, off_t position, off_t length) {
    if (status_ != B_OK)
        return B_NO_INIT;
    int native = POSIX_FADV_NORMAL;
    switch (advice) {
    case ADVISE_NORMAL:
        break;
    case ADVISE_RANDOM:
        native = POSIX_FADV_RANDOM;
        break;
    case ADVISE_WILL_NEED:
        native = POSIX_FADV_WILLNEED;
        break;
    case ADVISE_DONT_NEED:
        native = POSIX_FADV_DONTNEED;
        break;
    }
    const int error = posix_fadvise(fd_, position, length, native);
    return error == 0 ? B_OK : status_for_errno(error);
}

off_t BFile::Seek(off_t position, uint32 seekMode) {
    if (status_ != B_OK)
        return B_NO_INIT;
    const off_t result = lseek(fd_, position, static_cast<int>(seekMode));
    return result >= 0 ? result : status_for_errno(errno);
}

off_t BFile::Position() const {
    if (status_ != B_OK)
        return B_NO_INIT;
    const off_t result = lseek(fd_, 0, SEEK_CUR);
    return result >= 0 ? result : status_for_errno(errno);
}

status_t BFile::GetSize(off_t* size) const {
    return BStatable::GetSize(size);
}

status_t BFile::SetSize(off_t size) {
    if (status_ != B_OK)
        return B_NO_INIT;
    if (size < 0)
        return B_BAD_VALUE;
    return ftruncate(fd_, size) == 0 ? B_OK : status_for_errno(errno);
}

status_t BFile::Sync() {
    if (status_ != B_OK)
        return B_NO_INIT;
    return fsync(fd_) == 0 ? B_OK : status_for_errno(errno);
}
