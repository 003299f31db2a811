#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "kits/storage/Entry.h"
#include "sharing/MP3File.h"
#include "sharing/SharingTestFiles.h"
#include "testing/TestSupport.h"

using namespace sharing_test;

namespace {

const char* kEmptyMD5 = "d41d8cd98f00b204e9800998ecf8427e";

entry_ref RefFor(const std::string& path) {
    entry_ref ref;
    EXPECT_EQ(get_ref_for_path(path.c_str(), &ref), B_OK) << path;
    return ref;
}

// What the plain algorithm gives: one read per 4-byte group from offset 0,
// then the digest read in blocks of 1024 bytes.
struct Analysis {
    bool found = false;
    int version = 0, layer = 0, protection = 0, bitrate = 0, frequency = 0;
    off_t position = 0;
    std::string md5;
};

Analysis ReferenceAnalysis(const std::string& path) {
    Analysis result;
    BFile file(path.c_str(), B_READ_ONLY);
    unsigned char group[4];
    while (file.Read(group, 4) == 4) {
        if (IsFrameHeader(group)) {
            result = {true,
                      HeaderVersion(group),
                      HeaderLayer(group),
                      HeaderErrorProtection(group),
                      HeaderBitrate(group),
                      HeaderSamplingFreq(group),
                      0,
                      {}};
            break;
        }
    }
    result.position = file.Position();
    MD5Context context;
    MD5Init(&context);
    size_t total = 0;
    unsigned char block[1024];
    while (total < kDigestWindow) {
        const ssize_t got = file.Read(block, sizeof block);
        if (got <= 0)
            break;
        MD5Update(&context, block, static_cast<unsigned int>(got));
        total += static_cast<size_t>(got);
    }
    unsigned char digest[16];
    MD5Final(digest, &context);
    result.md5 = DigestToHex(digest);
    return result;
}

Analysis Analyse(MP3File&& file) {
    Analysis result;
    result.found = file.HasFrameHeader();
    if (result.found) {
        result.version = file.GetVersion();
        result.layer = file.GetLayer();
        result.protection = file.GetErrorProtection();
        result.bitrate = file.GetBitrate();
        result.frequency = file.GetSamplingFreq();
    }
    result.position = file.Position();
    result.md5 = file.GetMD5().String();
    return result;
}

// Files where a buffered search could go wrong: headers on and beside the
// boundaries of its reads, behind a long tag, near the end, and none at all.
TEST(MP3File, BufferedSearchGivesThePlainAlgorithmsResults) {
    testing_support::TempDir dir;
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
    };
    std::vector<Case> cases = {
        {"header at 0", MP3Bytes(5000, kHeader128)},
        {"header at 2 only", {0, 0, 0xFF, 0xFB, 0x90, 0x64}},
        {"empty file", {}},
        {"three bytes", {0xFF, 0xFB, 0x90}},
        {"header alone", kHeader128},
        {"header and one byte", MP3Bytes(5, kHeader128)},
        {"zeros only", std::vector<unsigned char>(200000, 0)},
        {"500 KB tag", MP3Bytes(1000000, kHeader128, 500 * 1024)},
        {"odd tag", MP3Bytes(600000, kHeader320, 500 * 1024 + 2)},
    };
    cases.push_back(
        {"file of one whole read, header near its end", MP3Bytes(65536, kHeader128, 65528)});
    cases.push_back(
        {"header in the last group of a whole read", MP3Bytes(70000, kHeader128, 65532)});
    cases.push_back(
        {"window ends with the file", MP3Bytes(4 + kDigestWindow + 65536, kHeader128, 65536)});
    for (size_t at : {65532u, 65536u, 65534u, 131068u, 262144u}) {
        auto bytes = MP3Bytes(400000, kHeader320, at);
        bytes[at > 2 ? at - 2 : 0] = 0; // no accidental header right before it
        cases.push_back({"header near a read boundary", bytes});
    }
    {
        // The header sits at 6 (passed over); the next aligned match comes late.
        auto bytes = std::vector<unsigned char>(300000, 0x11);
        bytes[6] = 0xFF;
        bytes[7] = 0xFB;
        bytes[70000] = 0xFF;
        bytes[70001] = 0xF3;
        cases.push_back({"misaligned header, later aligned sync", bytes});
    }
    for (size_t i = 0; i < cases.size(); i++) {
        const std::string path = dir / ("case" + std::to_string(i) + ".mp3");
        WriteFile(path, cases[i].bytes);
        const Analysis expected = ReferenceAnalysis(path);
        // Opened by ref and by path.
        for (const Analysis& got :
             {Analyse(MP3File(RefFor(path))), Analyse(MP3File(path.c_str()))}) {
            SCOPED_TRACE(cases[i].what);
            EXPECT_EQ(got.found, expected.found);
            EXPECT_EQ(got.position, expected.position);
            EXPECT_EQ(got.md5, expected.md5);
            EXPECT_EQ(got.version, expected.version);
            EXPECT_EQ(got.layer, expected.layer);
            EXPECT_EQ(got.protection, expected.protection);
            EXPECT_EQ(got.bitrate, expected.bitrate);
            EXPECT_EQ(got.frequency, expected.frequency);
        }
    }
}

