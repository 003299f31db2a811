#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "sharing/ShareAnnouncement.h"

// What identifies one version of a shared file: when any of these changes,
// the file is read again.
struct ShareCacheKey {
    uint64_t size = 0;
    int64_t modified = 0; // modification time, nanoseconds since the epoch
    uint64_t inode = 0;

    bool operator==(const ShareCacheKey&) const = default;
};

// The analysis of one file, as the announcement needs it.
struct ShareCacheRecord {
    ShareCacheKey key;
    char md5[32] = {}; // lowercase hexadecimal digits, no terminator
    uint32_t bitrate = 0;
    uint32_t frequency = 0;

    SharedFileFacts Facts() const;
    static ShareCacheRecord From(const ShareCacheKey& key, const SharedFileFacts& facts);
};

// Digests of the files of one shared directory, kept between scans so that
// a scan reads only the files that changed. Paths are relative to the
// shared directory. Not thread-safe: one scan owns it.
//
// The file holds, little-endian: the magic "QVDIGEST", a 32-bit version,
// the shared directory (32-bit length and bytes), a 32-bit entry count,
// then per entry the path (32-bit length and bytes), size (64 bits),
// modification time (64 bits), inode (64 bits), bitrate and frequency
// (32 bits each) and the 16 digest bytes; last, the MD5 of everything
// before it. A file that fails any check is ignored as a whole.
class ShareCache {
public:
    // Hashes any text form of a path, so that a lookup builds no string.
    // Not noexcept: the map then keeps each entry's hash beside it, as it
    // does with the standard hash of strings, instead of hashing again.
    struct PathHash {
        using is_transparent = void;
        size_t operator()(std::string_view path) const {
            return std::hash<std::string_view>{}(path);
        }
    };
    using Records = std::unordered_map<std::string, ShareCacheRecord, PathHash, std::equal_to<>>;

    // $XDG_CACHE_HOME/quaver/share-digests, else ~/.cache/quaver/...;
    // empty when neither can be found.
    static std::string DefaultPath();

    // The file's bytes for shareRoot and records.
    static std::string Encode(std::string_view shareRoot, const Records& records);
    // The records of bytes written by Encode for shareRoot; nothing when the
    // bytes are damaged, truncated, of another format or version, or for
    // another shared directory.
    static std::optional<Records> Decode(std::string_view bytes, std::string_view shareRoot);

    // Reads the cache file for shareRoot; false (and no records) when it is
    // missing or unusable.
    bool Load(const std::string& file, std::string_view shareRoot);
    // Replaces the file atomically (a private temporary file renamed over
    // it), creating its directory owner-only; false when it could not.
    [[nodiscard]] bool Save(const std::string& file, std::string_view shareRoot) const;

    // The record of path when its key is key.
    const ShareCacheRecord* Find(std::string_view path, const ShareCacheKey& key) const;
    void Put(std::string path, const ShareCacheRecord& record) {
        records[std::move(path)] = record;
    }
    const Records& All() const { return records; }
    Records& All() { return records; }

private:
    Records records;
};
