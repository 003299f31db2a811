/*
 * Runs a Download against scripted holders on the loopback address and checks its result, the
 * files left in a temporary folder, the log lines and the progress window. A HolderPeer gets its
 * greeting and reply when it is constructed, and that has to happen before the Download is made,
 * because the download needs its port. Run blocks until the transfer ends, so a test that acts in
 * the middle of one puts Run on a second thread and joins it before reading the log. The downloads
 * share one windows object, which outlives the single tests.
 */
#include "transfer/Download.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kits/app/AppDefs.h"
#include "kits/interface/Button.h"
#include "kits/interface/StatusBar.h"
#include "kits/net/NetAddress.h"
#include "server/LogSink.h"
#include "testing/FileSizeCap.h"
#include "testing/TestSupport.h"
#include "transfer/HolderPeer.h"
#include "windows/transfer/DesktopTransferWindows.h"
#include "windows/transfer/DownloadView.h"
#include "windows/transfer/DownloadWindow.h"

namespace {

// The transfer windows the downloads open, closing soon after their row ends.
DesktopTransferWindows windows(100'000);

using testing_support::FileSizeCap;
using testing_support::HolderPeer;
using testing_support::TempDir;
using testing_support::WaitFor;

// An absent file reads as empty, without an error. The resume test leans on this to skip its last
// check where no .part is left.
std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> Names(const TempDir& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct Lines {
    std::mutex lock;
    std::vector<std::pair<std::string, unsigned short>> lines;
    // The sink keeps a pointer to this object, which must outlive the Download. Tests read lines
    // without the lock, and so only after Run has returned.
    Download::LogLine Sink() {
        return [this](const std::string& text, unsigned short kind) {
            std::lock_guard<std::mutex> hold(lock);
            lines.emplace_back(text, kind);
        };
    }
};

DownloadInfo Info(const HolderPeer& holder, const std::string& fileName) {
    return DownloadInfo{"bob", testing_support::kLoopbackNumber, holder.Port(), fileName};
}

// contents is compared as a C string and borrows its bytes, so the data may not hold a zero byte
// and has to outlive the table.
struct ExchangeCase {
    const char* name;
    std::string greeting;
    std::string reply;
    const char* stored; // the one file left, or nullptr when none may exist
    const char* contents;
    const char* errorLine; // a piece of the one error line, or nullptr for none
};

// The reply is the size in digits with the data straight after it: "512" and 512 bytes store a
// whole file, while "1000" and 300 bytes leave a .part and an error line. Bytes past the announced
// size are dropped, and a size without data leaves no file at all.
TEST(Download, GetExchangeAndSizeReplies) {
    // 1 + 511 bytes make 512. The first byte is no digit, so the digits of the size end where the
    // data begins.
    const std::string data = "\xFF" + std::string(511, 'd');
    const std::string early(300, 'e');
    const ExchangeCase cases[] = {
        {"greeting 1", "1", "512" + data, "Song.mp3", data.c_str(), nullptr},
        {"greeting line feed", "\n", "512" + data, "Song.mp3", data.c_str(), nullptr},
        {"more than the size", "1", "512" + data + "surplus", "Song.mp3", data.c_str(), nullptr},
        {"holder closes early", "1", "1000" + early, "Song.mp3.part", early.c_str(),
         "300 Of 1000 Bytes Kept In "},
        {"no digits", "1", "FILE NOT SHARED", nullptr, nullptr, "Did Not Send Its Size"},
        {"fifty digits", "1", std::string(50, '1') + "x", nullptr, nullptr,
         "Did Not Send Its Size"},
        {"size then nothing", "1", "512", nullptr, nullptr, "Sent No Data"},
        {"no greeting", "", "", nullptr, nullptr, "Did Not Greet"},
    };
    for (const ExchangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        Lines log;
        {
            HolderPeer holder(c.greeting, c.reply);
            Download download(Info(holder, "C:\\Music\\Rock\\Song.mp3"), "alice",
                              dir.Path().string(), log.Sink(), &windows);
            const Download::Result result = download.Run();
            EXPECT_EQ(result == Download::Result::Complete, c.errorLine == nullptr);
            ASSERT_TRUE(WaitFor([&] { return holder.Done(); }));
            if (!c.greeting.empty()) {
                // The request runs GET and the user's name together, then gives the path in quotes
                // and the offset, 0 here because no .part exists.
                EXPECT_EQ(holder.Received(), "GETalice \"C:\\Music\\Rock\\Song.mp3\" 0");
            }
            // The messenger is taken while the Download still exists; it can then be asked whether
            // the window is gone without touching the window.
            const BMessenger window = download.ProgressWindow();
            EXPECT_TRUE(WaitFor([&] { return !window.IsValid(); })) << "the window closes";
        }
        if (c.stored != nullptr) {
            EXPECT_EQ(Names(dir), std::vector<std::string>{c.stored});
            EXPECT_EQ(Contents(dir / c.stored), c.contents);
        } else {
            EXPECT_TRUE(Names(dir).empty()) << "no empty file is left";
        }
        ASSERT_EQ(log.lines.size(), 1u);
        if (c.errorLine != nullptr) {
            EXPECT_NE(log.lines[0].first.find("C:\\Music\\Rock\\Song.mp3"), std::string::npos);
            EXPECT_NE(log.lines[0].first.find(c.errorLine), std::string::npos)
                << log.lines[0].first;
            EXPECT_EQ(log.lines[0].second, LOG_ERROR);
        } else {
            EXPECT_EQ(log.lines[0].first,
                      "Download Of C:\\Music\\Rock\\Song.mp3 Complete: " + (dir / "Song.mp3"));
            EXPECT_EQ(log.lines[0].second, LOG_STATUS);
        }
    }
}

// With "Song.mp3" and "Song (1).mp3" taken, the next free number is 2. The reply "4new!" is a size
// of 4 and the bytes "new!".
TEST(Download, ExistingFileIsKeptBesideTheNewOne) {
    TempDir dir;
    { std::ofstream(dir / "Song.mp3") << "mine"; }
    { std::ofstream(dir / "Song (1).mp3") << "mine too"; }
    Lines log;
    HolderPeer holder("1", "4new!");
    Download download(Info(holder, "Music/Song.mp3"), "alice", dir.Path().string(), log.Sink(),
                      &windows);
    download.Run();
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"Song (1).mp3", "Song (2).mp3", "Song.mp3"}));
    EXPECT_EQ(Contents(dir / "Song.mp3"), "mine");
    EXPECT_EQ(Contents(dir / "Song (1).mp3"), "mine too");
    EXPECT_EQ(Contents(dir / "Song (2).mp3"), "new!");
    EXPECT_EQ(download.TargetPath(), dir / "Song (2).mp3");
}

