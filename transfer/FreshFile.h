#pragma once

#include <optional>
#include <string>

class BFile;

// The download directory setting as a normalised path, or empty (the current
// directory) when the setting is empty or names no usable path.
std::string DownloadDirectory(const std::string& setting);

// Creates a new file for writing in directory (empty: the current directory)
// under name, or, when that name is taken, under the first free "Song (1).mp3",
// "Song (2).mp3" ... An existing file is never opened, appended to or
// replaced: each attempt creates exclusively. Returns the path created, with
// file open on it; nothing when no name could be created.
[[nodiscard]] std::optional<std::string> CreateFreshFile(const std::string& directory,
                                                         const std::string& name, BFile& file);
