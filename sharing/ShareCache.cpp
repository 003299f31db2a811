#include "sharing/ShareCache.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <vector>

#include <unistd.h>

#include "kits/storage/Directory.h"
#include "kits/storage/Entry.h"
#include "kits/storage/File.h"
#include "kits/storage/FindDirectory.h"
#include "kits/storage/Path.h"
#include "sharing/MD5.h"

namespace {

constexpr char kMagic[8] = {'Q', 'V', 'D', 'I', 'G', 'E', 'S', 'T'};
// Version 2 stores the digest as its 32 hexadecimal digits.
constexpr uint32_t kVersion = 2;
constexpr size_t kChecksumSize = 16;
// Path length, size, modification time, inode, bitrate, frequency, digest.
constexpr size_t kFixedEntrySize = 4 + 8 + 8 + 8 + 4 + 4 + 32;
// Larger files are not read: a million files' worth of entries.
constexpr off_t kMaxFileSize = 256 * 1024 * 1024;

void PutU32(std::string& out, uint32_t value) {
    for (int i = 0; i < 4; i++)
        out.push_back(static_cast<char>(value >> (8 * i)));
}

void PutU64(std::string& out, uint64_t value) {
    for (int i = 0; i < 8; i++)
        out.push_back(static_cast<char>(value >> (8 * i)));
}

void PutBytes(std::string& out, std::string_view bytes) {
    PutU32(out, static_cast<uint32_t>(bytes.size()));
    out.append(bytes);
}

void Checksum(std::string_view bytes, unsigned char digest[kChecksumSize]) {
    MD5Context context;
    MD5Init(&context);
    // MD5Update takes an unsigned int length: feed large inputs in pieces.
    constexpr size_t kPiece = 1 << 30;
    for (size_t at = 0; at < bytes.size(); at += kPiece) {
        const size_t length = std::min(kPiece, bytes.size() - at);
        MD5Update(&context, reinterpret_cast<const unsigned char*>(bytes.data() + at),
                  static_cast<unsigned int>(length));
    }
    MD5Final(digest, &context);
}

// Reads fields in order; any read past the end makes the reader fail for
// good, so that a caller checks once at the end of a group of reads.
class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes(bytes) {}

    uint64_t Number(int width) {
        if (failed || bytes.size() - at < static_cast<size_t>(width)) {
            failed = true;
            return 0;
        }
        uint64_t value = 0;
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(&value, bytes.data() + at, static_cast<size_t>(width));
        } else {
            for (int i = 0; i < width; i++)
                value |= uint64_t(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
        }
        at += width;
        return value;
    }
    std::string_view Take(size_t length) {
        if (failed || bytes.size() - at < length) {
            failed = true;
            return {};
        }
        const std::string_view taken = bytes.substr(at, length);
        at += length;
        return taken;
    }
    std::string_view Text() { return Take(Number(4)); }

    size_t Left() const { return bytes.size() - at; }
    bool Failed() const { return failed; }

private:
    std::string_view bytes;
    size_t at = 0;
    bool failed = false;
};

bool IsLowerHex(std::string_view digits) {
    return std::all_of(digits.begin(), digits.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

} // namespace

SharedFileFacts ShareCacheRecord::Facts() const {
    SharedFileFacts facts;
    facts.md5.assign(md5, sizeof md5);
    facts.size = static_cast<uint32_t>(key.size);
    facts.bitrate = static_cast<int>(bitrate);
    facts.frequency = static_cast<int>(frequency);
    return facts;
}

ShareCacheRecord ShareCacheRecord::From(const ShareCacheKey& key, const SharedFileFacts& facts) {
    ShareCacheRecord record;
    record.key = key;
    std::memcpy(record.md5, facts.md5.data(), std::min(facts.md5.size(), sizeof record.md5));
    record.bitrate = static_cast<uint32_t>(facts.bitrate);
    record.frequency = static_cast<uint32_t>(facts.frequency);
    return record;
}

std::string ShareCache::DefaultPath() {
    BPath directory;
    if (find_directory(B_USER_CACHE_DIRECTORY, &directory) != B_OK)
        return {};
    return std::string(directory.Path()) + "/quaver/share-digests";
}

std::string ShareCache::Encode(std::string_view shareRoot, const Records& records) {
    // Sorted, so that the same records always give the same bytes.
    std::vector<const Records::value_type*> sorted;
    sorted.reserve(records.size());
    size_t length = sizeof kMagic + 12 + shareRoot.size() + kChecksumSize;
    for (const auto& entry : records) {
        sorted.push_back(&entry);
        length += kFixedEntrySize + entry.first.size();
    }
    std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->first < b->first; });

    std::string out;
    out.reserve(length);
    out.append(kMagic, sizeof kMagic);
    PutU32(out, kVersion);
    PutBytes(out, shareRoot);
    PutU32(out, static_cast<uint32_t>(sorted.size()));
    for (const auto* entry : sorted) {
        const ShareCacheRecord& record = entry->second;
        PutBytes(out, entry->first);
        PutU64(out, record.key.size);
        PutU64(out, static_cast<uint64_t>(record.key.modified));
        PutU64(out, record.key.inode);
        PutU32(out, record.bitrate);
        PutU32(out, record.frequency);
        out.append(record.md5, sizeof record.md5);
    }
    unsigned char checksum[kChecksumSize];
    Checksum(out, checksum);
    out.append(reinterpret_cast<const char*>(checksum), sizeof checksum);
    return out;
}

