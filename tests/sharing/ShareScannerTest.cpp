/*
 * Scans real directory trees without a cache and checks which files are announced, under what
 * names and in what order, along with the traces around them. Each test builds its tree, runs a
 * scan into the fixture's recording sink and reads the events back. Files of a directory come in
 * listing order before those of its subdirectories. Since that order belongs to the file system,
 * expectations are either built from the listing or compared without regard to order.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "kits/storage/Directory.h"
#include "sharing/RecordingSink.h"
#include "sharing/ShareScanner.h"
#include "sharing/SharingTestFiles.h"
#include "testing/TestSupport.h"

using namespace sharing_test;
namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

namespace {

// Leaf names of a directory in the order the system lists them.
std::vector<std::string> Listing(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    return names;
}

struct ScanFixture : ::testing::Test {
    // The sink is a member and keeps its events, so a second scan in one test needs a new sink
    // first.
    void Scan(unsigned workers = 0) {
        BDirectory directory(share.c_str());
        ASSERT_EQ(directory.InitCheck(), B_OK);
        ShareScanner scanner(sink, workers);
        scanner.Scan(&directory);
    }

    testing_support::TempDir dir;
    std::string share = dir / "Music";
    RecordingSink sink;
};

TEST_F(ScanFixture, OneFileAndItsTraces) {
    fs::create_directory(share);
    const auto bytes = MP3Bytes(4096, kHeader128);
    WriteFile(share + "/x.mp3", bytes);
    WriteFile(share + "/b.txt", Bytes(10, 3));
    Scan();

    // The length is cut to whole seconds: 4096 * 8 / 128000 is 0.256, hence 0.
    const std::string announcement = "\"Music/x.mp3\" " + WindowMD5(bytes, 0) + " 4096 128 44100 0";
    std::vector<std::string> expected = {"trace x.mp3\n", "announce " + announcement,
                                         "trace Done with that one...\n"};
    // Pass 2 traces every raw entry, "." and ".." included; none reaches the log.
    for (int i = 0; i < 4; i++)
        expected.push_back("trace got dir...\n");
    expected.push_back("trace Exiting...\n");
    EXPECT_EQ(sink.events, expected);
}

// Workers may finish in any order, yet one worker and four must give the same sequence of
// announcements.
TEST_F(ScanFixture, TreeIsAnnouncedInListingOrderWithFullNames) {
    fs::create_directories(share + "/Rock/Live");
    const auto a = MP3Bytes(1000000, kHeader128, 0, 1);
    const auto z = MP3Bytes(1000000, kHeader320, 0, 2);
    const auto rock = MP3Bytes(70000, kHeader128, 16, 3);
    // The header sits 512000 bytes into the file, so the search for it has to reach that far. The
    // length still comes from the whole size: 600000 * 8 / 320000 = 15.
    const auto live = MP3Bytes(600000, kHeader320, 500 * 1024, 4);
    WriteFile(share + "/a.mp3", a);
    WriteFile(share + "/z.MP3", z);
    WriteFile(share + "/notes.txt", Bytes(100, 5));
    WriteFile(share + "/Rock/Song.mp3", rock);
    WriteFile(share + "/Rock/Live/Song.mp3", live);

    for (unsigned workers : {1u, 4u}) {
        sink = RecordingSink();
        Scan(workers);
        std::map<std::string, std::string> top = {
            {"a.mp3", "\"Music/a.mp3\" " + WindowMD5(a, 0) + " 1000000 128 44100 62"},
            {"z.MP3", "\"Music/z.MP3\" " + WindowMD5(z, 0) + " 1000000 320 44100 25"},
        };
        std::vector<std::string> expected;
        // Walks the system's own listing and keeps the two tracks; notes.txt and the folder Rock
        // drop out here.
        for (const std::string& leaf : Listing(share)) {
            if (top.count(leaf) != 0)
                expected.push_back(top[leaf]);
        }
        expected.push_back("\"Music/Rock/Song.mp3\" " + WindowMD5(rock, 16) + " 70000 128 44100 4");
        expected.push_back("\"Music/Rock/Live/Song.mp3\" " + WindowMD5(live, 500 * 1024) +
                           " 600000 320 44100 15");
        EXPECT_THAT(sink.announcements, ElementsAreArray(expected)) << workers << " workers";
        // Rock and Live are entered; the top directory is not, but it does exit, which makes three
        // exits.
        EXPECT_EQ(std::count(sink.events.begin(), sink.events.end(), "enter"), 2);
        EXPECT_EQ(std::count(sink.events.begin(), sink.events.end(), "trace Exiting...\n"), 3);
    }
}

TEST_F(ScanFixture, EntriesThatCannotBeAnnouncedAreSkipped) {
    fs::create_directories(share + "/mp3s");
    WriteFile(share + "/mp3s/in.mp3", MP3Bytes(1000, kHeader128));
    // Opening a pipe for reading normally blocks until a writer appears, so a scan that did this
    // would hang the test.
    ASSERT_EQ(mkfifo((share + "/pipe.mp3").c_str(), 0644), 0);
    WriteFile(share + "/The \"Best\".mp3", MP3Bytes(1000, kHeader128));
    // Nested directories long enough that the announcement passes 2,048 bytes.
    std::string deep = share;
    // Nine levels of 221 bytes with "Music" and "/deep.mp3" make a name of 2003 bytes. It takes
    // the quotes, digest and numbers to carry the announcement over the limit, so checking the
    // name alone would miss it.
    for (int i = 0; i < 9; i++)
        deep += "/" + std::string(220, 'd');
    fs::create_directories(deep);
    WriteFile(deep + "/deep.mp3", MP3Bytes(1000, kHeader128));
    fs::create_symlink(dir / "nowhere.mp3", share + "/dangling.mp3");
    WriteFile(share + "/locked.mp3", MP3Bytes(1000, kHeader128));
    chmod((share + "/locked.mp3").c_str(), 0);
    const bool root = geteuid() == 0;

    Scan();
    std::vector<std::string> names = Names(sink.announcements);
    // Root can read a file without any permission bits, so there the locked file is rightly
    // announced and is taken out before comparing.
    if (root)
        names.erase(std::remove(names.begin(), names.end(), "Music/locked.mp3"), names.end());
    EXPECT_THAT(names, ElementsAre("Music/mp3s/in.mp3"));
    // The quoted name and the over-long announcement each give the error line.
    EXPECT_EQ(std::count(sink.events.begin(), sink.events.end(), "error Error Sharing MP3"), 2);
    // Every entry that passed the name test was still traced.
    EXPECT_THAT(sink.Matching("trace "),
                ::testing::IsSupersetOf({"pipe.mp3\n", "mp3s\n", "dangling.mp3\n", "locked.mp3\n",
                                         "deep.mp3\n", "The \"Best\".mp3\n"}));
}

TEST_F(ScanFixture, LinksAreFollowedButNeverBackIntoTheTree) {
    const std::string outside = dir / "Elsewhere";
    fs::create_directories(share + "/Rock");
    fs::create_directories(outside + "/Album");
    WriteFile(share + "/Rock/r.mp3", MP3Bytes(1000, kHeader128));
    WriteFile(outside + "/Album/o.mp3", MP3Bytes(1000, kHeader128));
    // The target is relative to Rock, so this link leads to the share itself.
    fs::create_directory_symlink("..", share + "/Rock/up");
    fs::create_directory_symlink(share, share + "/Rock/top");
    // Points at a sibling inside the tree. Its track must be announced once, under Rock, whichever
    // of the two the system lists first.
    fs::create_directory_symlink(share + "/Rock", share + "/sideways");
    fs::create_directory_symlink(outside + "/Album", share + "/Linked");
    // The outside directory leads back in, and to itself.
    fs::create_directory_symlink(share, outside + "/Album/back");
    fs::create_directory_symlink(outside + "/Album", outside + "/Album/self");

    Scan();
    // A track reached through a link is named by the link, Linked, and not by its place outside
    // the share.
    EXPECT_THAT(Names(sink.announcements),
                UnorderedElementsAre("Music/Rock/r.mp3", "Music/Linked/o.mp3"));
}

TEST_F(ScanFixture, EmptyShare) {
    fs::create_directory(share);
    Scan();
    EXPECT_THAT(sink.announcements, IsEmpty());
    EXPECT_THAT(sink.Matching("status "), IsEmpty());
    EXPECT_THAT(sink.Matching("error "), IsEmpty());
    // Even with nothing to share the scan runs to its closing trace.
    EXPECT_EQ(sink.events.back(), "trace Exiting...\n");
}

} // namespace
