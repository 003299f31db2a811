/*
 * Runs whole scans over a temporary tree and checks what the digest cache, a stop request,
 * batching and the progress clock do to them. Each scan gets a new scanner, so the cache file on
 * disk is all that one scan hands to the next. Sinks record the announcements and can also send
 * them to a local server, where the frames are compared. The count of analysed files tells whether
 * a scan read file contents or took the digests from the cache, and a scan without a cache serves
 * as the reference for what should be announced.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

#include "kits/storage/Directory.h"
#include "server/FrameBatch.h"
#include "server/MessageTypes.h"
#include "server/Napster.h"
#include "sharing/RecordingSink.h"
#include "sharing/ShareCache.h"
#include "sharing/ShareScanner.h"
#include "sharing/SharingTestFiles.h"
#include "testing/ScriptedServer.h"
#include "testing/TestSupport.h"

using namespace sharing_test;
using testing_support::Frame;
using testing_support::ScriptedServer;
namespace fs = std::filesystem;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::Not;

namespace {

// Sends each announcement to the server as the program does, and records it.
class ServerSink : public RecordingSink {
public:
    // Holds a reference, so the connection must outlive the sink.
    explicit ServerSink(Napster& napster) : napster(napster) {}
    void Announce(const std::string& text) override {
        RecordingSink::Announce(text);
        (void)napster.SendFrame(MT_SHARE_FILE, text.data(), text.size());
    }

private:
    Napster& napster;
};

// Announces as the program's login does: in batches of whole frames,
// written when a batch is full and when the scan flushes.
class BatchingSink : public RecordingSink {
public:
    // The batch writes to the given connection, which therefore has to be declared before the sink
    // and live longer.
    BatchingSink(Napster& napster, size_t limit) : batch(napster, limit) {}
    void Announce(const std::string& text) override {
        RecordingSink::Announce(text);
        (void)batch.Add(MT_SHARE_FILE, text.data(), text.size());
    }
    // Records the flush first, then pushes out the frames still waiting in the batch. Without this
    // the last, partly filled batch would not reach the server at the end of a scan.
    void Flush() override {
        RecordingSink::Flush();
        (void)batch.Flush();
    }

private:
    FrameBatch batch;
};

// Owns the temporary tree and the cache file. Scan is the shared entry point; Uncached and
// CacheRecords show the two truths a cached scan is held against, the tree itself and the records
// on disk.
struct CachedScanFixture : ::testing::Test {
    // A small tree: files at the top, below it, one behind a tag, one that
    // is no MP3 at all.
    void MakeTree() {
        // Creates both levels at once. Five of the files written below count as shareable, among
        // them noise.mp3, whose bytes are arbitrary: the name decides, not the content. notes.txt
        // is left out.
        fs::create_directories(share + "/Rock/Live");
        WriteFile(share + "/a.mp3", MP3Bytes(300000, kHeader128, 0, 1));
        WriteFile(share + "/b.MP3", MP3Bytes(1000, kHeader320, 0, 2));
        WriteFile(share + "/Rock/r.mp3", MP3Bytes(70000, kHeader128, 4000, 3));
        WriteFile(share + "/Rock/Live/l.mp3", MP3Bytes(5000, kHeader320, 0, 4));
        WriteFile(share + "/Rock/Live/noise.mp3", Bytes(2000, 5));
        WriteFile(share + "/notes.txt", Bytes(10, 6));
    }

    // count small tracks in four artists' folders.
    void MakeTracks(size_t count) {
        // Size and seed both depend on i, so the tracks differ in content and no two announcements
        // can be confused. The index modulo 4 spreads them evenly: 400 tracks make four folders of
        // 100.
        for (size_t i = 0; i < count; i++) {
            const std::string folder = share + "/Artist" + std::to_string(i % 4);
            fs::create_directories(folder);
            WriteFile(folder + "/Track " + std::to_string(i) + ".mp3",
                      MP3Bytes(2000 + i, kHeader128, 0, static_cast<uint32_t>(i)));
        }
    }

    // An empty root means the fixture's own share. With cached false the cache file is neither
    // read nor written, so such a scan can be slipped in between cached ones without disturbing
    // them.
    ShareScanSummary Scan(RecordingSink& into, bool cached = true, const std::string& root = "") {
        BDirectory directory((root.empty() ? share : root).c_str());
        EXPECT_EQ(directory.InitCheck(), B_OK);
        ShareScanner scanner(into);
        if (cached)
            scanner.UseCache(cacheFile);
        return scanner.Scan(&directory);
    }
    // The announcements a scan without any cache makes of the tree as it is.
    std::vector<std::string> Uncached() {
        RecordingSink fresh;
        Scan(fresh, false);
        return fresh.announcements;
    }
    // Loads the file afresh with a cache object of its own. The root has to be the one the file
    // was written for, otherwise Load fails and the expectation reports it.
    ShareCache::Records CacheRecords(const std::string& root) {
        ShareCache cache;
        EXPECT_TRUE(cache.Load(cacheFile, root));
        return cache.All();
    }

    // Declared first because the two paths below are built from it, and members are initialised in
    // order of declaration.
    testing_support::TempDir dir;
    std::string share = dir / "Music";
    // The fixture does not create the folders of this path; the first cached scan has to bring
    // them into being.
    std::string cacheFile = dir / "cache/quaver/share-digests";
};

TEST_F(CachedScanFixture, CachedScanSendsTheSameFramesAndReadsNothing) {
    MakeTree();
    std::vector<std::vector<Frame>> frames;
    std::vector<std::vector<std::string>> events;
    std::vector<size_t> analysed;
    // Round 0 scans without a cache and round 1 with one. The cache is filled at the end of round
    // 0 by a separate scan, so the two rounds differ only in where the digests come from.
    for (int round = 0; round < 2; round++) {
        ScriptedServer listener{ScriptedServer::Recording};
        Napster napster;
        napster.Connect("127.0.0.1", listener.port);
        ASSERT_TRUE(napster.connected);
        ServerSink sink(napster);
        const ShareScanSummary summary = Scan(sink, round > 0);
        // Closing ends the recording, which lets WaitForEnd return the frames of this round alone.
        napster.endpoint.Close();
        frames.push_back(listener.WaitForEnd());
        events.push_back(sink.events);
        analysed.push_back(summary.analysed);
        EXPECT_EQ(summary.announced, 5u);
        if (round == 0) {
            // The uncached scan fills the cache for the next one.
            RecordingSink filling;
            EXPECT_EQ(Scan(filling).analysed, 5u);
        }
    }
    // Five files read without the cache, none with it, although both rounds announced five.
    EXPECT_EQ(analysed, (std::vector<size_t>{5, 0}));
    ASSERT_EQ(frames[0].size(), 5u);
    ASSERT_EQ(frames[1].size(), frames[0].size());
    for (size_t i = 0; i < frames[0].size(); i++) {
        EXPECT_EQ(frames[1][i].type, MT_SHARE_FILE);
        EXPECT_EQ(frames[1][i].type, frames[0][i].type);
        EXPECT_EQ(frames[1][i].payload, frames[0][i].payload) << i;
    }
    // Traces and their order must match too, not just the frames.
    EXPECT_EQ(events[1], events[0]);

    // Nothing of an unchanged file is read: new bytes under the same size,
    // modification time and inode still give the digest on record.
    const std::string path = share + "/Rock/r.mp3";
    struct stat before;
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    {
        std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
        // Offset 5000 lies behind the 4000 bytes that precede the header, so the write lands in
        // the part the digest covers. Bytes within the leading tag might leave the digest as it
        // was and prove nothing.
        out.seekp(5000);
        out.write("changed", 7);
    }
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    // Puts the old times back to the nanosecond. This has to follow the closing of the stream,
    // since a write flushed later would set a new modification time.
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    RecordingSink again;
    EXPECT_EQ(Scan(again).analysed, 0u);
    EXPECT_EQ(again.events, events[0]);
    // Confirms that the overwritten bytes do change the digest. Without this check the equal
    // events above could simply mean that the edit had no effect.
    EXPECT_THAT(Uncached(), Not(ElementsAreArray(again.announcements)));
}

// New bytes at offset 100 of path, other ones each time, its size, inode
// and modification time kept.
void Overwrite(const std::string& path) {
    // The counter lives across calls, so two touches of one file do not write the same bytes and
    // leave its digest unchanged.
    static int round = 0;
    const std::string bytes = "new bytes " + std::to_string(++round);
    const auto time = fs::last_write_time(path);
    {
        std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
        out.seekp(100);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    // The stream is closed by the end of its block, so its write cannot come after the time is
    // restored.
    fs::last_write_time(path, time);
}

// Size, modification time and inode are varied one by one on the same file. In each case exactly
// that file must be analysed again and the result must equal an uncached scan.
TEST_F(CachedScanFixture, TouchedFilesAreReadAgain) {
    // Each touch changes one part of the key alone, with new bytes that
    // show whether the file was read again.
    struct Touch {
        const char* what;
        std::function<void(const std::string&)> apply;
    };
    const Touch touches[] = {
        {"new modification time",
         [](const std::string& path) {
             Overwrite(path);
             fs::last_write_time(path, fs::last_write_time(path) - std::chrono::hours(24));
         }},
        {"modification time one nanosecond later",
         [](const std::string& path) {
             Overwrite(path);
             fs::last_write_time(path, fs::last_write_time(path) + std::chrono::nanoseconds(1));
         }},
        {"new size",
         [](const std::string& path) {
             const auto time = fs::last_write_time(path);
             // The temporary stream closes at the end of this statement, before the time is set
             // back. The file grows by one byte, and the size alone gives the change away.
             std::ofstream(path, std::ios::app) << "x";
             fs::last_write_time(path, time);
         }},
        {"replaced by a file of the same size and time",
         [](const std::string& path) {
             const auto time = fs::last_write_time(path);
             // The new file is written beside the old one, which still exists at that point, so it
             // gets another inode. Size and time are copied from the old file, leaving the inode
             // as the only difference after the rename.
             WriteFile(path + ".new", MP3Bytes(fs::file_size(path), kHeader320, 0, 99));
             fs::last_write_time(path + ".new", time);
             fs::rename(path + ".new", path);
         }},
    };
    MakeTree();
    for (const Touch& touch : touches) {
        RecordingSink first;
        // Brings the cache up to date with what the previous touch left behind, so that the second
        // scan counts this touch alone.
        Scan(first);
        touch.apply(share + "/Rock/Live/l.mp3");
        RecordingSink second;
        EXPECT_EQ(Scan(second).analysed, 1u) << touch.what;
        EXPECT_THAT(second.announcements, ElementsAreArray(Uncached())) << touch.what;
        EXPECT_NE(second.announcements, first.announcements) << touch.what;
    }
}

// The cache is taken whole or not at all. For each kind of damage the scan must read all five
// files, announce the true digests and leave a sound cache behind for the next one.
TEST_F(CachedScanFixture, DamagedCacheIsIgnoredAndReplaced) {
    MakeTree();
    RecordingSink filling;
    Scan(filling);
    std::ifstream in(cacheFile, std::ios::binary);
    const std::string good((std::istreambuf_iterator<char>(in)), {});
    in.close();
    // Records that would be believed if the file were trusted in part.
    ShareCache::Records lying = CacheRecords(share);
    // Changes the first digit of each digest to one that surely differs: 0 becomes 1, anything
    // else becomes 0. If such a record were used, it would show in the announcements.
    for (auto& [path, record] : lying)
        record.md5[0] = record.md5[0] == '0' ? '1' : '0';

    struct Damage {
        const char* what;
        std::string bytes;
    };
    std::string flipped = good;
    flipped[flipped.size() / 2] ^= 0x01;
    std::string forged = ShareCache::Encode(share, lying);
    // The records are well formed and encoded for the right folder; one changed bit in the last
    // byte makes the checksum disagree with them.
    forged[forged.size() - 1] ^= 0x01;
    const Damage damages[] = {
        {"cut in half", good.substr(0, good.size() / 2)},
        {"cut before its checksum", good.substr(0, good.size() - 16)},
        {"one bit flipped", flipped},
        {"forged records, stale checksum", forged},
        {"empty", ""},
        {"not a cache at all", "Quaver.prefs\nuser=me\n"},
    };
    for (const Damage& damage : damages) {
        // The temporary stream is closed at the end of the statement, so the damaged bytes are on
        // disk before the scan loads them.
        std::ofstream(cacheFile, std::ios::binary | std::ios::trunc) << damage.bytes;
        RecordingSink sink;
        EXPECT_EQ(Scan(sink).analysed, 5u) << damage.what;
        EXPECT_EQ(sink.announcements, filling.announcements) << damage.what;
        // Replaced by a good one: the next scan reads nothing.
        EXPECT_EQ(CacheRecords(share).size(), 5u) << damage.what;
        RecordingSink next;
        EXPECT_EQ(Scan(next).analysed, 0u) << damage.what;
    }
}

TEST_F(CachedScanFixture, CacheOfAnotherFolderIsNotUsed) {
    MakeTree();
    RecordingSink music;
    Scan(music);
    // The same files, inodes and times, now shared as another folder.
    const std::string songs = dir / "Songs";
    // A rename keeps inodes and times, and records are keyed by paths relative to the root, such
    // as "Rock/r.mp3". The name of the root is thus the one thing that tells the two caches apart.
    fs::rename(share, songs);
    RecordingSink sink;
    EXPECT_EQ(Scan(sink, true, songs).analysed, 5u);
    EXPECT_EQ(sink.announcements.size(), 5u);
    // A find position of 0 means that the name starts with the new folder.
    EXPECT_EQ(Names(sink.announcements)[0].rfind("Songs/", 0), 0u);
    // The cache now belongs to the new folder.
    EXPECT_EQ(CacheRecords(songs).size(), 5u);
    ShareCache old;
    EXPECT_FALSE(old.Load(cacheFile, share));
}

TEST_F(CachedScanFixture, GoneFilesLeaveTheCache) {
    MakeTree();
    RecordingSink first;
    Scan(first);
    EXPECT_EQ(CacheRecords(share).count("Rock/r.mp3"), 1u);
    fs::remove(share + "/Rock/r.mp3");
    fs::remove_all(share + "/Rock/Live");
    RecordingSink second;
    // Nothing is read, as the two remaining files are unchanged. Removing files must shrink the
    // cache without making the others be analysed again.
    EXPECT_EQ(Scan(second).analysed, 0u);
    const ShareCache::Records records = CacheRecords(share);
    EXPECT_EQ(records.size(), 2u);
    EXPECT_EQ(records.count("a.mp3") + records.count("b.MP3"), 2u);
}

TEST_F(CachedScanFixture, StopEndsTheScanAndKeepsWhatWasRead) {
    constexpr size_t kFiles = 400;
    MakeTracks(kFiles);

    RecordingSink stopped;
    // The condition is asked during the scan and turns true with the 50th announcement; the count
    // below shows that no further one follows.
    stopped.stopWhen = [&] { return stopped.announcements.size() >= 50; };
    const ShareScanSummary summary = Scan(stopped);
    EXPECT_TRUE(summary.stopped);
    EXPECT_EQ(stopped.announcements.size(), 50u);
    EXPECT_EQ(stopped.ProgressLines(), std::vector<std::string>{}) << "no total when stopped";

    // What was read before the stop is in the cache and is not read again.
    const size_t kept = CacheRecords(share).size();
    // More than 50 records are allowed, since files may have been read ahead of their
    // announcement. That work must be kept too, so the next scan reads just the remainder: with 60
    // records kept, 400 - 60 = 340.
    EXPECT_GE(kept, 50u);
    EXPECT_LE(summary.analysed, kept);
    RecordingSink rest;
    const ShareScanSummary second = Scan(rest);
    EXPECT_FALSE(second.stopped);
    EXPECT_EQ(second.analysed, kFiles - kept);
    EXPECT_EQ(rest.announcements.size(), kFiles);

    // Stopped while walking: nothing is announced, and the records the scan
    // did not get to stay.
    RecordingSink walking;
    walking.stopWhen = [] { return true; };
    const ShareScanSummary early = Scan(walking);
    EXPECT_TRUE(early.stopped);
    EXPECT_THAT(walking.announcements, IsEmpty());
    // A stop has to be noticed almost at once, not after the walk through the whole tree.
    EXPECT_LE(walking.stopQuestions, 2u);
    // An early stop must not be mistaken for files having gone: all 400 records survive although
    // none was reached.
    EXPECT_EQ(CacheRecords(share).size(), kFiles);
}

// The frames a batching sink writes are those written one at a time; the
// scan flushes after its last announcement, and a stopped scan flushes what
// it announced before the stop: whole frames, nothing after them.
TEST_F(CachedScanFixture, BatchedAnnouncementsAreTheSameFramesAndAreFlushedAtTheEndAndOnStop) {
    constexpr size_t kFiles = 400;
    MakeTracks(kFiles);
    // Compares type and payload of the first count frames. Too few frames on either side is a
    // mismatch, which also keeps the indexing in range.
    auto same = [](const std::vector<Frame>& a, const std::vector<Frame>& b, size_t count) {
        if (a.size() < count || b.size() < count)
            return false;
        for (size_t i = 0; i < count; i++) {
            if (a[i].type != b[i].type || a[i].payload != b[i].payload)
                return false;
        }
        return true;
    };

    std::vector<Frame> single;
    {
        ScriptedServer listener{ScriptedServer::Recording};
        Napster napster;
        napster.Connect("127.0.0.1", listener.port);
        ASSERT_TRUE(napster.connected);
        ServerSink sink(napster);
        Scan(sink, false);
        napster.endpoint.Close();
        single = listener.WaitForEnd();
    }
    ASSERT_EQ(single.size(), kFiles);

    // Two limits cut the stream into batches at different places; the frames must not depend on
    // where the cuts fall.
    for (const size_t limit : {size_t{1000}, FrameBatch::kDefaultLimit}) {
        SCOPED_TRACE(limit);
        ScriptedServer listener{ScriptedServer::Recording};
        Napster napster;
        napster.Connect("127.0.0.1", listener.port);
        ASSERT_TRUE(napster.connected);
        BatchingSink sink(napster, limit);
        // Comparing by position works because an unchanged tree is scanned in the same order each
        // time.
        Scan(sink, false);
        // Everything arrived while the sink and the connection still live.
        EXPECT_TRUE(same(listener.WaitForFrames(kFiles), single, kFiles));
        ASSERT_FALSE(sink.flushes.empty());
        // The last flush is recorded with 400 announcements made, so none came after it.
        EXPECT_EQ(sink.flushes.back(), kFiles);
        napster.endpoint.Close();
        // Closing the connection must not bring further frames, such as a batch written twice.
        EXPECT_EQ(listener.WaitForEnd().size(), kFiles);
    }

    ScriptedServer listener{ScriptedServer::Recording};
    Napster napster;
    napster.Connect("127.0.0.1", listener.port);
    ASSERT_TRUE(napster.connected);
    BatchingSink stopped(napster, FrameBatch::kDefaultLimit);
    stopped.stopWhen = [&] { return stopped.announcements.size() >= 50; };
    EXPECT_TRUE(Scan(stopped, false).stopped);
    ASSERT_EQ(stopped.announcements.size(), 50u);
    ASSERT_FALSE(stopped.flushes.empty());
    EXPECT_EQ(stopped.flushes.back(), 50u);
    EXPECT_TRUE(same(listener.WaitForFrames(50), single, 50));
    napster.endpoint.Close();
    const std::vector<Frame> frames = listener.WaitForEnd();
    // The frames are counted again after the close, to show that nothing followed the 50 that were
    // announced.
    EXPECT_EQ(frames.size(), 50u);
    EXPECT_TRUE(same(frames, single, 50));
}

// The total is the caller's to log, from the scan's summary.
TEST_F(CachedScanFixture, ProgressAtMostOnceASecond) {
    fs::create_directories(share + "/Sub");
    for (int i = 0; i < 10; i++)
        WriteFile(share + (i < 5 ? "/" : "/Sub/") + std::to_string(i) + ".mp3",
                  MP3Bytes(1000, kHeader128, 0, static_cast<uint32_t>(i)));
    struct Case {
        std::chrono::milliseconds perFile;
        std::vector<std::string> lines;
    };
    // A line is due once a full second has passed since the last one. At 90 ms, ten files take 900
    // ms and give none. At 400 ms the third file reaches 1200 ms, the sixth 2400 and the ninth
    // 3600; the tenth is just 400 ms later and stays silent.
    const Case cases[] = {
        {std::chrono::milliseconds(0), {}},
        {std::chrono::milliseconds(90), {}},
        {std::chrono::milliseconds(400),
         {"Sharing MP3's... 3 of 10", "Sharing MP3's... 6 of 10", "Sharing MP3's... 9 of 10"}},
        {std::chrono::milliseconds(1000),
         {"Sharing MP3's... 1 of 10", "Sharing MP3's... 2 of 10", "Sharing MP3's... 3 of 10",
          "Sharing MP3's... 4 of 10", "Sharing MP3's... 5 of 10", "Sharing MP3's... 6 of 10",
          "Sharing MP3's... 7 of 10", "Sharing MP3's... 8 of 10", "Sharing MP3's... 9 of 10",
          "Sharing MP3's... 10 of 10"}},
    };
    for (const Case& c : cases) {
        ShareScanner::Clock::time_point now{};
        RecordingSink sink;
        // Time moves only when a file is announced, which makes the lines exact and independent of
        // the machine's speed.
        sink.onAnnounce = [&] { now += c.perFile; };
        BDirectory directory(share.c_str());
        ShareScanner scanner(sink);
        scanner.SetClock([&] { return now; });
        scanner.Scan(&directory);
        EXPECT_THAT(sink.ProgressLines(), ElementsAreArray(c.lines)) << c.perFile.count();
        if (!c.lines.empty()) {
            // Each progress line follows the announcement it counts.
            const auto at =
                std::find(sink.events.begin(), sink.events.end(), "status " + c.lines.front());
            ASSERT_NE(at, sink.events.begin());
            EXPECT_EQ((at - 1)->rfind("announce ", 0), 0u);
        }
    }
}

} // namespace
