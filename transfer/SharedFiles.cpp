#include "transfer/SharedFiles.h"

void SharedFiles::Announce(const std::string& announcedName, const std::string& path) {
    std::lock_guard<std::mutex> hold(lock_);
    files_[announcedName] = path;
}

void SharedFiles::Clear() {
    std::lock_guard<std::mutex> hold(lock_);
    files_.clear();
}

void SharedFiles::ReplaceAll(std::map<std::string, std::string, std::less<>> files) {
    std::lock_guard<std::mutex> hold(lock_);
    files_.swap(files);
}

std::optional<std::string> SharedFiles::Resolve(std::string_view announcedName) const {
    std::lock_guard<std::mutex> hold(lock_);
    auto found = files_.find(announcedName);
    if (found == files_.end())
        return std::nullopt;
    return found->second;
}
