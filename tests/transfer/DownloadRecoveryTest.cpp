// What a download reports so that it can be tried again: why it failed, the
// kept .part it goes on from, the digest of what came, and the shared limit
// its bytes pass.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "kits/net/NetAddress.h"
#include "kits/net/NetEndpoint.h"
#include "kits/storage/File.h"
#include "sharing/ShareScanner.h"
#include "testing/StalledPort.h"
#include "testing/TestSupport.h"
#include "testing/TestTransferHost.h"
#include "transfer/BandwidthLimit.h"
#include "transfer/Download.h"
#include "transfer/HolderPeer.h"
#include "transfer/Upload.h"

namespace {

using testing_support::FileOf;
using testing_support::HolderPeer;
using testing_support::Serving;
using testing_support::TempDir;

// Reads a whole file as raw bytes. A path that cannot be opened gives an empty string and no
// error, so an absent file and an empty one look the same here.
std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The directory iterator gives no promised order, so the names are sorted before they are
// compared. Expected lists must follow byte order: "Song (1).mp3" stands before "Song.mp3.part",
// because a space sorts below a full stop.
std::vector<std::string> Names(const TempDir& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Gathers what a Download logs. The sink refers back to this object, so it has to outlive the
// Download it is given to. The mutex matters where two downloads on two threads share one Lines,
// as in the limit test.
struct Lines {
    std::mutex lock;
    std::vector<std::pair<std::string, unsigned short>> lines;
    Download::LogLine Sink() {
        return [this](const std::string& text, unsigned short kind) {
            std::lock_guard<std::mutex> hold(lock);
            lines.emplace_back(text, kind);
        };
    }
    std::string All() {
        std::lock_guard<std::mutex> hold(lock);
        std::string all;
        for (const auto& line : lines)
            all += line.first + "\n";
        return all;
    }
};

DownloadInfo Info(unsigned short port, const std::string& fileName) {
    return DownloadInfo{"bob", testing_support::kLoopbackNumber, port, fileName};
}

struct KeptPartCase {
    const char* name;
    const char* partName;           // the kept .part
    std::optional<size_t> onDisk;   // its length now; none: it is gone
    unsigned long long offset;      // asked of the holder
    std::vector<std::string> names; // afterwards
    const char* stored;             // the finished file
};

// The length found on disk decides where the download goes on. With 400 of 1000 bytes there the
// holder is asked for offset 400, and with all 1000 for offset 1000. A part of 1200 bytes cannot
// be the start of a 1000 byte file: the download begins at 0 under the name "Song (1).mp3" and the
// long part stays.
TEST(DownloadRecovery, AKeptPartGoesOnFromWhatItHoldsNow) {
    const std::string file = FileOf(1000);
    const KeptPartCase cases[] = {
        {"as it was left", "Song.mp3.part", 400, 400, {"Song.mp3"}, "Song.mp3"},
        {"shrank behind the program's back", "Song.mp3.part", 100, 100, {"Song.mp3"}, "Song.mp3"},
        {"grew behind the program's back", "Song.mp3.part", 900, 900, {"Song.mp3"}, "Song.mp3"},
        {"every byte there", "Song.mp3.part", 1000, 1000, {"Song.mp3"}, "Song.mp3"},
        {"a numbered name", "Song (2).mp3.part", 300, 300, {"Song (2).mp3"}, "Song (2).mp3"},
        {"removed", "Song.mp3.part", std::nullopt, 0, {"Song.mp3"}, "Song.mp3"},
        {"longer than the file",
         "Song.mp3.part",
         1200,
         0,
         {"Song (1).mp3", "Song.mp3.part"},
         "Song (1).mp3"},
    };
    for (const KeptPartCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string part = dir / c.partName;
        if (c.onDisk) {
            const std::string held =
                *c.onDisk <= file.size() ? file.substr(0, *c.onDisk) : FileOf(*c.onDisk);
            std::ofstream(part, std::ios::binary) << held;
        }
        Lines log;
        Download::Options options;
        options.resultSize = file.size();
        options.keptPart = part;
        HolderPeer holder("1", Serving(file));
        Download download(Info(holder.Port(), "C:\\Music\\Song.mp3"), "alice", dir.Path().string(),
                          log.Sink(), nullptr, std::move(options));
        EXPECT_EQ(download.Run(), Download::Result::Complete) << log.All();
        EXPECT_EQ(holder.Offset(), c.offset);
        EXPECT_EQ(Names(dir), c.names);
        EXPECT_EQ(Contents(dir / c.stored), file) << "byte-identical to the holder's";
    }
}

struct DigitDataCase {
    const char* name;
    std::string file;
    size_t held; // bytes of the .part already there
};

// A size of 100 followed by data "7..." arrives as "1007...", which read greedily would be a size
// of 1007 or more. With 999 of 1000 zeros held, "1000" and the last byte arrive as "10000". The
// expected size is passed in as resultSize, and each row must still end with the exact file.
TEST(DownloadRecovery, DataThatBeginsWithADigitIsNotTakenForPartOfTheSize) {
    // The holder's size reply runs on into data that begins with a digit.
    const std::string song = FileOf(100);
    const DigitDataCase cases[] = {
        {"at the start", "7" + song.substr(1), 0},
        {"at the offset", "ab7777" + song.substr(6), 2},
        {"every byte a digit, at the start", std::string(1000, '1'), 0},
        {"every byte a digit, at the offset", std::string(1000, '0'), 999},
        {"the size's own digits", "100" + song.substr(3), 0},
        {"a letter", song, 40},
    };
    for (const DigitDataCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        { std::ofstream(dir / "Song.mp3.part", std::ios::binary) << c.file.substr(0, c.held); }
        Lines log;
        Download::Options options;
        options.resultSize = c.file.size();
        options.keptPart = dir / "Song.mp3.part";
        HolderPeer holder("1", Serving(c.file));
        Download download(Info(holder.Port(), "Song.mp3"), "alice", dir.Path().string(), log.Sink(),
                          nullptr, std::move(options));
        EXPECT_EQ(download.Run(), Download::Result::Complete) << log.All();
        EXPECT_EQ(holder.Offset(), c.held);
        EXPECT_EQ(Names(dir), std::vector<std::string>{"Song.mp3"});
        EXPECT_EQ(Contents(dir / "Song.mp3"), c.file);
    }
}

// The link leads to a file of 7 bytes, a length that would pass as the start of a 500 byte file.
// Following it would ask for offset 7 and write song data into the outside file. Instead the
// offset is 0, the link's name counts as taken and the song is stored as "Song (1).mp3".
TEST(DownloadRecovery, AKeptPartThatIsALinkIsNotFollowed) {
    TempDir dir;
    TempDir elsewhere;
    const std::string outside = elsewhere / "precious";
    { std::ofstream(outside) << "keep me"; }
    std::filesystem::create_symlink(outside, dir / "Song.mp3.part");
    const std::string file = FileOf(500);
    Lines log;
    Download::Options options;
    options.resultSize = file.size();
    options.keptPart = dir / "Song.mp3.part";
    HolderPeer holder("1", Serving(file));
    Download download(Info(holder.Port(), "Song.mp3"), "alice", dir.Path().string(), log.Sink(),
                      nullptr, std::move(options));
    EXPECT_EQ(download.Run(), Download::Result::Complete);
    EXPECT_EQ(Contents(outside), "keep me");
    EXPECT_EQ(holder.Offset(), 0u);
    EXPECT_EQ(Contents(dir / "Song (1).mp3"), file);
}

// One row of the failure table. The port is a function so that a holder starts only when its row
// runs, not while the table is built.
struct CauseCase {
    const char* name;
    std::function<unsigned short()> port; // where the holder listens
    std::string remoteName;
    size_t partLength; // of a kept .part, 0 for none
    FailureCause cause;
};

// A try that fails before any byte leaves no empty .part behind, also one
// an earlier run made; a kept .part with bytes in it stays.
TEST(DownloadRecovery, AFailedTryDropsAnEmptyPartButKeepsOneWithBytes) {
    for (const size_t held : {size_t(0), size_t(5)}) {
        SCOPED_TRACE(held);
        TempDir dir;
        const std::string part = dir / "Song.mp3.part";
        // Opening the stream creates the file even when there are 0 bytes to write, so both rounds
        // start with a .part on disk.
        std::ofstream(part, std::ios::binary) << FileOf(held);
        Download::Options options;
        options.resultSize = 100;
        options.keptPart = part;
        Lines log;
        HolderPeer silent("", ""); // closes without a greeting
        Download download(Info(silent.Port(), "Song.mp3"), "alice", dir.Path().string(), log.Sink(),
                          nullptr, std::move(options));
        EXPECT_EQ(download.Run(), Download::Result::Failed) << log.All();
        EXPECT_EQ(download.Cause(), FailureCause::HolderClosed);
        // False for 0 bytes and true for 5: a part is worth keeping only if a later try can go on
        // from it.
        EXPECT_EQ(std::filesystem::exists(part), held > 0);
    }
}

// Each row makes one try fail in its own way and compares the cause. The two rows with 700 of 2000
// bytes differ only in how the holder ends: closing gives HolderClosed, staying silent gives
// Stalled. In the row with an 800 byte part the holder reports 500, less than what is already
// held.
TEST(DownloadRecovery, EachFailureSaysWhy) {
    const std::string file = FileOf(2000);
    // The peers live here, outside the loop, so that each one is still there while its download
    // runs. The unique_ptr keeps a peer at one address when the vector grows.
    std::vector<std::unique_ptr<HolderPeer>> holders;
    const auto holder = [&](const std::string& greeting, const std::string& reply,
                            HolderPeer::End end = HolderPeer::End::Close) {
        // greeting and reply are captured by copy: the parameters refer to temporaries that are
        // gone by the time the loop calls the function.
        return [&holders, greeting, reply, end] {
            holders.push_back(std::make_unique<HolderPeer>(greeting, reply, end));
            return holders.back()->Port();
        };
    };
    testing_support::StalledPort stalled;
    // Binding to port 0 lets the system choose a free port. The endpoint never listens and closes
    // when the lambda returns, so a connect to that number is refused.
    const auto closedPort = [] {
        BNetEndpoint probe;
        probe.Bind(BNetAddress("127.0.0.1", 0));
        return probe.LocalAddr().Port();
    };
    const CauseCase cases[] = {
        {"refused connect", closedPort, "Song.mp3", 0, FailureCause::ConnectRefused},
        {"connect not answered", [&] { return stalled.Port(); }, "Song.mp3", 0,
         FailureCause::ConnectTimedOut},
        {"no greeting", holder("", ""), "Song.mp3", 0, FailureCause::HolderClosed},
        {"no size", holder("1", "FILE NOT SHARED"), "Song.mp3", 0, FailureCause::NoSizeReply},
        {"closed half way", holder("1", "2000" + file.substr(0, 700)), "Song.mp3", 0,
         FailureCause::HolderClosed},
        {"silent half way",
         holder("1", "2000" + file.substr(0, 700), HolderPeer::End::WaitForClose), "Song.mp3", 0,
         FailureCause::Stalled},
        {"holder's file shorter than the part", holder("1", "500" + file.substr(0, 500)),
         "Song.mp3", 800, FailureCause::HolderFileShorter},
        {"name that cannot be stored", holder("1", "2000" + file), "Music\\..", 0,
         FailureCause::NameUnstorable},
    };
    for (const CauseCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string(c.name) == "connect not answered" && !stalled.stalled)
            continue;
        TempDir dir;
        Download::Options options;
        options.resultSize = file.size();
        // Only the holders that never answer are waited out quickly: every
        // other one ends by itself, however slowly the machine runs.
        if (c.cause == FailureCause::ConnectTimedOut || c.cause == FailureCause::Stalled) {
            options.connectTimeout = 300'000;
            options.stallTimeout = 300'000;
        }
        if (c.partLength > 0) {
            options.keptPart = dir / "Song.mp3.part";
            std::ofstream(*options.keptPart, std::ios::binary) << file.substr(0, c.partLength);
        }
        Lines log;
        Download download(Info(c.port(), c.remoteName), "alice", dir.Path().string(), log.Sink(),
                          nullptr, std::move(options));
        EXPECT_EQ(download.Run(), Download::Result::Failed);
        ASSERT_TRUE(download.Cause()) << log.All();
        EXPECT_EQ(FailureText(*download.Cause()), FailureText(c.cause)) << log.All();
        if (c.partLength > 0) {
            EXPECT_EQ(Contents(dir / "Song.mp3.part"), file.substr(0, c.partLength))
                << "the .part is left as it was";
        }
        // A holder with WaitForClose is let go here. The loop also reaches the holders of earlier
        // rows again, so Hangup has to bear repeated calls.
        for (auto& h : holders)
            h->Hangup();
    }

    // A folder that is not there cannot take the file, whatever the holder does.
    TempDir dir;
    Lines log;
    HolderPeer good("1", Serving(file));
    Download download(Info(good.Port(), "Song.mp3"), "alice", dir / "missing", log.Sink(), nullptr);
    EXPECT_EQ(download.Run(), Download::Result::Failed);
    ASSERT_TRUE(download.Cause());
    EXPECT_FALSE(FailureCanPass(*download.Cause()));

    // A cancel is no failure to retry.
    HolderPeer slow("1", "2000" + file.substr(0, 10), HolderPeer::End::WaitForClose);
    Download cancelled(Info(slow.Port(), "Song.mp3"), "alice", dir.Path().string(), log.Sink(),
                       nullptr);
    // Run blocks this thread, so the cancel comes from another. It waits for the holder's reply
    // first, to hit a transfer that has begun.
    std::thread canceller([&] {
        (void)testing_support::WaitFor([&] { return slow.Replied(); });
        cancelled.Cancel();
    });
    EXPECT_EQ(cancelled.Run(), Download::Result::Failed);
    canceller.join();
    // Run returns Failed for a cancel too; the empty cause is what tells a caller not to try
    // again.
    EXPECT_FALSE(cancelled.Cause());
}

// A file with a frame header, so that the share scan's digest covers its bytes.
std::string Mp3Bytes(char fill) {
    std::string bytes = "\xFF\xFB\x90\x64";
    bytes += std::string(6000, fill);
    return bytes;
}

// The announced digest does not change the result: a file that differs keeps its final name and
// Run still returns Complete. A caller learns of the difference from Verdict() and from a second
// log line.
TEST(DownloadRecovery, ACompletedFileIsCheckedAgainstTheAnnouncedDigest) {
    TempDir reference;
    const std::string file = Mp3Bytes('a');
    { std::ofstream(reference / "a.mp3", std::ios::binary) << file; }
    { std::ofstream(reference / "b.mp3", std::ios::binary) << Mp3Bytes('b'); }
    const std::string digest = AnalyseSharedFile((reference / "a.mp3").c_str())->md5;
    const std::string other = AnalyseSharedFile((reference / "b.mp3").c_str())->md5;
    ASSERT_NE(digest, other);
    struct Case {
        const char* name;
        std::string announced;
        DigestVerdict verdict;
        const char* line;
    };
    const Case cases[] = {
        {"same", digest, DigestVerdict::Matches, "Complete: "},
        {"announced in capitals", "", DigestVerdict::Matches, "Complete: "},
        {"another file's", other, DigestVerdict::Differs, "Differs From The Announced File: "},
        {"zeros", std::string(32, '0'), DigestVerdict::NotChecked, "Complete: "},
        {"none", "", DigestVerdict::NotChecked, "Complete: "},
    };
    // The row is copied because the table is const and one row has its digest put into capitals
    // below.
    for (Case c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string(c.name) == "announced in capitals") {
            c.announced = digest;
            // Capitals change only the letters of the digest, so the comparison in the download
            // has to ignore case for this row to match.
            std::transform(c.announced.begin(), c.announced.end(), c.announced.begin(), ::toupper);
        }
        TempDir dir;
        Lines log;
        Download::Options options;
        options.announcedDigest = c.announced;
        options.digestOf = [](const std::string& path) -> std::optional<std::string> {
            if (const auto facts = AnalyseSharedFile(path.c_str()))
                return facts->md5;
            return std::nullopt;
        };
        HolderPeer holder("1", Serving(file));
        Download download(Info(holder.Port(), "Music\\Song.mp3"), "alice", dir.Path().string(),
                          log.Sink(), nullptr, std::move(options));
        EXPECT_EQ(download.Run(), Download::Result::Complete) << "kept under its final name";
        EXPECT_EQ(download.Verdict(), c.verdict);
        EXPECT_EQ(Contents(dir / "Song.mp3"), file);
        // The file is complete either way; one that differs gets an error line too.
        const bool differs = c.verdict == DigestVerdict::Differs;
        ASSERT_EQ(log.lines.size(), differs ? 2u : 1u);
        EXPECT_NE(log.lines[0].first.find("Complete: "), std::string::npos) << log.lines[0].first;
        EXPECT_EQ(log.lines[0].second, LOG_STATUS);
        EXPECT_NE(log.lines.back().first.find(c.line), std::string::npos) << log.lines.back().first;
        EXPECT_EQ(log.lines.back().second, differs ? LOG_ERROR : LOG_STATUS);
    }
}

