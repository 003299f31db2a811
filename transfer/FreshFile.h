#pragma once

#include <optional>
#include <string>

class BFile;

// Creates a new file for writing in directory (empty: the current directory)
// under name, or, when that name is taken, under the first free "Song (1).mp3",
// "Song (2).mp3" ... An existing file is never opened, appended to or
// replaced: each attempt creates exclusively. Returns the path created, with
// file open on it; nothing when no name could be created.
std::optional<std::string> CreateFreshFile(const std::string& directory, const std::string& name,
                                           BFile& file);
