#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "kits/support/SupportDefs.h"

class BFile;

// The download directory setting as a normalised path of an existing
// directory; nothing when the setting is empty or names no directory.
std::optional<std::string> DownloadDirectory(const std::string& setting);

// The log line for a file that cannot be stored because the download
// folder setting is empty, missing or not writable.
std::string FolderUnusableLine(const std::string& file, const std::string& setting);

// The suffix of a file that is still arriving.
inline constexpr const char* kPartSuffix = ".part";

// Where a transfer's bytes go until every one has arrived: finalPath with
// ".part" appended.
struct PartFile {
    std::string finalPath;
    std::string partPath;
    // Bytes that are there already: the .part's length when it is resumed.
    uint64_t offset = 0;
    // The .part was made for this transfer (and is empty).
    bool created = false;
};

// Opens the .part a transfer of name into directory writes to, walking the
// names "Song.mp3", "Song (1).mp3", "Song (2).mp3"...: a name whose final
// file exists is taken. A name whose .part exists is resumed when resumeSize
// is given and the .part holds at most that many bytes (file then appends to
// it); otherwise that .part is left alone. The first name where neither
// exists gets a new .part, created exclusively. An existing file is never
// replaced or truncated, and a .part another transfer of this process
// writes is passed over. On B_OK the .part is claimed (ReleasePartFile).
//
// status: B_OK with file open on the result; otherwise why nothing could be
// opened (B_PERMISSION_DENIED, B_ENTRY_NOT_FOUND...: the folder; when a
// .part to resume cannot be written, the result names it and file stays
// closed).
[[nodiscard]] PartFile OpenPartFile(const std::string& directory, const std::string& name,
                                    std::optional<uint64_t> resumeSize, BFile& file,
                                    status_t& status);

// Opens partPath, the .part a download kept from an earlier run wrote, to go
// on from its real length (whatever it was when the run ended): B_OK with
// file appending to it and offset its length; a missing .part is made anew,
// empty. B_BAD_DATA when it holds more than size bytes, B_NOT_ALLOWED when
// it is not a plain file (a link, a folder) or another transfer writes it:
// nothing is then opened and the .part is left alone. finalPath is partPath
// without its suffix. On B_OK the .part is claimed (ReleasePartFile).
[[nodiscard]] PartFile OpenKeptPart(const std::string& partPath, uint64_t size, BFile& file,
                                    status_t& status);

// Ends the claim OpenPartFile laid on part: until then no other transfer of
// this process resumes it or writes to it.
void ReleasePartFile(const PartFile& part);

// Releases a part when it goes.
class PartFileClaim {
public:
    explicit PartFileClaim(const PartFile& part) : part(part) {}
    ~PartFileClaim() { ReleasePartFile(part); }
    PartFileClaim(const PartFileClaim&) = delete;
    PartFileClaim& operator=(const PartFileClaim&) = delete;

private:
    const PartFile& part;
};

// Gives a complete .part its final name, or, when that name has been taken
// meanwhile, the next free one; never replaces a file. The path the file got,
// or nothing when it could not be renamed (the .part then stays).
[[nodiscard]] std::optional<std::string> CompletePartFile(const PartFile& part);
