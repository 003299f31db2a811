#include "people/ConversationStore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testing/TestSupport.h"

namespace {

using Kind = ConversationStore::Kind;
using testing_support::TempDir;

std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(ConversationStore, FileNamesAreSafeAndOnePerUserOrChannel) {
    const struct {
        Kind kind;
        std::string name;
        std::string file;
    } cases[] = {
        {Kind::User, "benny", "user-benny.txt"},
        {Kind::Channel, "benny", "channel-benny.txt"},
        {Kind::User, "../../etc/passwd", "user-%2E%2E%2F%2E%2E%2Fetc%2Fpasswd.txt"},
        {Kind::User, ".hidden", "user-%2Ehidden.txt"},
        {Kind::Channel, "#abba fans", "channel-%23abba%20fans.txt"},
        {Kind::User, "J\xf6rg", "user-J%F6rg.txt"},
        {Kind::User, "Benny", "user-Benny.txt"},
        {Kind::User, "a%41", "user-a%2541.txt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConversationStore::FileNameFor(c.kind, c.name), c.file) << c.name;
    const std::string longName(400, 'x');
    const std::string file = ConversationStore::FileNameFor(Kind::Channel, longName);
    EXPECT_LT(file.size(), 200u);
    EXPECT_NE(file, ConversationStore::FileNameFor(Kind::Channel, longName + "y"));
}

TEST(ConversationStore, LinesAreKeptForThisRunAndInAFileForTheNext) {
    TempDir home;
    const std::string folder = home / "conversations";
    {
        ConversationStore store(folder);
        store.Append(Kind::User, "benny", "[10:00] benny: hi");
        store.Append(Kind::User, "benny", "[10:01] bjorn: hello");
        store.Append(Kind::Channel, "Lobby", "[10:02] frida: anyone?");
        EXPECT_EQ(store.Earlier(Kind::User, "benny"),
                  (std::vector<std::string>{"[10:00] benny: hi", "[10:01] bjorn: hello"}));
        EXPECT_TRUE(store.Earlier(Kind::Channel, "benny").empty());
        EXPECT_TRUE(std::filesystem::exists(folder + "/user-benny.txt"));
        EXPECT_EQ(std::filesystem::status(folder + "/user-benny.txt").permissions() &
                      std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }
    // The next run shows the file: a line that tells when the run began,
    // then its lines; it appends below them.
    ConversationStore next(folder);
    std::vector<std::string> earlier = next.Earlier(Kind::User, "benny");
    ASSERT_EQ(earlier.size(), 3u);
    EXPECT_EQ(earlier[0].rfind("--- ", 0), 0u) << earlier[0];
    EXPECT_EQ(earlier[1], "[10:00] benny: hi");
    EXPECT_EQ(earlier[2], "[10:01] bjorn: hello");
    next.Append(Kind::User, "benny", "[11:00] benny: back");
    earlier.push_back("[11:00] benny: back");
    EXPECT_EQ(next.Earlier(Kind::User, "benny"), earlier);
    const std::string text = FileText(folder + "/user-benny.txt");
    EXPECT_NE(text.find("[10:01] bjorn: hello\n--- "), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - 20), "[11:00] benny: back\n");
}

TEST(ConversationStore, FilesAndMemoryStayWithinTheirLimits) {
    TempDir home;
    const std::string folder = home / "conversations";
    ConversationStore::Limits limits;
    limits.linesPerConversation = 10;
    limits.conversations = 3;
    limits.fileBytes = 1000;
    limits.filesPerRun = 4;
    ConversationStore store(folder, limits);
    for (int i = 0; i < 500; i++)
        store.Append(Kind::User, "flood", "line " + std::to_string(i) + " of a long flood");
    EXPECT_LE(std::filesystem::file_size(folder + "/user-flood.txt"), 1000u);
    const std::string text = FileText(folder + "/user-flood.txt");
    // Whole lines, the newest kept.
    const std::string last = "\nline 499 of a long flood\n";
    EXPECT_EQ(text.substr(text.size() - last.size()), last);
    EXPECT_EQ(text.find("line 0 "), std::string::npos);
    EXPECT_EQ(store.Earlier(Kind::User, "flood").size(), 10u);
    EXPECT_EQ(store.Earlier(Kind::User, "flood").back(), "line 499 of a long flood");

    // The least recently used conversations leave memory; their files stay.
    for (const char* nick : {"a", "b", "c", "d", "e"})
        store.Append(Kind::User, nick, std::string("from ") + nick);
    EXPECT_FALSE(std::filesystem::exists(folder + "/user-e.txt"));
    EXPECT_TRUE(std::filesystem::exists(folder + "/user-c.txt"));
    EXPECT_EQ(store.Earlier(Kind::User, "e"), std::vector<std::string>{"from e"});
    // "a" left memory: what comes back is its file.
    const std::vector<std::string> a = store.Earlier(Kind::User, "a");
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[1], "from a");
}

// Memory keeps no more bytes of a conversation than its file may hold, the
// newest lines, with or without files.
TEST(ConversationStore, MemoryKeepsNoMoreOfAConversationThanItsFileMayHold) {
    for (const bool files : {true, false}) {
        SCOPED_TRACE(files);
        TempDir home;
        ConversationStore::Limits limits;
        limits.fileBytes = 1000;
        ConversationStore store(files ? home / "conversations" : std::string(), limits);
        for (int i = 0; i < 50; i++)
            store.Append(Kind::User, "wordy", std::to_string(i) + std::string(290, 'w'));
        const std::vector<std::string> kept = store.Earlier(Kind::User, "wordy");
        size_t bytes = 0;
        for (const std::string& line : kept)
            bytes += line.size() + 1;
        EXPECT_LE(bytes, 1000u);
        ASSERT_FALSE(kept.empty());
        EXPECT_EQ(kept.back(), "49" + std::string(290, 'w'));
        EXPECT_GE(kept.size(), 3u) << "only as many of the oldest go as it takes";
    }
}

TEST(ConversationStore, WithFilesOffNothingIsWrittenOrRead) {
    TempDir home;
    const std::string folder = home / "conversations";
    {
        ConversationStore store(folder);
        store.Append(Kind::User, "benny", "kept");
    }
    ConversationStore store(folder);
    store.SetKeepFiles(false);
    EXPECT_TRUE(store.Earlier(Kind::User, "benny").empty());
    store.Append(Kind::User, "agnetha", "not kept");
    EXPECT_FALSE(std::filesystem::exists(folder + "/user-agnetha.txt"));
    // This run's lines are still shown again.
    EXPECT_EQ(store.Earlier(Kind::User, "agnetha"), std::vector<std::string>{"not kept"});
}

TEST(ConversationStore, TheDefaultFolderFollowsXdgDataHome) {
    TempDir home;
    const char* saved = std::getenv("XDG_DATA_HOME");
    const std::string before = saved != nullptr ? saved : "";
    setenv("XDG_DATA_HOME", home.Path().c_str(), 1);
    EXPECT_EQ(ConversationStore::DefaultFolder(), home / "quaver/conversations");
    if (saved != nullptr)
        setenv("XDG_DATA_HOME", before.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}

} // namespace
