#include "kits/storage/StoragePrivate.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <mutex>
#include <utility>

#include <unistd.h>

#include "kits/storage/Directory.h"
#include "kits/storage/Entry.h"

namespace storage_private {

namespace {

struct NodeRegistry {
    std::mutex mutex;
    std::map<std::pair<dev_t, ino_t>, std::string> paths;
};

NodeRegistry& TheNodeRegistry() {
    static NodeRegistry* registry = new NodeRegistry; // never destroyed: used by any thread
    return *registry;
}

std::string StripTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace

bool RealPath(const std::string& path, std::string* resolved) {
    char buffer[PATH_MAX];
    if (realpath(path.c_str(), buffer) == nullptr)
        return false;
    *resolved = buffer;
    return true;
}

std::string AbsolutePath(const char* path) {
    std::string text = path != nullptr ? path : "";
    if (!text.empty() && text[0] == '/')
        return text;
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr)
        return "/" + text;
    return JoinPath(cwd, text);
}

std::string JoinPath(const std::string& directory, const std::string& leaf) {
    if (leaf.empty())
        return directory;
    if (directory.empty() || directory.back() == '/')
        return directory + leaf;
    return directory + "/" + leaf;
}

std::string DirectoryPart(const std::string& path) {
    const std::string clean = StripTrailingSlashes(path);
    const size_t slash = clean.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return "/";
    return clean.substr(0, slash);
}

std::string LeafPart(const std::string& path) {
    const std::string clean = StripTrailingSlashes(path);
    if (clean == "/")
        return "";
    const size_t slash = clean.rfind('/');
    return slash == std::string::npos ? clean : clean.substr(slash + 1);
}

status_t CanonicalEntryPath(const std::string& absolutePath, std::string* canonical) {
    const std::string clean = StripTrailingSlashes(absolutePath);
    const std::string leaf = LeafPart(clean);
    if (leaf.empty() || leaf == "." || leaf == "..") {
        if (!RealPath(clean, canonical))
            return status_for_errno(errno);
        return B_OK;
    }
    std::string directory;
    if (!RealPath(DirectoryPart(clean), &directory))
        return errno == ENOTDIR ? B_NOT_A_DIRECTORY : B_ENTRY_NOT_FOUND;
    *canonical = JoinPath(directory, leaf);
    return B_OK;
}

status_t FollowLinks(std::string* path) {
    for (int level = 0; level < 16; ++level) {
        struct stat st;
        if (lstat(path->c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return B_OK;
        char target[PATH_MAX];
        const ssize_t length = readlink(path->c_str(), target, sizeof target - 1);
        if (length < 0)
            return status_for_errno(errno);
        target[length] = '\0';
        const std::string next =
            target[0] == '/' ? std::string(target) : JoinPath(DirectoryPart(*path), target);
        const status_t status = CanonicalEntryPath(next, path);
        if (status != B_OK)
            return status;
    }
    return B_LINK_LIMIT;
}

void RememberNode(dev_t device, ino_t node, const std::string& path) {
    NodeRegistry& registry = TheNodeRegistry();
    std::lock_guard lock(registry.mutex);
    registry.paths[{device, node}] = path;
}

status_t PathForNode(dev_t device, ino_t node, std::string* path) {
    std::string candidate;
    {
        NodeRegistry& registry = TheNodeRegistry();
        std::lock_guard lock(registry.mutex);
        const auto found = registry.paths.find({device, node});
        if (found == registry.paths.end())
            return B_ENTRY_NOT_FOUND;
        candidate = found->second;
    }
    struct stat st;
    if (stat(candidate.c_str(), &st) != 0 || st.st_dev != device || st.st_ino != node)
        return B_ENTRY_NOT_FOUND; // moved or replaced since
    *path = candidate;
    return B_OK;
}

status_t MakeRef(const std::string& canonicalPath, entry_ref* ref) {
    std::string directory = DirectoryPart(canonicalPath);
    std::string leaf = LeafPart(canonicalPath);
    if (leaf.empty()) {
        // The root: the entry "." of itself.
        directory = "/";
        leaf = ".";
    }
    struct stat st;
    if (stat(directory.c_str(), &st) != 0)
        return status_for_errno(errno);
    RememberNode(st.st_dev, st.st_ino, directory);
    ref->device = st.st_dev;
    ref->directory = st.st_ino;
    ref->directoryPath = directory;
    return ref->set_name(leaf.c_str());
}

status_t RefPath(const entry_ref* ref, std::string* path) {
    if (ref == nullptr)
        return B_BAD_VALUE;
    return resolve_entry_ref(*ref, path);
}

status_t PathInDirectory(const BDirectory* dir, const char* path, std::string* full) {
    if (path == nullptr || *path == '\0')
        return B_BAD_VALUE;
    if (path[0] == '/' || dir == nullptr) {
        *full = path;
        return B_OK;
    }
    if (dir->InitCheck() != B_OK)
        return B_BAD_VALUE;
    *full = JoinPath(dir->NodePath(), path);
    return B_OK;
}

} // namespace storage_private