TEST(MP3File, HeaderAtTheStart) {
    testing_support::TempDir dir;
    const auto bytes = MP3Bytes(400000, kHeader128);
    WriteFile(dir / "a.mp3", bytes);
    MP3File file(RefFor(dir / "a.mp3"));
    ASSERT_EQ(file.InitCheck(), B_OK);
    EXPECT_EQ(file.GetBitrate(), 128);
    EXPECT_EQ(file.GetSamplingFreq(), 44100);
    EXPECT_EQ(file.GetVersion(), 1);
    EXPECT_EQ(file.GetLayer(), 1);
    EXPECT_EQ(file.GetErrorProtection(), 1);
    EXPECT_EQ(file.Position(), 4);
    EXPECT_STREQ(file.GetMD5().String(), MD5Of(bytes.data() + 4, kDigestWindow).c_str());
}

TEST(MP3File, DigestWindow) {
    testing_support::TempDir dir;
    const auto exact = MP3Bytes(4 + kDigestWindow, kHeader128);
    auto longer = exact;
    longer.push_back(0x5A);
    WriteFile(dir / "exact.mp3", exact);
    WriteFile(dir / "longer.mp3", longer);
    WriteFile(dir / "alone.mp3", kHeader128);

    const std::string all = MD5Of(exact.data() + 4, kDigestWindow);
    EXPECT_STREQ(MP3File(RefFor(dir / "exact.mp3")).GetMD5().String(), all.c_str());
    EXPECT_STREQ(MP3File(RefFor(dir / "longer.mp3")).GetMD5().String(), all.c_str());
    EXPECT_STREQ(MP3File(RefFor(dir / "alone.mp3")).GetMD5().String(), kEmptyMD5);
}

TEST(MP3File, NoHeaderOrNoFile) {
    testing_support::TempDir dir;
    WriteFile(dir / "plain.mp3", std::vector<unsigned char>(10000, 0x20));
    MP3File plain(RefFor(dir / "plain.mp3"));
    EXPECT_FALSE(plain.HasFrameHeader());
    EXPECT_EQ(plain.GetBitrate(), 128);
    EXPECT_EQ(plain.GetSamplingFreq(), 44100);
    EXPECT_STREQ(plain.GetMD5().String(), kEmptyMD5);

    MP3File missing(RefFor(dir / "missing.mp3"));
    EXPECT_NE(missing.InitCheck(), B_OK);
    EXPECT_FALSE(missing.HasFrameHeader());
    EXPECT_STREQ(missing.GetMD5().String(), kEmptyMD5);
}

} // namespace
