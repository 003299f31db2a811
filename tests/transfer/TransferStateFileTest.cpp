#include "transfer/TransferStateFile.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include <gtest/gtest.h>

#include "testing/TestSupport.h"
#include "transfer/FreshFile.h"

namespace {

using testing_support::TempDir;

std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

KeptTransfer Entry(const std::string& folder, KeptState state, const std::string& leaf) {
    KeptTransfer entry;
    entry.state = state;
    entry.tries = 3;
    entry.size = 4'000'000;
    entry.digest = "0123456789abcdef0123456789abcdef";
    entry.holder = "bob";
    entry.remoteName = "C:\\Music\\Rock\\Song.mp3";
    entry.localPath = folder + "/" + leaf;
    return entry;
}

bool operator==(const KeptTransfer& a, const KeptTransfer& b) {
    return a.state == b.state && a.tries == b.tries && a.size == b.size && a.digest == b.digest &&
           a.holder == b.holder && a.remoteName == b.remoteName && a.localPath == b.localPath &&
           a.note == b.note;
}

TEST(TransferStateFile, EveryStateAndAwkwardTextComesBackAsWritten) {
    const std::string folder = "/home/u/Downloads";
    std::vector<KeptTransfer> entries = {
        Entry(folder, KeptState::Queued, "Song.mp3.part"),
        Entry(folder, KeptState::Running, "Song (2).mp3.part"),
        Entry(folder, KeptState::Paused, "Song.mp3.part"),
        Entry(folder, KeptState::Retrying, "Song (1).mp3.part"),
        Entry(folder, KeptState::Failed, "Song.mp3.part"),
        Entry(folder, KeptState::Complete, "Song (3).mp3"),
    };
    entries[1].remoteName = "Music/100%\tTabs\nand lines\r.mp3";
    entries[1].localPath = folder + "/100%\tTabs\nand lines\r (2).mp3.part";
    entries[4].note = "The Holder's File Is Shorter Than The .part";
    entries[5].digest = "";
    entries[2].localPath = ""; // not begun: no .part yet
    entries[0].size = UINT32_MAX;
    entries[0].tries = 0;

    const std::string bytes = FormatTransferState(entries);
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 8) << "one line per entry";
    const std::optional<TransferStateRead> read = ParseTransferState(bytes, folder);
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->refused.empty()) << read->refused.front();
    ASSERT_EQ(read->entries.size(), entries.size());
    for (size_t i = 0; i < entries.size(); i++)
        EXPECT_TRUE(read->entries[i] == entries[i]) << i;

    const std::optional<TransferStateRead> empty =
        ParseTransferState(FormatTransferState({}), folder);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->entries.empty());
}

