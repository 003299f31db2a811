#include "kits/storage/Path.h"

#include "kits/storage/Directory.h"
#include "kits/storage/Entry.h"
#include "kits/storage/StoragePrivate.h"

using namespace storage_private;

namespace {

// Whether a text must be normalised to become a clean absolute path.
bool NeedsNormalizing(const std::string& path) {
    if (path.empty() || path[0] != '/')
        return true;
    if (path.size() > 1 && path.back() == '/')
        return true;
    if (path.find("//") != std::string::npos || path.find("/./") != std::string::npos ||
        path.find("/../") != std::string::npos)
        return true;
    const std::string leaf = LeafPart(path);
    return leaf == "." || leaf == "..";
}

} // namespace

BPath::BPath() = default;

BPath::BPath(const char* path, const char* leaf, bool normalize) {
    SetTo(path, leaf, normalize);
}

BPath::BPath(const BDirectory* dir, const char* leaf, bool normalize) {
    SetTo(dir, leaf, normalize);
}

BPath::BPath(const BDirectory* dir) {
    SetTo(dir, nullptr, false);
}

BPath::BPath(const BEntry* entry) {
    SetTo(entry);
}

BPath::BPath(const entry_ref* ref) {
    SetTo(ref);
}

BPath::BPath(const BPath& other) = default;
BPath& BPath::operator=(const BPath& other) = default;

BPath& BPath::operator=(const char* path) {
    SetTo(path);
    return *this;
}

BPath::~BPath() = default;

status_t BPath::SetTo(const char* path, const char* leaf, bool normalize) {
    Unset();
    if (path == nullptr || *path == '\0')
        return status_ = B_BAD_VALUE;
    std::string full = path;
    if (leaf != nullptr && *leaf != '\0') {
        if (leaf[0] == '/')
            return status_ = B_BAD_VALUE;
        full = JoinPath(full, leaf);
    }
    if (!normalize && !NeedsNormalizing(full)) {
        path_ = full;
        return status_ = B_OK;
    }
    std::string canonical;
    const status_t status = CanonicalEntryPath(AbsolutePath(full.c_str()), &canonical);
    if (status != B_OK)
        return status_ = status;
    path_ = canonical;
    return status_ = B_OK;
}

status_t BPath::SetTo(const BDirectory* dir, const char* leaf, bool normalize) {
    Unset();
    if (dir == nullptr || dir->InitCheck() != B_OK)
        return status_ = B_BAD_VALUE;
    return SetTo(dir->NodePath(), leaf, normalize);
}

status_t BPath::SetTo(const BEntry* entry) {
    Unset();
    if (entry == nullptr || entry->InitCheck() != B_OK)
        return status_ = B_BAD_VALUE;
    return SetTo(entry->EntryPath().c_str());
}

status_t BPath::SetTo(const entry_ref* ref) {
    Unset();
    std::string path;
    const status_t status = RefPath(ref, &path);
    if (status != B_OK)
        return status_ = status;
    return SetTo(path.c_str());
}

void BPath::Unset() {
    path_.clear();
    status_ = B_NO_INIT;
}

status_t BPath::Append(const char* path, bool normalize) {
    if (status_ != B_OK)
        return B_BAD_VALUE;
    if (path == nullptr || *path == '\0')
        return B_OK;
    if (path[0] == '/')
        return B_BAD_VALUE;
    const std::string base = path_;
    return SetTo(base.c_str(), path, normalize);
}

const char* BPath::Path() const {
    return status_ == B_OK ? path_.c_str() : nullptr;
}

const char* BPath::Leaf() const {
    if (status_ != B_OK)
        return nullptr;
    const size_t slash = path_.rfind('/');
    return path_.c_str() + (slash == std::string::npos ? 0 : slash + 1);
}

status_t BPath::GetParent(BPath* path) const {
    if (path == nullptr)
        return B_BAD_VALUE;
    if (status_ != B_OK)
        return B_NO_INIT;
    return SetToParent(path_, path);
}

bool BPath::operator==(const BPath& other) const {
    return status_ == other.status_ && path_ == other.path_;
}

bool BPath::operator==(const char* path) const {
    if (status_ != B_OK || path == nullptr)
        return status_ != B_OK && path == nullptr;
    return path_ == path;
}