// Connected endpoints on 127.0.0.1: one accepted, one that connected.
struct Pair {
    // The order matters: the listener has to be bound and listening before near can connect. One
    // thread is enough, since the system completes the connect into the listen queue and Accept
    // only picks it up.
    Pair() {
        listener.Bind(BNetAddress("127.0.0.1", 0));
        listener.Listen(1);
        near.Connect(BNetAddress("127.0.0.1", listener.LocalAddr().Port()));
        far.reset(listener.Accept(5000));
    }
    BNetEndpoint listener;
    BNetEndpoint near;
    std::unique_ptr<BNetEndpoint> far;
};

// The limits belong to the host and count through Moved() the bytes that pass. Downloads and a
// pushed file share the download limit, a served file uses the upload limit, and each block checks
// the count against an exact number of bytes.
TEST(DownloadRecovery, EveryByteOfEachDirectionPassesItsSharedLimit) {
    TempDir dir;
    testing_support::TestTransferHost host(dir.Path().string());
    host.downloadLimit.SetRate(50'000'000);
    host.uploadLimit.SetRate(50'000'000);
    const std::string file = FileOf(300'000);
    const std::string other = FileOf(200'000);

    // Two downloads at once take from the one download limit.
    {
        HolderPeer first("1", Serving(file));
        HolderPeer second("1", Serving(other));
        Lines log;
        Download::Options a;
        a.limit = &host.downloadLimit;
        Download::Options b;
        b.limit = &host.downloadLimit;
        Download one(Info(first.Port(), "one.mp3"), "alice", dir.Path().string(), log.Sink(),
                     nullptr, std::move(a));
        Download two(Info(second.Port(), "two.mp3"), "alice", dir.Path().string(), log.Sink(),
                     nullptr, std::move(b));
        // The second Run goes on its own thread so that both downloads draw on the limit at the
        // same time.
        std::thread running([&] { EXPECT_EQ(two.Run(), Download::Result::Complete); });
        EXPECT_EQ(one.Run(), Download::Result::Complete);
        running.join();
        EXPECT_EQ(Contents(dir / "one.mp3"), file);
        EXPECT_EQ(Contents(dir / "two.mp3"), other);
        // The first data byte comes with the size reply, before any block.
        EXPECT_EQ(host.downloadLimit.Moved(), file.size() + other.size() - 2);
    }

    // A served file goes out through the upload limit.
    {
        { std::ofstream(dir / "served.mp3", std::ios::binary) << file; }
        Pair pair;
        BFile served((dir / "served.mp3").c_str(), B_READ_ONLY);
        std::string arrived;
        // The reader has to run during the send. 299'000 bytes may not fit in the socket buffers,
        // and a send with nobody reading would then block.
        std::thread reader([&] {
            char block[65536];
            int32 got = 0;
            while ((got = pair.near.Receive(block, sizeof block)) > 0)
                arrived.append(block, static_cast<size_t>(got));
        });
        EXPECT_EQ(SendFileData(&host, pair.far.get(), served, 1000, file.size(), "served.mp3"),
                  TransferOutcome::Complete);
        // The reader's loop ends when Receive reports that this side has closed, so the close must
        // come before the join.
        pair.far->Close();
        reader.join();
        EXPECT_EQ(arrived, file.substr(1000));
        // Starting at offset 1000 leaves 299'000 bytes, and here each of them is counted.
        EXPECT_EQ(host.uploadLimit.Moved(), file.size() - 1000);
    }

    // A pushed file comes in through the download limit.
    {
        // The first block has already moved bytes through this limit, so only the growth is
        // compared.
        const uint64 before = host.downloadLimit.Moved();
        Pair pair;
        // UploadFromUser speaks first, with an offset. The pusher waits for it, ignores its value
        // and then sends all 200'000 bytes.
        std::thread pusher([&] {
            char offset[16];
            (void)pair.near.Receive(offset, sizeof offset);
            pair.near.Send(other.data(), other.size());
        });
        EXPECT_EQ(UploadFromUser(&host, pair.far.get(), "pushed.mp3", other.size()),
                  TransferOutcome::Complete);
        pusher.join();
        EXPECT_EQ(Contents(dir / "pushed.mp3"), other);
        EXPECT_EQ(host.downloadLimit.Moved() - before, other.size());
    }
}

} // namespace