// Looks at the live window in the middle of a transfer. The holder sends 100 of 1000 bytes and
// keeps the connection open, so the row stands at 100 until the button is pressed.
TEST(Download, RowLabelStartsWithAQuoteAndCancelKeepsThePartialFile) {
    TempDir dir;
    Lines log;
    HolderPeer holder("1", "1000" + std::string(100, 'p'), HolderPeer::End::WaitForClose);
    Download download(Info(holder, "C:\\Music\\Song.mp3"), "alice", dir.Path().string(), log.Sink(),
                      &windows);
    std::thread worker([&] { download.Run(); });

    // The row of the window, once the first hundred bytes have been counted.
    const auto progressRow = [&]() -> DownloadView* {
        BMessenger window = download.ProgressWindow();
        // Fails while there is no window yet; returning null makes WaitFor try again.
        if (!window.LockTarget())
            return nullptr;
        BLooper* looper = nullptr;
        window.Target(&looper);
        auto* row = static_cast<DownloadView*>(
            static_cast<DownloadWindow*>(looper)->Container()->ChildAt(0));
        // The row may be absent or not have counted the 100 bytes yet. The window is unlocked
        // before the next try, or its thread could not bring the row up to date.
        if (row == nullptr || row->StatusBar()->CurrentValue() != 100) {
            looper->Unlock();
            return nullptr;
        }
        return row; // with the window locked
    };
    DownloadView* row = nullptr;
    // From here on this thread holds the window lock, which keeps row valid through the checks
    // below until Unlock.
    ASSERT_TRUE(WaitFor([&] { return (row = progressRow()) != nullptr; }));
    BMessenger window = download.ProgressWindow();
    auto* transferWindow = static_cast<DownloadWindow*>(row->Window());
    EXPECT_STREQ(transferWindow->Title(), "Quaver Download");
    EXPECT_STREQ(row->StatusBar()->Label(), "\"C:\\Music\\Song.mp3");
    EXPECT_FLOAT_EQ(row->StatusBar()->MaxValue(), 1000);
    auto* cancel = static_cast<BButton*>(row->FindView("cmdCancel"));
    ASSERT_NE(cancel, nullptr);
    // Invoke only posts the button's message; the window's thread handles it once the lock is
    // released. Joining the worker before Unlock would wait for a cancel that cannot come.
    cancel->Invoke();
    transferWindow->Unlock();

    worker.join();
    EXPECT_TRUE(WaitFor([&] { return holder.Done(); })) << "the connection is closed";
    EXPECT_TRUE(WaitFor([&] { return !window.IsValid(); })) << "the window closes";
    EXPECT_EQ(Names(dir), std::vector<std::string>{"Song.mp3.part"}) << "never the final name";
    EXPECT_EQ(Contents(dir / "Song.mp3.part"), std::string(100, 'p'));
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].first,
              "Download Of C:\\Music\\Song.mp3 Cancelled; 100 Of 1000 Bytes Kept In " +
                  (dir / "Song.mp3.part"));
}

