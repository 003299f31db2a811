#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

// The files the last share scan announced, by the names other users ask
// for. A peer's request is served only when its name is one of these; the
// name is never joined to a directory, so no other file can be reached
// whatever dots, slashes or backslashes it holds. Any thread.
class SharedFiles {
public:
    // Records that announcedName ("Music/Rock/Song.mp3") was announced for
    // the file at path.
    void Announce(const std::string& announcedName, const std::string& path);
    // Forgets every file; a new scan starts with this.
    void Clear();
    // Makes files (announced name to path) the whole record at once.
    void ReplaceAll(std::map<std::string, std::string, std::less<>> files);
    // The path of the file announced under announcedName, if any.
    std::optional<std::string> Resolve(std::string_view announcedName) const;

private:
    mutable std::mutex lock_;
    std::map<std::string, std::string, std::less<>> files_;
};
