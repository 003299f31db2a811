#include "search/FileSource.h"

#include <gtest/gtest.h>

namespace {

constexpr const char* kDigest = "0123456789abcdef0123456789abcdef";
constexpr const char* kZeros = "00000000000000000000000000000000";

TEST(FileSource, SameSizeAndDigestOrWithoutDigestsTheSameLeafName) {
    const FileSource wanted{"bob", "C:\\Music\\Rock\\Song.mp3", 4000, kDigest};
    const FileSource unnamed{"bob", "C:\\Music\\Rock\\Song.mp3", 4000, kZeros};
    struct Case {
        const char* name;
        FileSource wanted;
        FileSource other;
        bool same;
    };
    const Case cases[] = {
        {"same digest, other name", wanted, {"carol", "other/Thing.mp3", 4000, kDigest}, true},
        {"digest in capitals",
         wanted,
         {"carol", "x.mp3", 4000, "0123456789ABCDEF0123456789ABCDEF"},
         true},
        {"same digest, other size", wanted, {"carol", "Song.mp3", 4001, kDigest}, false},
        {"other digest, same name",
         wanted,
         {"carol", "C:\\Music\\Rock\\Song.mp3", 4000, "ffffffffffffffffffffffffffffffff"},
         false},
        {"zeros, same leaf in other case and folders",
         unnamed,
         {"carol", "/home/carol/SONG.MP3", 4000, kZeros},
         true},
        {"zeros, other leaf", unnamed, {"carol", "Rock/Song2.mp3", 4000, kZeros}, false},
        {"zeros, other size", unnamed, {"carol", "Song.mp3", 3999, kZeros}, false},
        {"one side without a digest", wanted, {"carol", "d:/x/song.mp3", 4000, ""}, true},
        {"leaf only matches the whole leaf",
         unnamed,
         {"carol", "Rock Song.mp3", 4000, kZeros},
         false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsSameFile(c.wanted, c.other), c.same) << c.name;
}

TEST(FileSource, ReadFromAResultLine) {
    const std::optional<FileSource> source = SourceFromResult(
        "\"C:\\Music\\Song.mp3\" 0123456789abcdef0123456789abcdef 4000 128 44100 60 bob "
        "16777343 3");
    ASSERT_TRUE(source);
    EXPECT_EQ(source->user, "bob");
    EXPECT_EQ(source->remoteName, "C:\\Music\\Song.mp3");
    EXPECT_EQ(source->size, 4000u);
    EXPECT_EQ(source->digest, kDigest);
    for (const char* line : {"no quotes 1 2", "\"a.mp3\" d41d x 128 44100 60 bob 1 3",
                             "\"a.mp3\" d41d 400 128 44100 60"})
        EXPECT_FALSE(SourceFromResult(line)) << line;
}

} // namespace
