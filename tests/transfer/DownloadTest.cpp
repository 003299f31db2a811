#include "transfer/Download.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/ClientCore.h"
#include "kits/app/AppDefs.h"
#include "kits/interface/Button.h"
#include "kits/interface/StatusBar.h"
#include "testing/TestSupport.h"
#include "transfer/DesktopTransferWindows.h"
#include "transfer/DownloadView.h"
#include "transfer/DownloadWindow.h"
#include "transfer/HolderPeer.h"

namespace {

// The transfer windows the downloads open.
DesktopTransferWindows windows;

using testing_support::HolderPeer;
using testing_support::TempDir;
using testing_support::WaitFor;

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

struct ExchangeCase {
    const char* name;
    std::string greeting;
    std::string reply;
    const char* stored; // contents of Song.mp3, or nullptr when no file may exist
    bool errorLine;
};

TEST(Download, GetExchangeAndSizeReplies) {
    const std::string data = "\xFF" + std::string(511, 'd');
    const ExchangeCase cases[] = {
        {"greeting 1", "1", "512" + data, "", false},
        {"greeting line feed", "\n", "512" + data, "", false},
        {"holder closes early", "1", "1000" + std::string(300, 'e'), "", false},
        {"no digits", "1", "FILE NOT SHARED", nullptr, true},
        {"fifty digits", "1", std::string(50, '1') + "x", nullptr, true},
        {"size then nothing", "1", "512", nullptr, false},
        {"no greeting", "", "", nullptr, false},
    };
    for (const ExchangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        Lines log;
        std::string expected;
        if (c.stored != nullptr)
            expected = c.reply.substr(c.reply.find_first_not_of("0123456789"));
        {
            HolderPeer holder(c.greeting, c.reply);
            Download download(Info(holder, "C:\\Music\\Rock\\Song.mp3"), "alice",
                              dir.Path().string(), log.Sink(), &windows);
            download.Run();
            ASSERT_TRUE(WaitFor([&] { return holder.Done(); }));
            if (!c.greeting.empty()) {
                EXPECT_EQ(holder.Received(), "GETalice \"C:\\Music\\Rock\\Song.mp3\" 0");
            }
            const BMessenger window = download.ProgressWindow();
            EXPECT_TRUE(WaitFor([&] { return !window.IsValid(); })) << "the window closes";
        }
        if (c.stored != nullptr) {
            EXPECT_EQ(Names(dir), std::vector<std::string>{"Song.mp3"});
            EXPECT_EQ(Contents(dir / "Song.mp3"), expected);
        } else {
            EXPECT_TRUE(Names(dir).empty()) << "no empty file is left";
        }
        ASSERT_EQ(log.lines.size(), c.errorLine ? 1u : 0u);
        if (c.errorLine) {
            EXPECT_NE(log.lines[0].first.find("C:\\Music\\Rock\\Song.mp3"), std::string::npos);
            EXPECT_EQ(log.lines[0].second, LOG_ERROR);
        }
    }
}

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
        if (!window.LockTarget())
            return nullptr;
        BLooper* looper = nullptr;
        window.Target(&looper);
        auto* row = static_cast<DownloadView*>(
            static_cast<DownloadWindow*>(looper)->Container()->ChildAt(0));
        if (row == nullptr || row->StatusBar()->CurrentValue() != 100) {
            looper->Unlock();
            return nullptr;
        }
        return row; // with the window locked
    };
    DownloadView* row = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (row = progressRow()) != nullptr; }));
    BMessenger window = download.ProgressWindow();
    auto* transferWindow = static_cast<DownloadWindow*>(row->Window());
    EXPECT_STREQ(transferWindow->Title(), "Quaver Download");
    EXPECT_STREQ(row->StatusBar()->Label(), "\"C:\\Music\\Song.mp3");
    EXPECT_FLOAT_EQ(row->StatusBar()->MaxValue(), 1000);
    auto* cancel = static_cast<BButton*>(row->FindView("cmdCancel"));
    ASSERT_NE(cancel, nullptr);
    cancel->Invoke();
    transferWindow->Unlock();

    worker.join();
    EXPECT_TRUE(WaitFor([&] { return holder.Done(); })) << "the connection is closed";
    EXPECT_TRUE(WaitFor([&] { return !window.IsValid(); })) << "the window closes";
    EXPECT_EQ(Contents(dir / "Song.mp3"), std::string(100, 'p'));
}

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
    ASSERT_TRUE(WaitFor([&] { return holder.Replied(); }));
    holder.Hangup();
    worker.join();
    EXPECT_EQ(Contents(dir / "Song.mp3"), std::string(100, 'p'));
}

} // namespace