// Closing the window is not a cancel. The holder sends 100 bytes and waits, and the Hangup near
// the end is what is meant to finish the transfer, with those bytes still in the .part.
TEST(Download, GoesOnWhenTheUserClosesItsWindow) {
    TempDir dir;
    Lines log;
    HolderPeer holder("1", "1000" + std::string(100, 'p'), HolderPeer::End::WaitForClose);
    Download download(Info(holder, "Song.mp3"), "alice", dir.Path().string(), log.Sink(), &windows);
    std::thread worker([&] { download.Run(); });

    ASSERT_TRUE(WaitFor([&] { return download.ProgressWindow().IsValid(); }));
    const BMessenger window = download.ProgressWindow();
    window.SendMessage(B_QUIT_REQUESTED);
    ASSERT_TRUE(WaitFor([&] { return !window.IsValid(); }));
    // The hangup must wait for the reply, otherwise the 100 bytes might not be sent.
    ASSERT_TRUE(WaitFor([&] { return holder.Replied(); }));
    holder.Hangup();
    worker.join();
    EXPECT_EQ(Contents(dir / "Song.mp3.part"), std::string(100, 'p'));
}

} // namespace

namespace {

using testing_support::FileOf;
using testing_support::Serving;

struct ResumeCase {
    const char* name;
    size_t partLength;                // of the .part left by an earlier try
    std::optional<uint64> resultSize; // the search result's size
    size_t holderSize;                // the holder's file
    unsigned long long offset;        // asked for
    Download::Result result;
    std::vector<std::string> names; // afterwards
    const char* stored;             // holds the holder's file, when not null
};

// No keptPart is given, so the .part is found by its name and used only if the search result's
// size allows it. 500 held of 1000 asks for offset 500; 1200 held, or no size in the result,
// starts at 0 beside the old part. A holder that reports 900 ends in SizeChanged, one that reports
// 300, less than the 500 held, in Failed.
TEST(Download, APartIsResumedOnlyForTheFileItBelongsTo) {
    const ResumeCase cases[] = {
        {"resumed from half",
         500,
         1000,
         1000,
         500,
         Download::Result::Complete,
         {"Song.mp3"},
         "Song.mp3"},
        {"every byte there already",
         1000,
         1000,
         1000,
         1000,
         Download::Result::Complete,
         {"Song.mp3"},
         "Song.mp3"},
        {"holder reports another size",
         500,
         1000,
         900,
         500,
         Download::Result::SizeChanged,
         {"Song.mp3.part"},
         nullptr},
        {"holder reports less than the part",
         500,
         1000,
         300,
         500,
         Download::Result::Failed,
         {"Song.mp3.part"},
         nullptr},
        {"part longer than the result",
         1200,
         1000,
         1000,
         0,
         Download::Result::Complete,
         {"Song (1).mp3", "Song.mp3.part"},
         "Song (1).mp3"},
        {"no size in the result",
         500,
         std::nullopt,
         1000,
         0,
         Download::Result::Complete,
         {"Song (1).mp3", "Song.mp3.part"},
         "Song (1).mp3"},
    };
    for (const ResumeCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // The resumed file is compared with FileOf(1000), so this relies on FileOf(500) being its
        // first 500 bytes.
        const std::string earlier = FileOf(c.partLength);
        { std::ofstream(dir / "Song.mp3.part", std::ios::binary) << earlier; }
        const std::string file = FileOf(c.holderSize);
        Lines log;
        Download::Options options;
        options.resultSize = c.resultSize;
        HolderPeer holder("1", Serving(file));
        Download download(Info(holder, "C:\\Music\\Song.mp3"), "alice", dir.Path().string(),
                          log.Sink(), &windows, std::move(options));
        EXPECT_EQ(download.Run(), c.result);
        ASSERT_TRUE(WaitFor([&] { return holder.Done(); }));
        EXPECT_EQ(holder.Offset(), c.offset);
        EXPECT_EQ(holder.Received(),
                  "GETalice \"C:\\Music\\Song.mp3\" " + std::to_string(c.offset));
        EXPECT_EQ(Names(dir), c.names);
        if (c.stored != nullptr) {
            EXPECT_EQ(Contents(dir / c.stored), file) << "byte-identical to the holder's";
        }
        // Skipped where the part became the finished file. Where it is still there, its bytes must
        // be those of the earlier try.
        if (Contents(dir / "Song.mp3.part") != "") {
            EXPECT_EQ(Contents(dir / "Song.mp3.part"), earlier) << "a part left alone is untouched";
        }
    }
}

// The part holds 1000 bytes and the cap is 2000, so writing the remaining 399'000 fails on the
// way. The test expects that the old bytes stay, that what was added is correct data and that the
// file keeps its .part name.
TEST(Download, APartThatCannotBeExtendedLosesNothingAndIsNotRenamed) {
    TempDir dir;
    const std::string file = FileOf(400'000);
    const std::string earlier = file.substr(0, 1000);
    { std::ofstream(dir / "Song.mp3.part", std::ios::binary) << earlier; }
    Lines log;
    Download::Options options;
    options.resultSize = file.size();
    HolderPeer holder("1", Serving(file));
    Download download(Info(holder, "Song.mp3"), "alice", dir.Path().string(), log.Sink(), &windows,
                      std::move(options));
    {
        FileSizeCap cap(2000);
        ASSERT_TRUE(cap.applied);
        EXPECT_EQ(download.Run(), Download::Result::Failed);
    }
    EXPECT_EQ(holder.Offset(), 1000u);
    EXPECT_EQ(Names(dir), std::vector<std::string>{"Song.mp3.part"});
    const std::string kept = Contents(dir / "Song.mp3.part");
    EXPECT_EQ(kept.substr(0, 1000), earlier);
    EXPECT_EQ(kept, file.substr(0, kept.size())) << "what it holds is the file's beginning";
    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ(log.lines.back().second, LOG_ERROR);
    EXPECT_NE(log.lines.back().first.find("Song.mp3.part Could Not Be Written"), std::string::npos)
        << log.lines.back().first;
}

// A folder this process cannot create files in, even when it runs as root.
std::string UnwritableFolder(const TempDir& dir) {
    const std::filesystem::path folder = dir / "read-only";
    std::filesystem::create_directory(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_read |
                                             std::filesystem::perms::owner_exec);
    // Mode bits do not stop root, so an actual attempt to create a file settles it.
    const bool writable = static_cast<bool>(std::ofstream(folder / "probe"));
    // A probe that did get created has to go, since the test later expects this folder to be
    // empty.
    std::filesystem::remove(folder / "probe");
    // Even root cannot create files in /proc.
    return writable ? "/proc" : folder.string();
}

// Four unusable folders, one log line for each. The entries of the current folder are counted
// before and after, because a file stored under a relative path would add one there.
TEST(Download, AMissingOrUnusableFolderStoresNothingAnywhere) {
    TempDir dir;
    { std::ofstream(dir / "a-file") << "x"; }
    const std::string folders[] = {"", (dir / "missing"), (dir / "a-file"), UnwritableFolder(dir)};
    const auto before = std::filesystem::directory_iterator(std::filesystem::current_path());
    const size_t here = std::distance(before, std::filesystem::directory_iterator());
    for (const std::string& folder : folders) {
        SCOPED_TRACE(folder);
        Lines log;
        HolderPeer holder("1", "4data");
        Download download(Info(holder, "C:\\Music\\Song.mp3"), "alice", folder, log.Sink(),
                          &windows);
        EXPECT_EQ(download.Run(), Download::Result::Failed);
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_EQ(log.lines[0].first, "Cannot Store C:\\Music\\Song.mp3: Download Folder " +
                                          folder + " Is Missing Or Not Writable");
        EXPECT_EQ(log.lines[0].second, LOG_ERROR);
        // The folder is tested before the holder is asked, so no transfer is started that could
        // not be stored.
        EXPECT_FALSE(holder.Replied()) << "the holder was never asked";
    }
    std::filesystem::permissions(dir / "read-only", std::filesystem::perms::owner_all);
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"a-file", "read-only"}));
    EXPECT_TRUE(std::filesystem::is_empty(dir / "read-only"));
    const size_t after =
        std::distance(std::filesystem::directory_iterator(std::filesystem::current_path()), {});
    EXPECT_EQ(after, here) << "nothing landed in the current folder";
}

