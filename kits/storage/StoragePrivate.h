#pragma once

// Path handling shared by the storage kit's classes. Used inside the kit.

#include <string>

#include <sys/stat.h>
#include <sys/types.h>

#include "kits/support/SupportDefs.h"

struct entry_ref;
class BDirectory;

namespace storage_private {

// path made absolute against the current directory.
std::string AbsolutePath(const char* path);

// The canonical path (realpath) of an existing path; false with errno set
// when it does not resolve.
[[nodiscard]] bool RealPath(const std::string& path, std::string* resolved);

// The directory part and the leaf of an absolute path without trailing
// slashes ("/" has directory "/" and an empty leaf).
std::string DirectoryPart(const std::string& path);
std::string LeafPart(const std::string& path);

// An absolute path with its directory part made canonical by realpath and
// the leaf kept (unless it is "." or "..", then the whole path is made
// canonical). B_ENTRY_NOT_FOUND when the directory part does not resolve.
[[nodiscard]] status_t CanonicalEntryPath(const std::string& absolutePath, std::string* canonical);

// Follows symbolic links at the leaf of a canonical entry path, up to 16
// levels (then B_LINK_LIMIT). A missing target is allowed when its
// directory exists.
[[nodiscard]] status_t FollowLinks(std::string* path);

// The registry of directories met: (device, inode) to path.
void RememberNode(dev_t device, ino_t node, const std::string& path);
// B_OK when a remembered path still names that node.
[[nodiscard]] status_t PathForNode(dev_t device, ino_t node, std::string* path);

// Fills ref for a canonical entry path; remembers its directory.
[[nodiscard]] status_t MakeRef(const std::string& canonicalPath, entry_ref* ref);

std::string JoinPath(const std::string& directory, const std::string& leaf);

// Sets parent (a BEntry, BDirectory or BPath) to the directory holding the
// absolute path; B_ENTRY_NOT_FOUND for "/".
template <typename Parent> status_t SetToParent(const std::string& path, Parent* parent) {
    if (path == "/")
        return B_ENTRY_NOT_FOUND;
    return parent->SetTo(DirectoryPart(path).c_str());
}

// The path a reference resolves to, for the classes' SetTo(const entry_ref*):
// B_BAD_VALUE for nullptr, else as resolve_entry_ref.
[[nodiscard]] status_t RefPath(const entry_ref* ref, std::string* path);

// path taken in dir, for the classes' SetTo(const BDirectory*, path): an
// absolute path, or any path when dir is nullptr, is kept as it is; a
// relative one is joined to the directory's path. B_BAD_VALUE for nullptr
// or "", or for a relative path in an uninitialised directory.
[[nodiscard]] status_t PathInDirectory(const BDirectory* dir, const char* path, std::string* full);

} // namespace storage_private
