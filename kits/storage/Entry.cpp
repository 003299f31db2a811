#include "kits/storage/Entry.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "kits/storage/Directory.h"
#include "kits/storage/Path.h"
#include "kits/storage/StoragePrivate.h"

using namespace storage_private;

entry_ref::entry_ref()
    : device(static_cast<dev_t>(-1)), directory(static_cast<ino_t>(-1)), name(nullptr) {}

entry_ref::entry_ref(dev_t dev, ino_t dir, const char* leaf)
    : device(dev), directory(dir), name(nullptr) {
    set_name(leaf);
}

entry_ref::entry_ref(const entry_ref& other)
    : device(other.device), directory(other.directory), name(nullptr),
      directoryPath(other.directoryPath) {
    set_name(other.name);
}

entry_ref& entry_ref::operator=(const entry_ref& other) {
    if (this != &other) {
        device = other.device;
        directory = other.directory;
        directoryPath = other.directoryPath;
        set_name(other.name);
    }
    return *this;
}

// name is the public C string of the structure, allocated with strdup.
entry_ref::~entry_ref() {
    std::free(name); // NOLINT(cppcoreguidelines-no-malloc)
}

status_t entry_ref::set_name(const char* newName) {
    std::free(name); // NOLINT(cppcoreguidelines-no-malloc)
    name = nullptr;
    if (newName == nullptr)
        return B_OK;
    name = strdup(newName);
    return name != nullptr ? B_OK : B_NO_MEMORY;
}

bool entry_ref::operator==(const entry_ref& other) const {
    if (device != other.device || directory != other.directory)
        return false;
    if (name == nullptr || other.name == nullptr)
        return name == other.name;
    return std::strcmp(name, other.name) == 0;
}

status_t get_ref_for_path(const char* path, entry_ref* ref) {
    if (path == nullptr || *path == '\0' || ref == nullptr)
        return B_BAD_VALUE;
    std::string canonical;
    const status_t status = CanonicalEntryPath(AbsolutePath(path), &canonical);
    if (status != B_OK)
        return status;
    return MakeRef(canonical, ref);
}

status_t resolve_entry_ref(const entry_ref& ref, std::string* path) {
    if (ref.name == nullptr || path == nullptr)
        return B_BAD_VALUE;
    std::string directory;
    struct stat st;
    if (!ref.directoryPath.empty() && stat(ref.directoryPath.c_str(), &st) == 0 &&
        st.st_dev == ref.device && st.st_ino == ref.directory) {
        directory = ref.directoryPath;
    } else if (PathForNode(ref.device, ref.directory, &directory) != B_OK) {
        return B_ENTRY_NOT_FOUND;
    }
    const std::string leaf = ref.name;
    if (leaf == "." || leaf.empty())
        *path = directory;
    else if (leaf == "..")
        *path = DirectoryPart(directory);
    else
        *path = JoinPath(directory, leaf);
    return B_OK;
}

BEntry::BEntry() = default;

BEntry::BEntry(const char* path, bool traverse) {
    SetTo(path, traverse);
}

BEntry::BEntry(const entry_ref* ref, bool traverse) {
    SetTo(ref, traverse);
}

BEntry::BEntry(const BDirectory* dir, const char* path, bool traverse) {
    SetTo(dir, path, traverse);
}

BEntry::BEntry(const BEntry& other) = default;
BEntry& BEntry::operator=(const BEntry& other) = default;
BEntry::~BEntry() = default;

status_t BEntry::SetTo(const char* path, bool traverse) {
    Unset();
    if (path == nullptr || *path == '\0')
        return status_ = B_BAD_VALUE;
    std::string canonical;
    status_t status = CanonicalEntryPath(AbsolutePath(path), &canonical);
    if (status == B_OK && traverse)
        status = FollowLinks(&canonical);
    if (status != B_OK)
        return status_ = status;
    path_ = canonical;
    return status_ = B_OK;
}

status_t BEntry::SetTo(const entry_ref* ref, bool traverse) {
    Unset();
    std::string path;
    const status_t status = RefPath(ref, &path);
    if (status != B_OK)
        return status_ = status;
    return SetTo(path.c_str(), traverse);
}

status_t BEntry::SetTo(const BDirectory* dir, const char* path, bool traverse) {
    Unset();
    std::string full;
    const status_t status = PathInDirectory(dir, path, &full);
    if (status != B_OK)
        return status_ = status;
    return SetTo(full.c_str(), traverse);
}

void BEntry::Unset() {
    path_.clear();
    status_ = B_NO_INIT;
}

bool BEntry::Exists() const {
    struct stat st;
    return status_ == B_OK && lstat(path_.c_str(), &st) == 0;
}

status_t BEntry::GetRef(entry_ref* ref) const {
    if (ref == nullptr)
        return B_BAD_VALUE;
    if (status_ != B_OK)
        return B_NO_INIT;
    return MakeRef(path_, ref);
}

status_t BEntry::GetPath(BPath* path) const {
    if (path == nullptr)
        return B_BAD_VALUE;
    if (status_ != B_OK)
        return B_NO_INIT;
    return path->SetTo(path_.c_str());
}

status_t BEntry::GetName(char* buffer) const {
    if (buffer == nullptr)
        return B_BAD_VALUE;
    if (status_ != B_OK)
        return B_NO_INIT;
    std::snprintf(buffer, B_FILE_NAME_LENGTH, "%s", LeafPart(path_).c_str());
    return B_OK;
}

status_t BEntry::GetParent(BEntry* entry) const {
    if (entry == nullptr)
        return B_BAD_VALUE;
    if (status_ != B_OK)
        return B_NO_INIT;
    return SetToParent(path_, entry);
}

status_t BEntry::GetParent(BDirectory* dir) const {
    if (dir == nullptr)
        return B_BAD_VALUE;
    if (status_ != B_OK)
        return B_NO_INIT;
    return SetToParent(path_, dir);
}

status_t BEntry::Rename(const char* path, bool clobber) {
    if (path == nullptr || *path == '\0')
        return B_BAD_VALUE;
    if (status_ != B_OK)
        return B_NO_INIT;
    const std::string target =
        path[0] == '/' ? std::string(path) : JoinPath(DirectoryPart(path_), path);
    std::string canonical;
    const status_t status = CanonicalEntryPath(target, &canonical);
    if (status != B_OK)
        return status;
    struct stat st;
    if (!clobber && lstat(canonical.c_str(), &st) == 0)
        return B_FILE_EXISTS;
    if (rename(path_.c_str(), canonical.c_str()) != 0)
        return status_for_errno(errno);
    path_ = canonical;
    return B_OK;
}

status_t BEntry::Remove() {
    if (status_ != B_OK)
        return B_NO_INIT;
    struct stat st;
    if (lstat(path_.c_str(), &st) != 0)
        return status_for_errno(errno);
    const int result = S_ISDIR(st.st_mode) ? rmdir(path_.c_str()) : unlink(path_.c_str());
    return result == 0 ? B_OK : status_for_errno(errno);
}

status_t BEntry::GetStat(struct stat* st) const {
    if (st == nullptr)
        return B_BAD_VALUE;
    if (status_ != B_OK)
        return B_NO_INIT;
    return lstat(path_.c_str(), st) == 0 ? B_OK : status_for_errno(errno);
}

status_t BEntry::SetPermissions(mode_t permissions) {
    if (status_ != B_OK)
        return B_NO_INIT;
    return chmod(path_.c_str(), permissions & 07777) == 0 ? B_OK : status_for_errno(errno);
}

bool BEntry::operator==(const BEntry& other) const {
    return status_ == other.status_ && path_ == other.path_;
}