// Run needs no second thread here: the holder sends 100 bytes and falls silent, and the short
// stall time ends the wait.
TEST(Download, AHolderSilentForTheStallTimeEndsItKeepingThePart) {
    TempDir dir;
    Lines log;
    Download::Options options;
    options.stallTimeout = 200'000;
    HolderPeer holder("1", "1000" + std::string(100, 'p'), HolderPeer::End::WaitForClose);
    Download download(Info(holder, "C:\\Music\\Song.mp3"), "alice", dir.Path().string(), log.Sink(),
                      &windows, std::move(options));
    EXPECT_EQ(download.Run(), Download::Result::Failed);
    EXPECT_TRUE(WaitFor([&] { return holder.Done(); })) << "the connection is closed";
    EXPECT_EQ(Contents(dir / "Song.mp3.part"), std::string(100, 'p'));
    ASSERT_EQ(log.lines.size(), 1u);
    // The stall time of 200'000 is less than a second, yet the line says 1 Seconds.
    EXPECT_EQ(log.lines[0].first, "Download Of C:\\Music\\Song.mp3 Failed: No Data From bob For 1 "
                                  "Seconds; 100 Of 1000 Bytes Kept In " +
                                      (dir / "Song.mp3.part"));
    EXPECT_EQ(log.lines[0].second, LOG_ERROR);
}