TEST(TransferStateFile, EntriesAPeerCouldNotHaveSentAreRefusedAndTheRestKept) {
    const std::string folder = "/home/u/Downloads";
    struct Case {
        const char* name;
        std::function<void(KeptTransfer&)> change;
    };
    const Case cases[] = {
        {"part outside the folder", [&](auto& e) { e.localPath = "/home/u/.bashrc.part"; }},
        {"part in a folder below", [&](auto& e) { e.localPath = folder + "/x/Song.mp3.part"; }},
        {"parent components", [&](auto& e) { e.localPath = folder + "/../Song.mp3.part"; }},
        {"folder with a longer name", [&](auto& e) { e.localPath = folder + "2/Song.mp3.part"; }},
        {"relative path", [](auto& e) { e.localPath = "Song.mp3.part"; }},
        {"complete without a file",
         [](auto& e) {
             e.state = KeptState::Complete;
             e.localPath = "";
         }},
        {"not a part", [&](auto& e) { e.localPath = folder + "/Song.mp3"; }},
        {"part of another name", [&](auto& e) { e.localPath = folder + "/.profile.part"; }},
        {"numbered wrongly", [&](auto& e) { e.localPath = folder + "/Song (x).mp3.part"; }},
        {"complete as a part",
         [&](auto& e) {
             e.state = KeptState::Complete;
             e.localPath = folder + "/Song.mp3.part";
         }},
        {"size beyond 32 bits", [](auto& e) { e.size = uint64(UINT32_MAX) + 1; }},
        {"empty holder", [](auto& e) { e.holder = ""; }},
        {"holder with a space", [](auto& e) { e.holder = "bob smith"; }},
        {"holder with a quote", [](auto& e) { e.holder = "bob\""; }},
        {"remote name with a quote", [](auto& e) { e.remoteName = "a\"b.mp3"; }},
        {"remote name without a leaf", [](auto& e) { e.remoteName = "Music\\"; }},
        {"remote name of a part", [](auto& e) { e.remoteName = "Music\\Song.mp3.part"; }},
        {"remote name too long", [](auto& e) { e.remoteName = std::string(5000, 'a'); }},
        {"digest with spaces", [](auto& e) { e.digest = "01 23"; }},
        {"zero byte in the path",
         [&](auto& e) { e.localPath = folder + std::string("/\0Song.mp3.part", 15); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<KeptTransfer> entries = {Entry(folder, KeptState::Queued, "Song.mp3.part"),
                                             Entry(folder, KeptState::Queued, "Song.mp3.part"),
                                             Entry(folder, KeptState::Paused, "Song (1).mp3.part")};
        c.change(entries[1]);
        const std::optional<TransferStateRead> read =
            ParseTransferState(FormatTransferState(entries), folder);
        ASSERT_TRUE(read) << "one bad entry does not make the file unreadable";
        ASSERT_EQ(read->entries.size(), 2u);
        EXPECT_TRUE(read->entries[0] == entries[0]);
        EXPECT_TRUE(read->entries[1] == entries[2]);
        ASSERT_EQ(read->refused.size(), 1u);
        EXPECT_NE(read->refused[0].find("Line 3"), std::string::npos) << read->refused[0];
    }
    const std::optional<TransferStateRead> noFolder = ParseTransferState(
        FormatTransferState({Entry(folder, KeptState::Queued, "Song.mp3.part")}), "");
    ASSERT_TRUE(noFolder);
    EXPECT_TRUE(noFolder->entries.empty()) << "without a download folder no path is one";
}

TEST(TransferStateFile, FilesThisVersionDidNotWriteAreUnreadable) {
    const std::string folder = "/d";
    const std::string good =
        FormatTransferState({Entry(folder, KeptState::Queued, "Song.mp3.part"),
                             Entry(folder, KeptState::Running, "Song (1).mp3.part")});
    ASSERT_TRUE(ParseTransferState(good, folder));
    std::string badEscape = good;
    badEscape.insert(badEscape.find("bob"), "%G1");
    const std::string cases[] = {
        "",
        "garbage\n",
        std::string("\x00\x01\x02\xff", 4),
        "quaver-transfers 2\nend 0\n",
        "quaver-transfers 1\n",
        "quaver-transfers 1\nend 0",
        "quaver-transfers 1\nend 1\n",
        "quaver-transfers 1\nend 0\nmore\n",
        good.substr(0, good.size() / 2),
        good.substr(0, good.size() - 1),
        good.substr(0, good.find("end")),
        "quaver-transfers 1\nqueued\t1\t2\tbob\n" + std::string("end 1\n"),
        "quaver-transfers 1\nlost\t0\t1\t\tbob\tSong.mp3\t/d/Song.mp3.part\t\nend 1\n",
        "quaver-transfers 1\nqueued\t-1\t1\t\tbob\tSong.mp3\t/d/Song.mp3.part\t\nend 1\n",
        "quaver-transfers 1\nqueued\t0\t" + std::string(23, '9') +
            "\t\tbob\tSong.mp3\t/d/Song.mp3.part\t\nend 1\n",
        "quaver-transfers 1\nqueued\t0\t1\t\tbob\tSong.mp3\t/d/Song.mp3.part\t\textra\nend 1\n",
        badEscape,
        "quaver-transfers 1\nqueued\t0\t1\t\tbob\tSong.mp3\t/d/Song.mp3.part\t%4\nend 1\n",
    };
    for (const std::string& bytes : cases)
        EXPECT_FALSE(ParseTransferState(bytes, folder)) << bytes;
}

TEST(TransferStateFile, ADamagedFileIsMovedAsideAndTheQueueStartsEmpty) {
    TempDir dir;
    const std::string path = dir / "quaver/transfers";
    std::vector<std::string> lines;
    const auto log = [&](const std::string& line) { lines.push_back(line); };

    EXPECT_TRUE(LoadTransferState(path, "/d", log).empty()) << "no file: an empty queue";
    EXPECT_TRUE(lines.empty()) << "and nothing to say";

    const std::string folder = *DownloadDirectory(dir.Path().string());
    const std::vector<KeptTransfer> entries = {Entry(folder, KeptState::Queued, "Song.mp3.part")};
    ASSERT_TRUE(WriteFileAtomically(path, FormatTransferState(entries)));
    const std::vector<KeptTransfer> loaded = LoadTransferState(path, folder, log);
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_TRUE(loaded[0] == entries[0]);
    EXPECT_TRUE(lines.empty());

    for (const std::string& damage : {std::string("quaver-transfers 1\nqueued\t0"),
                                      std::string("quaver-transfers 7\nend 0\n")}) {
        lines.clear();
        { std::ofstream(path, std::ios::binary) << damage; }
        EXPECT_TRUE(LoadTransferState(path, folder, log).empty());
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("Could Not Be Read"), std::string::npos) << lines[0];
        EXPECT_FALSE(std::filesystem::exists(path)) << "the damaged file is out of the way";
    }
    EXPECT_EQ(Contents(path + ".damaged-1"), "quaver-transfers 1\nqueued\t0");
    EXPECT_EQ(Contents(path + ".damaged-2"), "quaver-transfers 7\nend 0\n");
    EXPECT_NE(lines[0].find(path + ".damaged-2"), std::string::npos) << "the line says where";
}

TEST(TransferStateFile, AtomicWriteReplacesTheFileAndLeavesNothingElse) {
    TempDir dir;
    const std::string path = dir / "state/quaver/transfers";
    ASSERT_TRUE(WriteFileAtomically(path, "first"));
    ASSERT_TRUE(WriteFileAtomically(path, "second"));
    EXPECT_EQ(Contents(path), "second");
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator(dir / "state/quaver"))
        files++;
    EXPECT_EQ(files, 1u) << "no temporary file stays";
    EXPECT_EQ(std::filesystem::status(dir / "state/quaver").permissions() &
                  std::filesystem::perms::others_all,
              std::filesystem::perms::none);

    EXPECT_FALSE(WriteFileAtomically("relative", "x"));
    { std::ofstream(dir / "plain") << "a file"; }
    EXPECT_FALSE(WriteFileAtomically(dir / "plain/transfers", "x"))
        << "a folder that cannot be made";
}

TEST(TransferStateFile, PathFollowsXdgStateHome) {
    TempDir dir;
    const char* saved = std::getenv("XDG_STATE_HOME");
    const std::string keep = saved ? saved : "";
    setenv("XDG_STATE_HOME", dir.Path().c_str(), 1);
    EXPECT_EQ(TransferStatePath(), dir / "quaver/transfers");
    unsetenv("XDG_STATE_HOME");
    EXPECT_EQ(TransferStatePath(),
              std::string(std::getenv("HOME")) + "/.local/state/quaver/transfers");
    if (saved)
        setenv("XDG_STATE_HOME", keep.c_str(), 1);
}

} // namespace
