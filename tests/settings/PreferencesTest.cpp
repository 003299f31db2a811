/*
 * Runs the Preferences store against real files: what the setters keep, what a save puts on disk
 * and what InitPreferences reads back. The fixture points XDG_CONFIG_HOME at a temporary directory
 * before a store is used, so the stores made in one test share one Quaver.prefs, and a second
 * store plays the part of the restarted program. SaveFile also posts a notice, which a recording
 * looper notes on its own thread, so tests wait for the count instead of reading it at once. The
 * last tests cover the server list and how it fits with the older SERVER and INDEX keys.
 */
#include "settings/Preferences.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kits/app/Looper.h"
#include "kits/app/Message.h"
#include "settings/PreferencesFile.h"
#include "settings/SettingsMessages.h"
#include "testing/PostedSettingsCommands.h"
#include "testing/TestSupport.h"

namespace {

using testing_support::TempDir;

using testing_support::WaitFor;

// The command codes a looper has received, kept apart from the looper, which
// deletes itself on its own thread when it quits.
struct Received {
    // Guards codes, which the looper's thread appends to while the test's thread counts.
    std::mutex lock;
    std::vector<uint32> codes;

    // Returns how often the code has arrived since the test began. The count is never reset, so a
    // test that saves twice waits for 1 and then for 2.
    size_t Count(uint32 code) {
        std::lock_guard<std::mutex> guard(lock);
        size_t count = 0;
        for (uint32 c : codes)
            count += c == code ? 1 : 0;
        return count;
    }
};

class RecordingLooper : public BLooper {
public:
    explicit RecordingLooper(std::shared_ptr<Received> received)
        : BLooper("recorder"), received(std::move(received)) {}