TEST(Download, BytesAreInThePartWhileTheHolderPauses) {
    // What has come is on disk while the holder is silent, so a program that
    // is killed then loses none of it.
    TempDir dir;
    Lines log;
    HolderPeer holder("1", "1000" + std::string(100, 'p'), HolderPeer::End::WaitForClose);
    Download download(Info(holder, "Song.mp3"), "alice", dir.Path().string(), log.Sink(), &windows,
                      Download::Options());
    std::thread running([&] { EXPECT_EQ(download.Run(), Download::Result::Failed); });
    EXPECT_TRUE(WaitFor([&] {
        // The .part may not exist at the first look. With an error code file_size then returns a
        // value that is not 100, where the plain call would throw.
        std::error_code error;
        return std::filesystem::file_size(dir / "Song.mp3.part", error) == 100;
    }));
    // Only now may the holder close: the size had to be seen while the connection was open.
    holder.Hangup();
    running.join();
    EXPECT_EQ(Contents(dir / "Song.mp3.part"), std::string(100, 'p'));
}

TEST(Download, AHolderThatNeverAcceptsIsGivenUpOn) {
    // A listener whose queue of connections is full takes no more: further
    // connects wait unanswered, like those to an unreachable address.
    BNetEndpoint listener;
    ASSERT_EQ(listener.Bind(BNetAddress("127.0.0.1", 0)), B_OK);
    ASSERT_EQ(listener.Listen(0), B_OK);
    // Takes the one place in the queue of Listen(0), and must stay connected until Run is over.
    BNetEndpoint filler;
    ASSERT_EQ(filler.Connect("127.0.0.1", listener.LocalAddr().Port()), B_OK);
    TempDir dir;
    Lines log;
    Download::Options options;
    options.connectTimeout = 300'000;
    Download download(DownloadInfo{"bob", testing_support::kLoopbackNumber,
                                   listener.LocalAddr().Port(), "Song.mp3"},
                      "alice", dir.Path().string(), log.Sink(), &windows, std::move(options));
    EXPECT_EQ(download.Run(), Download::Result::Failed);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].first, "Download Of Song.mp3 Failed: bob Did Not Answer In 1 Seconds");
    EXPECT_TRUE(Names(dir).empty());
}

// The notices come in a fixed order, 218 then 219, once each, whether all 4 bytes of "4data"
// arrive or only 4 of the 9 promised by "9data". Without a size no data flows and neither is sent.
TEST(Download, TheServerHearsOfEachDataFlowOnce) {
    const struct {
        const char* name;
        std::string reply;
        std::vector<unsigned short> notices;
    } cases[] = {
        {"complete", "4data", {218, 219}},
        {"cut short", "9data", {218, 219}},
        {"no size", "nonsense", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        Lines log;
        std::vector<unsigned short> notices;
        Download::Options options;
        options.notify = [&](unsigned short type) { notices.push_back(type); };
        HolderPeer holder("1", c.reply);
        Download download(Info(holder, "Song.mp3"), "alice", dir.Path().string(), log.Sink(),
                          &windows, std::move(options));
        (void)download.Run();
        EXPECT_EQ(notices, c.notices);
    }
}

} // namespace