std::optional<ShareCache::Records> ShareCache::Decode(std::string_view bytes,
                                                      std::string_view shareRoot) {
    if (bytes.size() < sizeof kMagic + kChecksumSize)
        return std::nullopt;
    const std::string_view body = bytes.substr(0, bytes.size() - kChecksumSize);
    unsigned char checksum[kChecksumSize];
    Checksum(body, checksum);
    if (std::memcmp(checksum, bytes.data() + body.size(), kChecksumSize) != 0)
        return std::nullopt;

    Reader reader(body);
    if (reader.Take(sizeof kMagic) != std::string_view(kMagic, sizeof kMagic))
        return std::nullopt;
    if (reader.Number(4) != kVersion || reader.Text() != shareRoot)
        return std::nullopt;
    const uint64_t count = reader.Number(4);
    if (reader.Failed() || count > reader.Left() / kFixedEntrySize)
        return std::nullopt;

    Records records;
    records.reserve(count);
    for (uint64_t i = 0; i < count; i++) {
        const std::string_view path = reader.Text();
        ShareCacheRecord record;
        record.key.size = reader.Number(8);
        record.key.modified = static_cast<int64_t>(reader.Number(8));
        record.key.inode = reader.Number(8);
        record.bitrate = static_cast<uint32_t>(reader.Number(4));
        record.frequency = static_cast<uint32_t>(reader.Number(4));
        const std::string_view md5 = reader.Take(sizeof record.md5);
        if (reader.Failed() || path.empty() || !IsLowerHex(md5))
            return std::nullopt;
        std::memcpy(record.md5, md5.data(), md5.size());
        if (!records.emplace(path, record).second)
            return std::nullopt;
    }
    if (reader.Left() != 0)
        return std::nullopt;
    return records;
}

bool ShareCache::Load(const std::string& file, std::string_view shareRoot) {
    records.clear();
    BFile in(file.c_str(), B_READ_ONLY);
    off_t size = 0;
    if (in.InitCheck() != B_OK || in.GetSize(&size) != B_OK || size <= 0 || size > kMaxFileSize)
        return false;
    std::string bytes(static_cast<size_t>(size), '\0');
    if (in.ReadAt(0, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        return false;
    auto decoded = Decode(bytes, shareRoot);
    if (!decoded)
        return false;
    records = std::move(*decoded);
    return true;
}

bool ShareCache::Save(const std::string& file, std::string_view shareRoot) const {
    const size_t slash = file.rfind('/');
    if (file.empty() || slash == std::string::npos)
        return false;
    const std::string directory = slash == 0 ? "/" : file.substr(0, slash);
    if (create_directory(directory.c_str(), 0700) != B_OK)
        return false;

    // A name of its own per process and save, so that two savers never
    // write into one temporary file.
    static std::atomic<unsigned> saves{0};
    const std::string temporary =
        file + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(saves.fetch_add(1));
    const std::string bytes = Encode(shareRoot, records);
    bool written = false;
    {
        BFile out(temporary.c_str(), B_WRITE_ONLY | B_CREATE_FILE | B_FAIL_IF_EXISTS, 0600);
        if (out.InitCheck() == B_OK) {
            // Not synced: a file cut short by a crash fails its checksum and
            // is ignored, which costs one full scan and nothing else.
            written = out.SetPermissions(0600) == B_OK &&
                      out.Write(bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
        }
    }
    BEntry entry(temporary.c_str());
    if (written && entry.Rename(file.c_str(), true) == B_OK)
        return true;
    (void)entry.Remove();
    return false;
}

const ShareCacheRecord* ShareCache::Find(std::string_view path, const ShareCacheKey& key) const {
    const auto found = records.find(path);
    if (found == records.end() || found->second.key != key)
        return nullptr;
    return &found->second;
}
