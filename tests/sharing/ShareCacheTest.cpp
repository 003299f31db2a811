#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <sys/stat.h>

#include "sharing/ShareCache.h"
#include "sharing/SharingTestFiles.h"
#include "testing/TestSupport.h"

using namespace sharing_test;
namespace fs = std::filesystem;

namespace {

ShareCacheRecord Record(uint64_t size, int64_t modified, uint64_t inode, char digit) {
    SharedFileFacts facts;
    facts.md5 = std::string(32, digit);
    facts.bitrate = 128;
    facts.frequency = 44100;
    return ShareCacheRecord::From({size, modified, inode}, facts);
}

ShareCache::Records SomeRecords() {
    return {
        {"a.mp3", Record(4096, 1700000000123456789, 77, 'a')},
        {"Rock/Live/Song \"x\".mp3", Record(uint64_t(5) << 32, -1, 1, '0')},
        {std::string("odd\nname\0.mp3", 13), Record(0, 0, 0, 'f')},
    };
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The body of a cache file with a fresh checksum, as a foreign writer that
// knew the format would leave it.
std::string Resealed(const std::string& bytes) {
    std::string body = bytes.substr(0, bytes.size() - 16);
    MD5Context context;
    MD5Init(&context);
    MD5Update(&context, reinterpret_cast<const unsigned char*>(body.data()),
              static_cast<unsigned int>(body.size()));
    unsigned char digest[16];
    MD5Final(digest, &context);
    return body.append(reinterpret_cast<const char*>(digest), 16);
}

void ExpectSameRecords(const ShareCache::Records& got, const ShareCache::Records& expected) {
    ASSERT_EQ(got.size(), expected.size());
    for (const auto& [path, record] : expected) {
        const auto found = got.find(path);
        ASSERT_NE(found, got.end()) << path;
        EXPECT_EQ(found->second.key, record.key) << path;
        EXPECT_EQ(found->second.Facts().md5, record.Facts().md5) << path;
        EXPECT_EQ(found->second.bitrate, record.bitrate) << path;
        EXPECT_EQ(found->second.frequency, record.frequency) << path;
    }
}

TEST(ShareCacheFormat, RecordsSurviveTheRoundTrip) {
    const auto records = SomeRecords();
    const std::string bytes = ShareCache::Encode("/home/me/Music", records);
    const auto decoded = ShareCache::Decode(bytes, "/home/me/Music");
    ASSERT_TRUE(decoded.has_value());
    ExpectSameRecords(*decoded, records);
    // The same records give the same bytes, whatever their order in memory.
    ShareCache::Records copy(records.begin(), records.end(), 64);
    EXPECT_EQ(ShareCache::Encode("/home/me/Music", copy), bytes);

    const auto empty = ShareCache::Decode(ShareCache::Encode("/", {}), "/");
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->empty());
}

TEST(ShareCacheFormat, DamagedTruncatedOrForeignBytesAreRefusedWhole) {
    const std::string root = "/home/me/Music";
    const std::string good = ShareCache::Encode(root, SomeRecords());
    for (size_t length = 0; length < good.size(); length++)
        EXPECT_FALSE(ShareCache::Decode(good.substr(0, length), root)) << "cut at " << length;
    for (size_t at = 0; at < good.size(); at++) {
        std::string flipped = good;
        flipped[at] = static_cast<char>(flipped[at] ^ 0x20);
        EXPECT_FALSE(ShareCache::Decode(flipped, root)) << "byte " << at;
    }
    EXPECT_FALSE(ShareCache::Decode(good + "x", root));

    // Well sealed, but not ours to trust: checked field by field.
    struct Case {
        const char* what;
        size_t at;
        std::string bytes;
    };
    const size_t version = 8, rootLength = 12, count = 16 + root.size();
    const size_t firstDigest = good.size() - 16 - 32;
    const Case cases[] = {
        {"magic", 0, "X"},
        {"version", version, std::string("\x01", 1)},
        {"version", version, std::string("\x03", 1)},
        {"root length", rootLength, std::string("\x0d", 1)},
        {"count too high", count, std::string("\x04", 1)},
        {"count too low", count, std::string("\x02", 1)},
        {"count past the file", count + 3, std::string("\x7f", 1)},
        {"digest in capitals", firstDigest, "A"},
        {"digest not hexadecimal", firstDigest + 31, "g"},
    };
    for (const Case& c : cases) {
        std::string bytes = good;
        bytes.replace(c.at, c.bytes.size(), c.bytes);
        EXPECT_FALSE(ShareCache::Decode(Resealed(bytes), root)) << c.what;
    }
    EXPECT_TRUE(ShareCache::Decode(Resealed(good), root)) << "resealing alone changes nothing";

    // A cache of another shared directory, or of its parent, is not this one's.
    for (const char* other : {"/home/me/Music/", "/home/me", "/home/me/Musik", ""})
        EXPECT_FALSE(ShareCache::Decode(good, other)) << other;
}

TEST(ShareCacheFile, SavedOwnerOnlyAndReplacedWhole) {
    testing_support::TempDir dir;
    const std::string file = dir / "cache/quaver/share-digests";
    ShareCache cache;
    cache.All() = SomeRecords();
    ASSERT_TRUE(cache.Save(file, "/music"));

    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat((dir / "cache/quaver").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    ShareCache loaded;
    ASSERT_TRUE(loaded.Load(file, "/music"));
    ExpectSameRecords(loaded.All(), SomeRecords());
    EXPECT_NE(loaded.Find("a.mp3", {4096, 1700000000123456789, 77}), nullptr);
    for (const ShareCacheKey& changed : {ShareCacheKey{4097, 1700000000123456789, 77},
                                         ShareCacheKey{4096, 1700000000123456788, 77},
                                         ShareCacheKey{4096, 1700000000123456789, 78}})
        EXPECT_EQ(loaded.Find("a.mp3", changed), nullptr);
    EXPECT_FALSE(loaded.Load(file, "/other")) << "another directory's cache";
    EXPECT_TRUE(loaded.All().empty());

    // A second save replaces the first; no temporary file is left behind.
    ShareCache smaller;
    smaller.Put("b.mp3", Record(1, 2, 3, 'b'));
    ASSERT_TRUE(smaller.Save(file, "/music"));
    ASSERT_TRUE(loaded.Load(file, "/music"));
    EXPECT_EQ(loaded.All().size(), 1u);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "cache/quaver"), {}), 1);

    // A damaged file loads as nothing at all.
    std::string bytes = ReadAll(file);
    bytes[bytes.size() / 2] ^= 1;
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    EXPECT_FALSE(loaded.Load(file, "/music"));
    EXPECT_TRUE(loaded.All().empty());
    EXPECT_FALSE(loaded.Load(dir / "missing", "/music"));

    // A directory where the file should be: the save fails and says so.
    fs::create_directories(dir / "blocked/share-digests");
    EXPECT_FALSE(smaller.Save(dir / "blocked/share-digests", "/music"));
}

TEST(ShareCacheFile, DefaultPathFollowsXdgCacheHome) {
    const char* saved = std::getenv("XDG_CACHE_HOME");
    const std::string savedValue = saved != nullptr ? saved : "";
    setenv("XDG_CACHE_HOME", "/somewhere/cache", 1);
    EXPECT_EQ(ShareCache::DefaultPath(), "/somewhere/cache/quaver/share-digests");
    unsetenv("XDG_CACHE_HOME");
    EXPECT_EQ(ShareCache::DefaultPath(),
              std::string(std::getenv("HOME")) + "/.cache/quaver/share-digests");
    if (saved != nullptr)
        setenv("XDG_CACHE_HOME", savedValue.c_str(), 1);
}

} // namespace