    // Runs on the looper's thread and notes the code of whatever message comes in, without passing
    // it on to BLooper.
    void MessageReceived(BMessage* message) override {
        std::lock_guard<std::mutex> guard(received->lock);
        received->codes.push_back(message->what);
    }

private:
    std::shared_ptr<Received> received;
};

// A file that cannot be opened reads as an empty string, so a missing file shows up as a failed
// comparison and not as an error here. Binary mode keeps the bytes as they are.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces what the file held before. The stream is closed on return, so a store may read the file
// straight after the call.
void WriteAll(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// A settings directory of its own for every test, and a looper that records
// what the store posts.
class PreferencesStore : public testing::Test {
protected:
    // The old value is copied into a string before the variable is changed, because the pointer
    // from getenv may no longer be valid after setenv.
    void SetUp() override {
        const char* old = std::getenv("XDG_CONFIG_HOME");
        hadConfigHome = old != nullptr;
        oldConfigHome = hadConfigHome ? old : "";
        PointSettingsAt(dir.Path().string());
        received = std::make_shared<Received>();
        // Held by a plain pointer because the looper deletes itself when it quits; a smart pointer
        // here would delete it a second time.
        looper = new RecordingLooper(received);
        looper->Run();
        saved.target = BMessenger(looper);
    }

    void TearDown() override {
        // A looper must be locked by the caller before Quit. Afterwards the object is gone, so the
        // pointer must not be used again.
        looper->Lock();
        looper->Quit();
        if (hadConfigHome)
            setenv("XDG_CONFIG_HOME", oldConfigHome.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }

    static void PointSettingsAt(const std::string& directory) {
        setenv("XDG_CONFIG_HOME", directory.c_str(), 1);
    }

    std::string PrefsPath() const { return dir / "Quaver.prefs"; }

    TempDir dir;
    std::shared_ptr<Received> received;
    RecordingLooper* looper = nullptr;
    // Posts MSG_REGISTER to the looper at each save.
    testing_support::PostedSettingsCommands saved;
    // Tells a variable that was not set from one that was set to an empty text, so that TearDown
    // can unset the first and restore the second.
    bool hadConfigHome = false;
    std::string oldConfigHome;
};

// InitPreferences returns false when there is no file, yet the store stays usable: the getters
// listed here give empty strings, and the server falls back to localhost with port 8875.
TEST_F(PreferencesStore, WithoutAFileEveryTextIsEmpty) {
    Preferences prefs(&saved);
    EXPECT_FALSE(prefs.InitPreferences());
    for (const char* text :
         {prefs.GetUser(), prefs.GetPassword(), prefs.GetPort(), prefs.GetConnection(),
          prefs.GetEmail(), prefs.GetDownloadPath(), prefs.GetIndex()})
        EXPECT_STREQ(text, "");
    // The share directory is the exception among the texts: when there is none its getter returns
    // null, so callers must check before using it as a string.
    EXPECT_EQ(prefs.GetShareDir(), nullptr);
    EXPECT_STREQ(prefs.GetConnectionText(), "unknown");
    EXPECT_STREQ(prefs.GetServer(), "localhost");
    char host[100];
    unsigned short port = 0;
    prefs.GetServerHostPort(host, sizeof(host), &port);
    EXPECT_STREQ(host, "localhost");
    EXPECT_EQ(port, 8875);
}

TEST_F(PreferencesStore, SaveWritesTheFileOwnerOnlyAndReadsBack) {
    const std::string share = dir / "share";
    std::filesystem::create_directory(share);
    Preferences prefs(&saved);
    (void)prefs.InitPreferences();
    prefs.SetUser("bob");
    // The password carries the text PORT=1 to show that the real PORT line is still the one read
    // back.
    prefs.SetPassword("s3cret PORT=1");
    prefs.SetPort("6699");
    prefs.SetConnection("10");
    prefs.SetEmail("bob@example.org");
    prefs.SetShareDir(share.c_str());
    prefs.SetDownloadPath("/tmp/in");
    prefs.SetServer("127.0.0.1:9000");
    prefs.SetIndex("127.0.0.1:8888");
    prefs.SaveFile();

    EXPECT_EQ(ReadAll(PrefsPath()), "USER=bob\nPASSWORD=s3cret PORT=1\nPORT=6699\nCONNECTION=10\n"
                                    "EMAIL=bob@example.org\nSHAREDIR=" +
                                        share +
                                        "\nDLPATH=/tmp/in\nSERVER=127.0.0.1:9000\n"
                                        "INDEX=127.0.0.1:8888\n.");
    struct stat st {};
    // The mask drops the file type bits. What remains must be read and write for the owner and
    // nothing for anyone else, since the file holds the password as plain text.
    ASSERT_EQ(stat(PrefsPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(std::filesystem::exists(dir / "Quaver.prefs.tmp"));
    // The notice is handled on the looper's thread and may arrive after SaveFile has returned,
    // hence the wait.
    EXPECT_TRUE(WaitFor([&] { return received->Count(MSG_REGISTER) == 1; }));

    // A store can be made without a command object. This one only reads, but later tests also save
    // with a store made this way.
    Preferences back(nullptr);
    ASSERT_TRUE(back.InitPreferences());
    EXPECT_STREQ(back.GetUser(), "bob");
    EXPECT_STREQ(back.GetPassword(), "s3cret PORT=1");
    EXPECT_STREQ(back.GetPort(), "6699");
    EXPECT_STREQ(back.GetConnection(), "10");
    EXPECT_STREQ(back.GetConnectionText(), "T3 or greater");
    EXPECT_STREQ(back.GetEmail(), "bob@example.org");
    ASSERT_NE(back.GetShareDir(), nullptr);
    EXPECT_EQ(std::string(back.GetShareDir()), share);
    EXPECT_STREQ(back.GetDownloadPath(), "/tmp/in");
    EXPECT_STREQ(back.GetServer(), "127.0.0.1:9000");
    EXPECT_STREQ(back.GetIndex(), "127.0.0.1:8888");
    char host[100];
    unsigned short port = 0;
    back.GetServerHostPort(host, sizeof(host), &port);
    EXPECT_STREQ(host, "127.0.0.1");
    EXPECT_EQ(port, 9000);
}

TEST_F(PreferencesStore, AnEmptyStoreSavesTheSixtyByteFile) {
    Preferences prefs(&saved);
    (void)prefs.InitPreferences();
    prefs.SaveFile();
    const std::string text = ReadAll(PrefsPath());
    EXPECT_EQ(text.size(), 60u);
    EXPECT_EQ(text.substr(text.size() - 2), "\n.");

    Preferences back(nullptr);
    // The result says that the file was read, not that it held any values: here every key is empty
    // and the answer is still true.
    ASSERT_TRUE(back.InitPreferences());
    EXPECT_STREQ(back.GetUser(), "");
    EXPECT_STREQ(back.GetServer(), "localhost");
    EXPECT_EQ(back.GetShareDir(), nullptr);
}

TEST_F(PreferencesStore, SavingIntoAMissingDirectoryCreatesItForTheOwner) {
    const std::string missing = dir / "missing";
    PointSettingsAt(missing);
    Preferences prefs(&saved);
    // No InitPreferences call comes first: setting and saving work on a store that has never read
    // a file.
    prefs.SetUser("bob");
    prefs.SaveFile();
    ASSERT_TRUE(std::filesystem::is_directory(missing));
    // Owner access must be complete and access for group and others absent, which is mode 0700.
    EXPECT_EQ(std::filesystem::status(missing).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    EXPECT_TRUE(WaitFor([&] { return received->Count(MSG_REGISTER) == 1; }));
    Preferences back(nullptr);
    ASSERT_TRUE(back.InitPreferences());
    EXPECT_STREQ(back.GetUser(), "bob");
}

TEST_F(PreferencesStore, ASettingsDirectoryThatCannotBeMadeSavesNothingAndStillNotifies) {
    // A plain file stands where the settings directory would go.
    const std::string blocked = dir / "blocked";
    WriteAll(blocked, "not a directory");
    PointSettingsAt(blocked + "/quaver");
    Preferences prefs(&saved);
    prefs.SetUser("bob");
    // The path leads through a plain file, so creating the directory fails and SaveFile returns
    // that error. The notice below is still expected, so receiving it does not prove that a save
    // succeeded.
    EXPECT_EQ(prefs.SaveFile(), B_NOT_A_DIRECTORY);
    EXPECT_FALSE(std::filesystem::exists(blocked + "/quaver"));
    EXPECT_TRUE(WaitFor([&] { return received->Count(MSG_REGISTER) == 1; }));
    // A failed read also clears what was set before: the user was "bob" and is now empty. Code
    // that reads again after a failed save loses the unsaved values.
    EXPECT_FALSE(prefs.InitPreferences());
    EXPECT_STREQ(prefs.GetUser(), "");
}

TEST_F(PreferencesStore, AFailedSaveLeavesTheOldFileIntact) {
    const std::string old = "USER=alice\nPASSWORD=pw\nPORT=0\nCONNECTION=3\nEMAIL=\nSHAREDIR=\n"
                            "DLPATH=\n.";
    WriteAll(PrefsPath(), old);
    // Something that cannot be replaced by a file stands where the temporary
    // file would go.
    std::filesystem::create_directories(dir / "Quaver.prefs.tmp/busy");

    Preferences prefs(&saved);
    ASSERT_TRUE(prefs.InitPreferences());
    prefs.SetUser("bob");
    EXPECT_EQ(prefs.SaveFile(), B_IS_A_DIRECTORY);
    // The new text goes to the temporary file first, so a failure there must leave every byte of
    // the old settings in place.
    EXPECT_EQ(ReadAll(PrefsPath()), old);
    EXPECT_TRUE(WaitFor([&] { return received->Count(MSG_REGISTER) == 1; }));

    // Once the way is clear, the same store saves normally.
    std::filesystem::remove_all(dir / "Quaver.prefs.tmp");
    // The failed save did not discard the new user name, so a second call writes it without
    // setting it again.
    EXPECT_EQ(prefs.SaveFile(), B_OK);
    EXPECT_EQ(ReadAll(PrefsPath()).rfind("USER=bob\nPASSWORD=pw\n", 0), 0u);
    EXPECT_TRUE(WaitFor([&] { return received->Count(MSG_REGISTER) == 2; }));
}

TEST_F(PreferencesStore, ALeftOverTemporaryFileIsReplacedAndTheResultIsOwnerOnly) {
    // The leftover is longer than the new text and readable by others. Neither its extra bytes nor
    // its mode may carry over into the settings file.
    WriteAll(dir / "Quaver.prefs.tmp", std::string(500, 'x'));
    std::filesystem::permissions(dir / "Quaver.prefs.tmp", std::filesystem::perms(0644));
    Preferences prefs(&saved);
    prefs.SetUser("bob");
    prefs.SaveFile();
    // The 60 bytes of an empty file plus the three letters of "bob".
    EXPECT_EQ(ReadAll(PrefsPath()).size(), 63u);
    struct stat st {};
    ASSERT_EQ(stat(PrefsPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(std::filesystem::exists(dir / "Quaver.prefs.tmp"));
}

// Several rules meet in one file. The carriage return stays part of the user name, the first of
// the two PORT lines wins, and PORT inside the password is not taken for a key. The dot does not
// end the reading either: the EMAIL line after it still counts.
TEST_F(PreferencesStore, ReadingFollowsTheFileRules) {
    WriteAll(PrefsPath(), "# written by hand\r\nDLPATH=/in\nPASSWORD=PORT=7\nUSER=bob\r\n"
                          "PORT=6699\nPORT=1\nCONNECTION=\nSHAREDIR=\nunknown=1\n.\nEMAIL=late");
    Preferences prefs(nullptr);
    ASSERT_TRUE(prefs.InitPreferences());
    EXPECT_STREQ(prefs.GetUser(), "bob\r");
    EXPECT_STREQ(prefs.GetPassword(), "PORT=7");
    EXPECT_STREQ(prefs.GetPort(), "6699");
    EXPECT_STREQ(prefs.GetConnection(), "");
    EXPECT_STREQ(prefs.GetEmail(), "late");
    EXPECT_EQ(prefs.GetShareDir(), nullptr);
    EXPECT_STREQ(prefs.GetDownloadPath(), "/in");
    EXPECT_STREQ(prefs.GetServer(), "localhost");
}

// Something that is not a regular file in the settings file's place is not
// waited on: the start goes on as without a file, with a line saying why.
TEST_F(PreferencesStore, OnlyARegularSettingsFileIsReadAndAnythingElseIsSaidSo) {
    const struct Case {
        const char* name;
        // The lambdas return nothing, as the ASSERT macros require. A failed ASSERT leaves just
        // the lambda, not the test around it.
        void (*make)(const std::string& path);
        bool read;
        const char* problem; // the end of the line; null: no line
    } cases[] = {
        {"none", [](const std::string&) {}, false, nullptr},
        {"regular", [](const std::string& path) { WriteAll(path, "USER=bob\n"); }, true, nullptr},
        {"FIFO", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }, false,
         ": It Is Not A Regular File"},
        {"directory", [](const std::string& path) { ASSERT_EQ(mkdir(path.c_str(), 0700), 0); },
         false, ": Is a directory"},
    };
    for (const Case& c : cases) {
        // The previous round may have left a file, a FIFO or a directory under this name, and
        // remove_all clears each of them.
        std::filesystem::remove_all(PrefsPath());
        c.make(PrefsPath());
        Preferences prefs(nullptr);
        // An ordinary blocking open of a FIFO for reading waits until someone opens it for
        // writing. Nobody does here, so a store that opened it that way would hang at this call.
        EXPECT_EQ(prefs.InitPreferences(), c.read) << c.name;
        const std::string problem = prefs.ReadProblem();
        // A missing file is the normal first start: InitPreferences returns false, but there is no
        // problem to report.
        if (c.problem == nullptr) {
            EXPECT_EQ(problem, "") << c.name;
            continue;
        }
        EXPECT_EQ(problem, "Could Not Read The Settings File " + PrefsPath() + c.problem) << c.name;
        EXPECT_STREQ(prefs.GetUser(), "") << c.name;
    }
}

// Names and paths have different capacities. The 150 letters of the user name are cut to 99, the
// share path of 151 characters stays whole, and the download path of 2001 characters is cut to
// 1023. The setters below must cut as the reader does.
TEST_F(PreferencesStore, LongTextsAreCutToTheirCapacity) {
    const std::string longText(150, 'u');
    const std::string longPath = "/" + std::string(2000, 'p');
    const std::string longShare = "/" + std::string(150, 's');
    WriteAll(PrefsPath(), "USER=" + longText + "\nSHAREDIR=" + longShare + "\nDLPATH=" + longPath);
    Preferences prefs(nullptr);
    ASSERT_TRUE(prefs.InitPreferences());
    EXPECT_EQ(std::string(prefs.GetUser()), longText.substr(0, 99));
    ASSERT_NE(prefs.GetShareDir(), nullptr);
    EXPECT_EQ(std::string(prefs.GetShareDir()), longShare) << "a path keeps its path capacity";
    EXPECT_EQ(std::string(prefs.GetDownloadPath()), longPath.substr(0, 1023));

    prefs.SetEmail(longText.c_str());
    prefs.SetDownloadPath(longPath.c_str());
    prefs.SetServer(longText.c_str());
    EXPECT_EQ(std::string(prefs.GetEmail()).size(), 99u);
    EXPECT_EQ(std::string(prefs.GetDownloadPath()).size(), 1023u);
    EXPECT_EQ(std::string(prefs.GetServer()).size(), 99u);
    char host[16];
    unsigned short port = 0;
    // The caller's buffer is a limit of its own: 16 bytes hold 15 characters of the 99 kept, plus
    // the terminating zero.
    prefs.GetServerHostPort(host, sizeof(host), &port);
    EXPECT_EQ(std::string(host), longText.substr(0, 15));
}

// Each text keeps one capacity whether it is set, saved or read back: what
// a setter kept survives a save and a restart unchanged, and what is too
// long is cut alike both ways.
TEST_F(PreferencesStore, EveryTextKeepsOneCapacityThroughSaveAndRestart) {
    struct Case {
        const char* name;
        void (Preferences::*set)(const char*);
        const char* (Preferences::*get)() const;
        size_t capacity;
    };
    const Case cases[] = {
        {"user", &Preferences::SetUser, &Preferences::GetUser, Preferences::kTextCapacity},
        {"password", &Preferences::SetPassword, &Preferences::GetPassword,
         Preferences::kTextCapacity},
        {"email", &Preferences::SetEmail, &Preferences::GetEmail, Preferences::kTextCapacity},
        {"index", &Preferences::SetIndex, &Preferences::GetIndex, Preferences::kTextCapacity},
        {"share dir", &Preferences::SetShareDir, &Preferences::GetShareDir,
         Preferences::kPathCapacity},
        {"download path", &Preferences::SetDownloadPath, &Preferences::GetDownloadPath,
         Preferences::kPathCapacity},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One length well within the capacity, the longest that is kept whole, and one far beyond
        // it. An error of one in either the setter or the reader would show at the middle length.
        for (const size_t length : {c.capacity - 24, c.capacity - 1, c.capacity + 500}) {
            std::string text = "/" + std::string(length - 1, 'd');
            if (length > 40)
                text.replace(20, 1, "/"); // a path of two components
            // Hides the fixture's member of the same name. This store has no command object, so
            // its saves post nothing to the looper.
            Preferences saved(nullptr);
            (void)saved.InitPreferences();
            (saved.*c.set)(text.c_str());
            const std::string kept = (saved.*c.get)();
            EXPECT_EQ(kept, text.substr(0, c.capacity - 1)) << length;
            saved.SaveFile();
            Preferences restarted(nullptr);
            ASSERT_TRUE(restarted.InitPreferences());
            // The share directory's getter may return null, and building a std::string from null
            // is undefined, so the check has to come first.
            ASSERT_NE((restarted.*c.get)(), nullptr);
            EXPECT_EQ(std::string((restarted.*c.get)()), kept) << length;
        }
    }
}

// An empty text means something different to each setter: the connection ignores it and keeps "7",
// the share directory is cleared to null, and the server goes back to localhost.
TEST_F(PreferencesStore, SettersKeepTheirRules) {
    Preferences prefs(nullptr);
    (void)prefs.InitPreferences();
    prefs.SetConnection("7");
    prefs.SetConnection("");
    EXPECT_STREQ(prefs.GetConnection(), "7");
    EXPECT_STREQ(prefs.GetConnectionText(), "Cable");

    prefs.SetShareDir("/music");
    ASSERT_NE(prefs.GetShareDir(), nullptr);
    EXPECT_STREQ(prefs.GetShareDir(), "/music");
    prefs.SetShareDir("");
    EXPECT_EQ(prefs.GetShareDir(), nullptr);

    prefs.SetServer("dir.example.org");
    char host[100];
    unsigned short port = 0;
    prefs.GetServerHostPort(host, sizeof(host), &port);
    EXPECT_STREQ(host, "dir.example.org");
    EXPECT_EQ(port, 8875);
    // A port that is not a number gives 0, while leaving out the colon altogether gives the
    // default 8875.
    prefs.SetServer("dir.example.org:http");
    prefs.GetServerHostPort(host, sizeof(host), &port);
    EXPECT_EQ(port, 0);
    prefs.SetServer("");
    EXPECT_STREQ(prefs.GetServer(), "localhost");
}

TEST_F(PreferencesStore, TheHotlistSurvivesASaveAndIsWrittenOnlyWithNames) {
    using Names = std::vector<std::string>;
    Preferences prefs(&saved);
    (void)prefs.InitPreferences();
    EXPECT_EQ(prefs.GetHotlist(), Names{});
    // The setter filters as the parser does: the empty name, the one with a space, the one with a
    // comma and the repeat all go, which leaves two names.
    prefs.SetHotlist({"bob", "", "al ice", "a,b", "carol", "bob"});
    EXPECT_EQ(prefs.GetHotlist(), (Names{"bob", "carol"}));
    prefs.SaveFile();
    const std::string text = ReadAll(PrefsPath());
    EXPECT_NE(text.find("\nHOTLIST=bob,carol\n.", 0), std::string::npos) << text;

    Preferences back(nullptr);
    ASSERT_TRUE(back.InitPreferences());
    EXPECT_EQ(back.GetHotlist(), (Names{"bob", "carol"}));

    // An empty list must remove the line written earlier, not leave a HOTLIST key with nothing
    // after it.
    back.SetHotlist({});
    back.SaveFile();
    EXPECT_EQ(ReadAll(PrefsPath()).find("HOTLIST"), std::string::npos);
}

TEST_F(PreferencesStore, AHotlistTooLongForItsFieldLosesWholeNamesFromTheEnd) {
    // The thousand names take 6890 characters and the commas between them 999, so the value is
    // 7889 characters long and must be shortened.
    std::vector<std::string> names;
    std::string line = "HOTLIST=";
    for (int i = 0; i < 1000; ++i) {
        names.push_back("user" + std::to_string(i));
        line += (i > 0 ? "," : "") + names.back();
    }
    WriteAll(PrefsPath(), line);
    Preferences prefs(nullptr);
    ASSERT_TRUE(prefs.InitPreferences());
    const std::vector<std::string> kept = prefs.GetHotlist();
    ASSERT_FALSE(kept.empty());
    ASSERT_LT(kept.size(), names.size());
    // What is kept must be an unbroken run from the start. A name cut in the middle, such as
    // "user12" left over from "user123", would point to a different user.
    EXPECT_EQ(kept, std::vector<std::string>(names.begin(), names.begin() + long(kept.size())));
    EXPECT_LT(FormatHotlist(kept).size(), Preferences::kHotlistCapacity);
}

// A pointer from a getter goes on showing the text it was given for, even after a setter or
// another read replaces the value. An implementation that overwrote or freed the old text at once
// would break callers that still hold the pointer.
TEST_F(PreferencesStore, AnEarlierPointerKeepsItsWholeText) {
    WriteAll(PrefsPath(), "USER=bob\nDLPATH=/in");
    Preferences prefs(nullptr);
    ASSERT_TRUE(prefs.InitPreferences());
    const char* user = prefs.GetUser();
    const char* path = prefs.GetDownloadPath();
    prefs.SetUser("a much longer user name than before");
    WriteAll(PrefsPath(), "USER=carol\nDLPATH=/elsewhere");
    ASSERT_TRUE(prefs.InitPreferences());
    EXPECT_STREQ(user, "bob");
    EXPECT_STREQ(path, "/in");
    EXPECT_STREQ(prefs.GetUser(), "carol");
}

TEST_F(PreferencesStore, ReadersOnOtherThreadsSeeOnlyWholeTexts) {
    // The longest text that is kept alternates with a very short one, so a reader catching a
    // half-finished change would see a mixture or a wrong length.
    const std::string first(99, 'a');
    const std::string second = "b";
    Preferences prefs(nullptr);
    prefs.SetUser(first.c_str());
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i) {
        // The threads use the test's local variables by reference, so they must be joined before
        // the test returns.
        readers.emplace_back([&] {
            while (!stop) {
                const std::string seen = prefs.GetUser();
                if (seen != first && seen != second)
                    ++torn;
            }
        });
    }
    for (int i = 0; i < 2000; ++i)
        prefs.SetUser(i % 2 == 0 ? second.c_str() : first.c_str());
    // Ends the reading loops. The count is checked after the joins, when no reader can still add
    // to it.
    stop = true;
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(torn.load(), 0);
}

} // namespace

namespace {

// A file of today's keys alone keeps working as it did: the server Connect
// uses is SERVER's or INDEX's, no list, and a save writes the same bytes.
TEST_F(PreferencesStore, AFileWithoutTheServerListWorksAsBefore) {
    const std::string old = "USER=bob\nPASSWORD=pw\nPORT=6699\nCONNECTION=4\nEMAIL=\nSHAREDIR=\n"
                            "DLPATH=/in\nSERVER=dir.example:9000\nINDEX=127.0.0.1:8888\n.";
    WriteAll(PrefsPath(), old);
    Preferences prefs(nullptr);
    ASSERT_TRUE(prefs.InitPreferences());
    EXPECT_TRUE(prefs.GetServerList().empty());
    EXPECT_EQ(prefs.GetChosenServer(), -1);
    EXPECT_STREQ(prefs.GetServer(), "dir.example:9000");
    EXPECT_STREQ(prefs.GetIndex(), "127.0.0.1:8888");
    // There is no entry 0 in an empty list, so the call is refused. It must not disturb the server
    // in use either, as the byte comparison below shows.
    EXPECT_FALSE(prefs.UseServer(0));
    ASSERT_EQ(prefs.WriteFile(), B_OK);
    EXPECT_EQ(ReadAll(PrefsPath()), old);
}

// The list lives in SERVER1, SERVER2... and CONNECTTO; the chosen entry is
// what Connect uses, and SERVER and INDEX say so too for a reader that
// knows nothing of the list.
TEST_F(PreferencesStore, TheServerListIsKeptInItsOwnKeysAndTheChosenOneIsConnectedTo) {
    Preferences prefs(nullptr);
    prefs.InitPreferences();
    prefs.SetUser("bob");
    // The last argument is the position of the chosen entry, and -1 chooses none.
    prefs.SetServerList({{"Home", ServerKind::Directory, "dir.example"},
                         {"Test net", ServerKind::Index, "127.0.0.1:8888"},
                         {"Work", ServerKind::Directory, "napster.work:7777"}},
                        -1);
    // Positions count from 0 in the program but from 1 in the file, so using entry 1 writes
    // CONNECTTO=2. Choosing an index entry leaves no SERVER line and GetServer falls back to
    // localhost; choosing a directory entry empties the index. The second step also shows that the
    // INDEX line from the first does not linger.
    const struct {
        int use;
        const char* server;
        const char* index;
        const char* tail;
    } steps[] = {
        {1, "localhost", "127.0.0.1:8888",
         "\nINDEX=127.0.0.1:8888\nSERVER1=directory dir.example Home\n"
         "SERVER2=index 127.0.0.1:8888 Test net\nSERVER3=directory napster.work:7777 Work\n"
         "CONNECTTO=2\n."},
        {2, "napster.work:7777", "",
         "\nSERVER=napster.work:7777\nSERVER1=directory dir.example Home\n"
         "SERVER2=index 127.0.0.1:8888 Test net\nSERVER3=directory napster.work:7777 Work\n"
         "CONNECTTO=3\n."},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.use);
        ASSERT_TRUE(prefs.UseServer(step.use));
        EXPECT_STREQ(prefs.GetServer(), step.server);
        EXPECT_STREQ(prefs.GetIndex(), step.index);
        ASSERT_EQ(prefs.WriteFile(), B_OK);
        const std::string file = ReadAll(PrefsPath());
        // The key searched for is 8 characters long with its newline. The download path is empty,
        // so what follows starts with the newline ending that line, and comparing the whole rest
        // of the file catches any extra line.
        EXPECT_EQ(file.substr(file.find("\nDLPATH=") + 8), step.tail);

        // A fresh store must reach the same list and choice from the file alone.
        Preferences again(nullptr);
        ASSERT_TRUE(again.InitPreferences());
        EXPECT_EQ(again.GetServerList(), prefs.GetServerList());
        EXPECT_EQ(again.GetChosenServer(), step.use);
        EXPECT_STREQ(again.GetServer(), step.server);
        EXPECT_STREQ(again.GetIndex(), step.index);
    }
}

// A file edited by hand: entries that cannot be read are skipped, the list
// keeps its order across gaps in the numbers, and CONNECTTO decides over
// SERVER and INDEX; a CONNECTTO past the list chooses nothing.
TEST_F(PreferencesStore, HandEditedServerLinesAreReadWhereTheyMakeSense) {
    // CONNECTTO counts the entries that were kept, not the numbers in the keys. In the first case
    // SERVER2 has an unknown kind, SERVER3 has no address and SERVER4 is absent, so 2 means the
    // entry from SERVER5, at position 1. In the last case the second "Same" is dropped as a
    // repeat, which leaves one entry, and 2 then points past the list and chooses nothing.
    const struct {
        const char* name;
        std::string lines;
        std::vector<ServerEntry> list;
        int chosen;
        const char* server;
        const char* index;
    } cases[] = {
        {"gaps and bad lines",
         "SERVER=old:1\nSERVER1=index 10.0.0.1:8888 First\nSERVER2=ftp x y\nSERVER3=index  Empty\n"
         "SERVER5=directory d.example Fifth one\nCONNECTTO=2\n",
         {{"First", ServerKind::Index, "10.0.0.1:8888"},
          {"Fifth one", ServerKind::Directory, "d.example"}},
         1,
         "d.example",
         ""},
        {"CONNECTTO past the list",
         "SERVER=old:1\nSERVER1=index 10.0.0.1:8888 First\nCONNECTTO=2\n",
         {{"First", ServerKind::Index, "10.0.0.1:8888"}},
         -1,
         "old:1",
         ""},
        {"CONNECTTO not a number",
         "INDEX=i:2\nSERVER1=index 10.0.0.1:8888 First\nCONNECTTO=one\n",
         {{"First", ServerKind::Index, "10.0.0.1:8888"}},
         -1,
         "localhost",
         "i:2"},
        {"a repeated name",
         "SERVER1=index a:1 Same\nSERVER2=index b:2 Same\nCONNECTTO=2\n",
         {{"Same", ServerKind::Index, "a:1"}},
         -1,
         "localhost",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each set of lines ends with a newline, so the dot lands on a line of its own.
        WriteAll(PrefsPath(), "USER=bob\n" + c.lines + ".");
        Preferences prefs(nullptr);
        ASSERT_TRUE(prefs.InitPreferences());
        EXPECT_EQ(prefs.GetServerList(), c.list);
        EXPECT_EQ(prefs.GetChosenServer(), c.chosen);
        // Without a valid choice the values come from the SERVER and INDEX lines, and where those
        // are missing too, from the defaults: localhost and an empty index.
        EXPECT_STREQ(prefs.GetServer(), c.server);
        EXPECT_STREQ(prefs.GetIndex(), c.index);
    }
}

} // namespace
