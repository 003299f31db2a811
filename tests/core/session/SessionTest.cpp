// The client core with no window at all: its seams are recorders.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "core/ClientCore.h"
#include "core/RegistrationPrompt.h"
#include "core/SearchCount.h"
#include "kits/kernel/OS.h"
#include "search/SearchResultsSink.h"
#include "server/LogSink.h"
#include "server/MessageTypes.h"
#include "server/Napster.h"
#include "settings/Preferences.h"
#include "sharing/ShareCache.h"
#include "testing/BlockingResolver.h"
#include "testing/LogRecorder.h"
#include "testing/ScriptedCoreTest.h"
#include "testing/ScriptedServer.h"
#include "testing/StalledPort.h"
#include "testing/TestSupport.h"

namespace {

using testing_support::Frame;
using testing_support::ScriptedServer;
using testing_support::TempDir;
using testing_support::WaitFor;

// Every seam of the core, recording what reaches it. Any thread.
class Recorder : public testing_support::LogRecorder,
                 public SearchResultsSink,
                 public RegistrationPrompt {
public:
    // Guarded by the lock inherited from the log recorder, which thus covers lines, results and
    // prompts alike. The text is copied into a string, so the caller's buffer need not last.
    void AddResult(const char* line) override {
        std::lock_guard<std::mutex> hold(lock);
        results.push_back(line);
    }
    // An atomic counter, so tests can poll it without taking the lock.
    void UnlockFind() override { ++unlocks; }
    void AskForRegistration(const char* reason) override {
        std::lock_guard<std::mutex> hold(lock);
        prompts.push_back(reason);
    }

    bool HasLine(const std::string& text, unsigned short kind) { return Has(text, kind); }
    size_t CountResults() {
        std::lock_guard<std::mutex> hold(lock);
        return results.size();
    }
    // Takes the lock itself, as CountResults does, so neither may be called by a thread that
    // already holds it: a std::mutex cannot be locked twice.
    size_t CountPrompts() {
        std::lock_guard<std::mutex> hold(lock);
        return prompts.size();
    }

    // Public for tests that look at single entries. While the core's threads run, hold the lock to
    // read results or prompts directly.
    std::vector<std::string> results;
    std::vector<std::string> prompts;
    std::atomic<int> unlocks{0};
};

class ClientCoreTest : public testing_support::ScriptedCoreTest {
protected:
    // The preferences and the song come first, then the core that uses them. All three seams point
    // at the same recorder.
    void SetUp() override {
        SetUpPrefs();
        std::ofstream(share.Path() / "Tune.mp3", std::ios::binary) << std::string(4000, 'x');
        ClientCore::Seams seams;
        seams.log = &recorder;
        seams.results = &recorder;
        seams.registration = &recorder;
        core = MakeCore(seams);
    }

    // Connects and reads the login the core sends.
    std::optional<Frame> ConnectAndReadLogin() {
        // Connect works in the background, so the test's thread is free to accept the connection.
        // Nothing is returned when no connection comes or no frame can be read; otherwise it is
        // the first frame sent, which the caller checks.
        core->GetSession().Connect();
        if (!server.Accept())
            return std::nullopt;
        return server.Read();
    }

    // Must stay above the core: members are destroyed in reverse, and the core's threads may use
    // the recorder until the core is gone.
    Recorder recorder;
    std::unique_ptr<ClientCore> core;
};

TEST_F(ClientCoreTest, LogsInAndReportsTheLoginThroughItsSeams) {
    const std::optional<Frame> login = ConnectAndReadLogin();
    ASSERT_TRUE(login);
    EXPECT_EQ(login->type, MT_LOGIN);
    EXPECT_EQ(login->payload, "corey secret 0 \"Quaver 0.4\" 4");
    EXPECT_TRUE(recorder.HasLine("Connecting...", LOG_PLAIN));
    EXPECT_TRUE(recorder.HasLine("Connected...", LOG_STATUS));
    EXPECT_TRUE(recorder.HasLine("Logging in...", LOG_STATUS));

    server.Send(MT_LOGIN_ACK, "corey@example.org");
    ASSERT_TRUE(WaitFor([&] { return recorder.HasLine("Login completed", LOG_STATUS); }));
    // Polled apart from the log line, because the line and the unlocking are two calls that may
    // reach the recorder at different moments.
    EXPECT_TRUE(WaitFor([&] { return recorder.unlocks.load() == 1; }))
        << "a completed login lets Find be used";

    core->GetSession().QueueServerMessage("FILENAME CONTAINS \"a\" MAX_RESULTS 10", MT_SEARCH);
    server.Send(MT_SEARCH_RESULT, "\"C:\\Music\\A.mp3\" 0123 1000 128 44100 60 bob 16777343 3");
    server.Send(MT_SEARCH_RESULT, "\"C:\\Music\\B.mp3\" 0123 1000 128 44100 60 bob 16777343 3");
    server.Send(MT_SEARCH_END);
    // The end of the search follows both results on the same connection, so after the second
    // unlock the count can be read without waiting.
    EXPECT_TRUE(WaitFor([&] { return recorder.unlocks.load() == 2; }));
    EXPECT_EQ(recorder.CountResults(), 2u);

    core->GetSession().Disconnect();
    EXPECT_TRUE(recorder.HasLine("Disconnected", LOG_STATUS));
    EXPECT_EQ(core->GetSession().IncomingThread(), 0);
    EXPECT_EQ(core->GetSession().OutgoingThread(), 0);
}

TEST_F(ClientCoreTest, AHealthyLoginLogsStatusLinesOnly) {
    ASSERT_TRUE(ConnectAndReadLogin());
    server.Send(MT_LOGIN_ACK, "corey@example.org");
    server.Send(MT_SERVER_STATS, "3 8 0");
    ASSERT_TRUE(
        WaitFor([&] { return recorder.HasLine("Server: 3 users, 8 files, 0 GB", LOG_STATUS); }));
    // The scan ends in one line of what is shared; its entries stay out of the log.
    EXPECT_TRUE(WaitFor([&] { return recorder.HasLine("Sharing 1 File (0.00 GB)", LOG_STATUS); }));
    for (const char* entry : {".", "..", "Tune.mp3"})
        EXPECT_FALSE(recorder.HasLine(entry, LOG_STATUS)) << entry;
    {
        // Further lines may still be logged by the core's threads, so the walk over them needs the
        // lock.
        std::lock_guard<std::mutex> hold(recorder.lock);
        for (const auto& [line, kind] : recorder.lines)
            EXPECT_NE(kind, LOG_ERROR) << line;
    }
    // Statistics the client cannot read are shown as the server sent them.
    server.Send(MT_SERVER_STATS, "many");
    EXPECT_TRUE(WaitFor([&] { return recorder.HasLine("[214]many", LOG_ERROR); }));
    core->GetSession().Disconnect();
}

TEST_F(ClientCoreTest, ANameTheServerRefusesAsksForAnotherThroughThePrompt) {
    ASSERT_TRUE(ConnectAndReadLogin());
    server.Send(MT_NICK_TAKEN);
    server.Send(MT_NICK_INVALID);
    ASSERT_TRUE(WaitFor([&] { return recorder.CountPrompts() == 2; }));
    // Taken only after the wait, since CountPrompts uses the same lock and would block for ever if
    // this thread already held it.
    std::lock_guard<std::mutex> hold(recorder.lock);
    EXPECT_EQ(recorder.prompts[0],
              "The Username you provided has been taken\nPlease choose another one.");
    EXPECT_EQ(recorder.prompts[1],
              "The Username you provided is invalid\nPlease choose another one.");
}

// Follows a registration step by step: the client asks whether the name is free, and only after
// the server says so sends the new user's data.
TEST_F(ClientCoreTest, ANewUserIsRegisteredWithTheNextVersionsClientString) {
    core->GetSession().SetRegistered(false);
    core->GetSession().Connect();
    ASSERT_TRUE(server.Accept());
    core->GetSession().Register();
    // The name check is the first frame to arrive, so an unregistered user's Connect sends no
    // login of its own.
    const std::optional<Frame> check = server.Read();
    ASSERT_TRUE(check);
    EXPECT_EQ(check->type, MT_NICK_CHECK);
    EXPECT_EQ(check->payload, "corey");
    server.Send(MT_NICK_FREE);
    const std::optional<Frame> first = server.Read();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->type, MT_NEW_USER);
    // The string differs from a normal login's, "Quaver v0.5" against "Quaver 0.4", and the
    // payload ends in a space that belongs to it.
    EXPECT_EQ(first->payload, "corey secret 0 \"Quaver v0.5\" 4 ");
}

TEST_F(ClientCoreTest, ShutdownEndsTheConnectionAndEveryThreadAndIsFinal) {
    ASSERT_TRUE(ConnectAndReadLogin());
    // Read before the shutdown, while the session still knows the thread.
    const thread_id in = core->GetSession().IncomingThread();
    ASSERT_GT(in, 0);
    core->Shutdown();
    status_t ignored = B_OK;
    // An unknown thread id here means that the thread has ended and been collected. Had Shutdown
    // left it running, this call would wait for it and return another status.
    EXPECT_EQ(wait_for_thread(in, &ignored), B_BAD_THREAD_ID) << "already waited for";
    EXPECT_TRUE(server.ClientClosed());
    core->GetSession().Connect();
    EXPECT_EQ(core->GetSession().IncomingThread(), 0) << "a core that has shut down stays down";
}

// The login's frames of type 100, count of them, read from the server.
std::vector<std::string> ReadAnnouncements(ScriptedServer& server, size_t count) {
    // Frames of other types are read and thrown away, so a caller cannot look for them afterwards.
    // A failed read ends the loop early and gives fewer than count, which is why callers check the
    // size.
    std::vector<std::string> texts;
    while (texts.size() < count) {
        const std::optional<Frame> frame = server.Read();
        if (!frame)
            break;
        if (frame->type == MT_SHARE_FILE)
            texts.push_back(frame->payload);
    }
    return texts;
}

// Logs in three times over the same 2001 files. The first login is cut off in mid-scan and must
// leave its part in the cache; the next two run to the end and must announce exactly the same.
TEST_F(ClientCoreTest, ADisconnectStopsTheLoginScanAndLaterLoginsAnnounceAlikeFromTheCache) {
    TempDir cache;
    const char* saved = std::getenv("XDG_CACHE_HOME");
    // Copied at once, because the setenv below may make the pointer from getenv invalid.
    const std::string savedValue = saved != nullptr ? saved : "";
    setenv("XDG_CACHE_HOME", cache.Path().c_str(), 1);
    constexpr size_t kFiles = 2000;
    std::string bytes(3000, 'n');
    // The bytes 0xFF 0xFB open an MPEG-1 layer III frame header, so the file starts as an MP3
    // does.
    bytes[0] = '\xFF';
    bytes[1] = '\xFB';
    for (size_t i = 0; i < kFiles; i++) {
        // Spreads the files evenly, 100 to each of 20 folders: file 45 goes to Artist5, since 45 %
        // 20 is 5.
        const auto folder = share.Path() / ("Artist" + std::to_string(i % 20));
        std::filesystem::create_directories(folder);
        // Varies one byte far behind the header. It repeats every 256 files, so files 0 and 256
        // differ in name but not in contents.
        bytes[100] = static_cast<char>(i);
        std::ofstream(folder / ("Track " + std::to_string(i) + ".mp3"), std::ios::binary) << bytes;
    }

    ASSERT_TRUE(ConnectAndReadLogin());
    server.Send(MT_LOGIN_ACK, "corey@example.org");
    // Ten announcements show that the scan is under way, with most of the 2001 files still to come
    // when the connection is cut.
    ASSERT_EQ(ReadAnnouncements(server, 10).size(), 10u);
    core->GetSession().Disconnect();
    EXPECT_EQ(core->GetSession().IncomingThread(), 0)
        << "the scan ended and its thread was waited for";
    // A cache object of the test's own, loaded from the file, so it shows what was stored and not
    // what the core has in memory.
    ShareCache kept;
    EXPECT_TRUE(kept.Load(ShareCache::DefaultPath(), share.Path().c_str()));
    // Only a lower bound can be given: the scan runs ahead of the frames read here by an unknown
    // number of files.
    EXPECT_GE(kept.All().size(), 10u) << "what was read before the stop is kept";

    std::vector<std::vector<std::string>> logins;
    for (int round = 0; round < 2; round++) {
        ASSERT_TRUE(ConnectAndReadLogin());
        server.Send(MT_LOGIN_ACK, "corey@example.org");
        // One more than kFiles, because SetUp put Tune.mp3 in the same share.
        logins.push_back(ReadAnnouncements(server, kFiles + 1));
        core->GetSession().Disconnect();
    }
    EXPECT_EQ(logins[0].size(), kFiles + 1);
    // Comparing the lists compares the payloads and their order too.
    EXPECT_EQ(logins[1], logins[0]) << "a cached login sends the same frames";
    EXPECT_TRUE(kept.Load(ShareCache::DefaultPath(), share.Path().c_str()));
    EXPECT_EQ(kept.All().size(), kFiles + 1);

    // The environment belongs to the whole process, so later tests would see the change. A
    // variable that was not set is removed again and not left empty.
    if (saved != nullptr)
        setenv("XDG_CACHE_HOME", savedValue.c_str(), 1);
    else
        unsetenv("XDG_CACHE_HOME");
}

// Frames of the given types until count of them have come; others are skipped.
std::vector<Frame> ReadFrames(ScriptedServer& server, std::initializer_list<unsigned short> types,
                              size_t count) {
    // The result is shorter than asked for when a read fails, so callers check its size before
    // they index it.
    std::vector<Frame> frames;
    while (frames.size() < count) {
        std::optional<Frame> frame = server.Read();
        if (!frame)
            break;
        if (std::find(types.begin(), types.end(), frame->type) != types.end())
            frames.push_back(std::move(*frame));
    }
    return frames;
}

std::string AnnouncedName(const std::string& text) {
    // An announcement begins with the name in quotes. For "ab" followed by more text, the closing
    // quote is at index 3, so 3 - 1 = 2 characters are taken from index 1, which gives ab. The
    // text must not be empty, or substr throws.
    return text.substr(1, text.find('"', 1) - 1);
}

// A login is announced once however often the server acknowledges it: up
// to the answer to an upload request sent after the acknowledgements, no
// file is announced again.
TEST_F(ClientCoreTest, RepeatedLoginAcknowledgementsStartNoSecondAnnouncement) {
    std::string bytes(3000, 'n');
    bytes[0] = '\xFF';
    bytes[1] = '\xFB';
    for (int i = 0; i < 3; i++)
        std::ofstream(share.Path() / ("Track " + std::to_string(i) + ".mp3"), std::ios::binary)
            << bytes;
    ASSERT_TRUE(ConnectAndReadLogin());
    server.Send(MT_LOGIN_ACK, "corey@example.org");
    // One announcement is enough to learn a name the client serves; the login's other
    // announcements are left for the first upToTheAnswer below.
    const std::vector<std::string> announced = ReadAnnouncements(server, 1);
    ASSERT_EQ(announced.size(), 1u);
    const std::string request = "carol \"" + AnnouncedName(announced[0]) + "\" 3";
    // The types of the frames up to the answer to an upload request.
    const auto upToTheAnswer = [&] {
        std::vector<unsigned short> types;
        server.Send(MT_UPLOAD_REQUEST, request);
        for (;;) {
            const std::optional<Frame> frame = server.Read();
            // Only an accept with a payload counts as the answer; one without is recorded like
            // other frames. A failed read ends the loop too, so it cannot run for ever on a closed
            // connection.
            if (!frame || (frame->type == MT_UPLOAD_ACCEPT && !frame->payload.empty()))
                return types;
            types.push_back(frame->type);
        }
    };
    (void)upToTheAnswer();
    // The call before this has read past the login's own announcements, so the second list holds
    // only what came after the first answer, with the fifty acknowledgements ahead of the second
    // request.
    for (int i = 0; i < 50; i++)
        server.Send(MT_LOGIN_ACK, "corey@example.org");
    const std::vector<unsigned short> types = upToTheAnswer();
    EXPECT_EQ(std::count(types.begin(), types.end(), MT_SHARE_FILE), 0);
}

// Runs through the changes a share can see: a file removed, one altered, one added and one left
// alone, and after that a move to another folder. Both the frames sent and the names that resolve
// are checked.
TEST_F(ClientCoreTest, ARescanTellsTheServerOnlyWhatChangedAndTheServedNamesFollow) {
    std::ofstream(share.Path() / "Gone.mp3", std::ios::binary) << std::string(3000, 'g');
    std::ofstream(share.Path() / "Changed.mp3", std::ios::binary) << std::string(3000, 'c');
    ASSERT_TRUE(ConnectAndReadLogin());
    server.Send(MT_LOGIN_ACK, "corey@example.org");
    const std::vector<std::string> first = ReadAnnouncements(server, 3);
    ASSERT_EQ(first.size(), 3u);
    // Reading the three announcements does not show that the core is done with its login, so the
    // files are left alone until the outbox reports that it is open.
    ASSERT_TRUE(WaitFor(
        [&] { return core->GetSession().ServerOutbox().GetState() == Outbox::State::Open; }));
    // Served names start with the shared folder's own name, not its full path, as in
    // folder/Gone.mp3.
    const std::string leaf = share.Path().filename().string();
    ASSERT_TRUE(core->GetShare().Files().Resolve(leaf + "/Gone.mp3"));

    std::filesystem::remove(share.Path() / "Gone.mp3");
    // The size goes from 3000 to 5000 bytes, so the change shows even if the file's time stamp
    // looks the same.
    std::ofstream(share.Path() / "Changed.mp3", std::ios::binary) << std::string(5000, 'c');
    std::ofstream(share.Path() / "New.mp3", std::ios::binary) << std::string(3000, 'n');
    core->GetShare().RescanShare();
    // Four frames are due: Changed and Gone are unshared, then Changed and New are announced.
    // Tune.mp3 is untouched and must cause none.
    const std::vector<Frame> changes = ReadFrames(server, {MT_SHARE_FILE, MT_UNSHARE_FILE}, 4);
    ASSERT_EQ(changes.size(), 4u);
    std::vector<std::string> unshared, announced;
    // Splits the frames by type and keeps the order within each type, so the order can be checked
    // below.
    for (const Frame& frame : changes)
        (frame.type == MT_UNSHARE_FILE ? unshared : announced).push_back(frame.payload);
    EXPECT_EQ(unshared, (std::vector<std::string>{leaf + "/Changed.mp3", leaf + "/Gone.mp3"}))
        << "unshared by the bare name, before any announcement";
    EXPECT_EQ(changes[0].type, MT_UNSHARE_FILE);
    EXPECT_EQ(changes[1].type, MT_UNSHARE_FILE);
    ASSERT_EQ(announced.size(), 2u);
    EXPECT_EQ(AnnouncedName(announced[0]), leaf + "/Changed.mp3");
    EXPECT_EQ(AnnouncedName(announced[1]), leaf + "/New.mp3");
    ASSERT_TRUE(WaitFor([&] {
        // Tune, Changed and New are shared; a changed file is neither new nor gone.
        return recorder.HasLine("Sharing 3 Files (0.00 GB): 1 New, 1 Gone", LOG_STATUS);
    }));
    EXPECT_FALSE(core->GetShare().Files().Resolve(leaf + "/Gone.mp3"));
    EXPECT_TRUE(core->GetShare().Files().Resolve(leaf + "/New.mp3"));
    EXPECT_TRUE(core->GetShare().Files().Resolve(leaf + "/Tune.mp3"));

    // Another shared folder: every old name goes, the new folder's come.
    TempDir other;
    std::ofstream(other.Path() / "Other.mp3", std::ios::binary) << std::string(3000, 'o');
    prefs.SetShareDir(other.Path().c_str());
    // Saving the settings is enough to move the share; no rescan is asked for here.
    core->GetShare().SettingsSaved();
    // Three old names, Tune, Changed and New, go out as unshared, and one new file is announced,
    // which makes four.
    const std::vector<Frame> moved = ReadFrames(server, {MT_SHARE_FILE, MT_UNSHARE_FILE}, 4);
    ASSERT_EQ(moved.size(), 4u);
    // The old names may come in any order, but all of them must come before the new announcement.
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(moved[i].type, MT_UNSHARE_FILE) << moved[i].payload;
    EXPECT_EQ(AnnouncedName(moved[3].payload), other.Path().filename().string() + "/Other.mp3");
    // Polled, because the served names may change only after the frames have gone out.
    ASSERT_TRUE(WaitFor([&] { return !core->GetShare().Files().Resolve(leaf + "/Tune.mp3"); }));
    core->GetSession().Disconnect();
}

TEST_F(ClientCoreTest, ARescanNeedsALogin) {
    core->GetShare().RescanShare();
    // No connection was made. The line is looked for without waiting, so it must be logged before
    // RescanShare returns.
    EXPECT_TRUE(recorder.HasLine("Cannot Rescan Share: Not Logged In", LOG_ERROR));
}

// A directory server that accepts and never answers, and an index server
// whose connects stall: each gives up after its time-out with the failure
// line, and a Disconnect abandons each at once, the core waiting for its
// connecting thread.
TEST_F(ClientCoreTest, ASilentServerFailsAfterItsTimeOutOrWhenDisconnected) {
    testing_support::StalledPort stalled;
    ASSERT_TRUE(stalled.stalled) << "the fixture found no stalling port";
    ScriptedServer silentDirectory;
    // The first flag picks the server that fails to answer, the second whether the attempt ends by
    // Disconnect or by its time-out.
    struct Case {
        const char* name;
        bool directory;
        bool disconnect;
    };
    const Case cases[] = {{"silent directory, time-out", true, false},
                          {"silent directory, disconnect", true, true},
                          {"stalled index connect, time-out", false, false},
                          {"stalled index connect, disconnect", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The cases share one recorder, so a line left by the case before could satisfy this
            // one's checks.
            std::lock_guard<std::mutex> hold(recorder.lock);
            recorder.lines.clear();
        }
        if (c.directory) {
            prefs.SetIndex("");
            prefs.SetServer(silentDirectory.Address().c_str());
        } else {
            prefs.SetIndex(("127.0.0.1:" + std::to_string(stalled.Port())).c_str());
        }
        // Where the connect failed, and why.
        const std::string failed = "Connection Failed: " +
                                   (c.directory ? silentDirectory.Address()
                                                : "127.0.0.1:" + std::to_string(stalled.Port())) +
                                   ": timed out";
        // Far beyond the test's bounds when only Disconnect may end it.
        const bigtime_t timeout = c.disconnect ? 600'000'000 : 200'000;
        // Times are in microseconds: 200'000 is a fifth of a second and 600'000'000 is ten
        // minutes. The login time-out keeps its default, since no case gets as far as a login.
        core->GetSession().SetTimeouts({timeout, timeout, Session::Timeouts{}.login});
        core->GetSession().Connect(); // returns while the connect waits
        // Read right after Connect returns, so the connecting thread must already be on record by
        // then.
        EXPECT_NE(core->GetSession().ConnectingThread(), 0);
        if (c.directory) {
            // Accepting proves that the client reached the directory server and is now waiting for
            // its reply, which never comes.
            ASSERT_TRUE(silentDirectory.Accept());
        }
        if (c.disconnect) {
            if (!c.directory) {
                // A stalled connect gives the test nothing to accept, so the log line is the sign
                // that the attempt has begun. Disconnecting earlier would test nothing.
                ASSERT_TRUE(WaitFor([&] { return recorder.HasLine("Connecting...", LOG_PLAIN); }));
            }
            core->GetSession().Disconnect();
            EXPECT_EQ(core->GetSession().ConnectingThread(), 0);
            EXPECT_TRUE(recorder.HasLine("Disconnected", LOG_STATUS));
            // Giving up on request is not a failure, so the time-out line must not appear.
            EXPECT_FALSE(recorder.HasLine(failed.c_str(), LOG_ERROR));
        } else {
            EXPECT_TRUE(WaitFor([&] { return recorder.HasLine(failed.c_str(), LOG_ERROR); }));
            EXPECT_TRUE(recorder.HasLine("Connecting...", LOG_PLAIN));
        }
        EXPECT_EQ(core->GetSession().IncomingThread(), 0);
    }
}

// A name service that never answers, for the directory server's name or
// the index server's: the connect fails after its time-out as any failed
// connect does, and Disconnect or Shutdown abandons the look-up at once.
TEST_F(ClientCoreTest, AServerNameThatNeverResolvesFailsAfterItsTimeOutOrWhenDisconnected) {
    // Shutdown is kept apart from Disconnect because the core cannot connect again after it.
    enum class End { TimeOut, Disconnect, Shutdown };
    const struct {
        const char* name;
        bool directory;
        End end;
    } cases[] = {{"directory name, time-out", true, End::TimeOut},
                 {"directory name, disconnect", true, End::Disconnect},
                 {"index name, time-out", false, End::TimeOut},
                 {"index name, disconnect", false, End::Disconnect},
                 {"index name, shutdown", false, End::Shutdown}}; // last: it is final
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard<std::mutex> hold(recorder.lock);
            recorder.lines.clear();
        }
        // Made anew for each case, so the count of held look-ups starts from zero.
        testing_support::BlockingResolver resolver;
        if (c.directory) {
            prefs.SetIndex("");
            // The .invalid domain is reserved and never resolves, so the name cannot belong to a
            // real host.
            prefs.SetServer("directory.invalid:8875");
        } else {
            prefs.SetIndex("index.invalid:8888");
        }
        const std::string failed = std::string("Connection Failed: ") +
                                   (c.directory ? "directory.invalid:8875" : "index.invalid:8888") +
                                   ": timed out";
        core->GetSession().SetResolver(resolver.Seam());
        // Far beyond the test's bounds when only Disconnect may end it.
        const bigtime_t timeout = c.end == End::TimeOut ? 200'000 : 600'000'000;
        core->GetSession().SetTimeouts({timeout, timeout, Session::Timeouts{}.login});
        core->GetSession().Connect(); // returns while the look-up waits
        // Once the resolver holds the look-up, the connect is sure to be inside it, and what
        // follows interrupts it there.
        ASSERT_TRUE(WaitFor([&] { return resolver.Holding() == 1; }));
        switch (c.end) {
        case End::TimeOut:
            EXPECT_TRUE(WaitFor([&] { return recorder.HasLine(failed.c_str(), LOG_ERROR); }));
            break;
        case End::Disconnect:
            core->GetSession().Disconnect();
            EXPECT_EQ(core->GetSession().ConnectingThread(), 0);
            EXPECT_TRUE(recorder.HasLine("Disconnected", LOG_STATUS));
            EXPECT_FALSE(recorder.HasLine(failed.c_str(), LOG_ERROR));
            break;
        case End::Shutdown:
            core->Shutdown();
            EXPECT_EQ(core->GetSession().ConnectingThread(), 0);
            break;
        }
        // The look-up is still held although the connect is over, so its thread went on without an
        // answer.
        EXPECT_EQ(resolver.Holding(), 1) << "the look-up was given up on, not answered";
        EXPECT_EQ(core->GetSession().IncomingThread(), 0);
    }
}

TEST_F(ClientCoreTest, ALoginNeverAcknowledgedEndsInAnErrorLineAndADisconnect) {
    Session::Timeouts timeouts;
    // Only the login's time-out is cut, to a fifth of a second; the others keep their defaults so
    // that connecting itself is not hurried.
    timeouts.login = 200'000;
    core->GetSession().SetTimeouts(timeouts);
    // The login is read but deliberately not acknowledged.
    ASSERT_TRUE(ConnectAndReadLogin());
    EXPECT_TRUE(WaitFor(
        [&] { return recorder.HasLine("Login Failed: No Answer From The Server", LOG_ERROR); }));
    EXPECT_TRUE(server.ClientClosed());

    // An acknowledged login is left alone.
    ASSERT_TRUE(ConnectAndReadLogin());
    server.Send(MT_LOGIN_ACK, "corey@example.org");
    ASSERT_TRUE(WaitFor([&] { return recorder.HasLine("Login completed", LOG_STATUS); }));
    // A line of text sent after the acknowledgement shows that the connection is still being read.
    server.Send(MT_SERVER_TEXT, "still here");
    EXPECT_TRUE(WaitFor([&] { return recorder.HasLine("still here", LOG_STATUS); }));
    size_t failures = 0;
    {
        std::lock_guard<std::mutex> hold(recorder.lock);
        // The comparison adds 1 for a match and 0 otherwise. Lines are not cleared between the two
        // logins, so the total must stay at the one failure of the first.
        for (const auto& line : recorder.lines)
            failures += line.first == "Login Failed: No Answer From The Server";
    }
    EXPECT_EQ(failures, 1u);
}

// The number must be above zero, stand as a whole word and fit 32 bits. Words may follow it, as in
// the query with LINESPEED, but 12x is refused, and 99999999999 is beyond the largest int32_t,
// 2147483647. Whatever is not accepted gives no maximum.
TEST(SearchCount, MaxResultsIsTheNumberAfterTheKeyword) {
    struct Case {
        const char* query;
        std::optional<int32_t> max;
    };
    const Case cases[] = {
        {"FILENAME CONTAINS \"abba\" MAX_RESULTS 100", 100},
        {"FILENAME CONTAINS \"abba\" MAX_RESULTS 7 LINESPEED \"AT LEAST\" 4", 7},
        {"FILENAME CONTAINS \"abba\"", std::nullopt},
        {"FILENAME CONTAINS \"abba\" MAX_RESULTS ", std::nullopt},
        {"FILENAME CONTAINS \"abba\" MAX_RESULTS 0", std::nullopt},
        {"FILENAME CONTAINS \"abba\" MAX_RESULTS -3", std::nullopt},
        {"FILENAME CONTAINS \"abba\" MAX_RESULTS 12x", std::nullopt},
        {"FILENAME CONTAINS \"abba\" MAX_RESULTS 99999999999", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SearchCount::MaxResults(c.query), c.max) << c.query;
}

// Results before any search, beyond the maximum asked for and after the end
// of the search are dropped; a new search counts afresh.
TEST_F(ClientCoreTest, ResultsCountOnlyWhileASearchRunsAndUpToItsMaximum) {
    ASSERT_TRUE(ConnectAndReadLogin());
    server.Send(MT_LOGIN_ACK, "corey@example.org");
    // Waits out the unlock that the login causes, so the login is complete before the first stray
    // results are sent.
    ASSERT_TRUE(WaitFor([&] { return recorder.unlocks.load() == 1; }));
    const std::string result = "\"C:\\Music\\A.mp3\" 0123 1000 128 44100 60 bob 16777343 3";
    // Dropped results leave nothing to wait for, so a text line is sent behind them. The client
    // handles frames in order; once the marker is in the log, the results before it have been
    // dealt with.
    auto sync = [&](const std::string& marker) {
        server.Send(MT_SERVER_TEXT, marker);
        return WaitFor([&] { return recorder.HasLine(marker, LOG_STATUS); });
    };
    for (int i = 0; i < 50; ++i)
        server.Send(MT_SEARCH_RESULT, result);
    ASSERT_TRUE(sync("before any search"));
    EXPECT_EQ(recorder.CountResults(), 0u);

    core->GetSession().QueueServerMessage("FILENAME CONTAINS \"a\" MAX_RESULTS 5", MT_SEARCH);
    ASSERT_TRUE(server.Read());
    for (int i = 0; i < 50; ++i)
        server.Send(MT_SEARCH_RESULT, result);
    server.Send(MT_SEARCH_END);
    for (int i = 0; i < 50; ++i)
        server.Send(MT_SEARCH_RESULT, result);
    ASSERT_TRUE(sync("after the end"));
    // Of the hundred results sent in this round, fifty come before the end and fifty after it, but
    // only the first five count.
    EXPECT_EQ(recorder.CountResults(), 5u);

    core->GetSession().QueueServerMessage("FILENAME CONTAINS \"a\" MAX_RESULTS 2", MT_SEARCH);
    ASSERT_TRUE(server.Read());
    // One result more than the maximum and no end of search, so only the maximum can stop the
    // third.
    for (int i = 0; i < 3; ++i)
        server.Send(MT_SEARCH_RESULT, result);
    ASSERT_TRUE(sync("second search"));
    // The recorder keeps its results from search to search: 5 from the first and 2 from the second
    // make 7.
    EXPECT_EQ(recorder.CountResults(), 7u);
}

// An empty port is firewalled, exactly as "0": the server hears 0 and no
// listener starts on a port the system would pick.
TEST_F(ClientCoreTest, AnEmptyDataPortLogsInAsZeroAndStartsNoListener) {
    prefs.SetPort("");
    const std::optional<Frame> login = ConnectAndReadLogin();
    ASSERT_TRUE(login);
    // The third word of the payload is the data port, 0 here although the setting is empty.
    EXPECT_EQ(login->payload, "corey secret 0 \"Quaver 0.4\" 4");
    ASSERT_TRUE(WaitFor([&] { return recorder.HasLine("Logging in...", LOG_STATUS); }));
    EXPECT_EQ(core->GetUploads().ListenerThread(), 0);
}

// A leading blank is accepted, as " 6699" gives 6699. Text, a negative number and 65536, one above
// the largest port 65535, all give 0, the same as no port.
TEST(ClientCoreDataPort, AListenerStartsOnlyForAPortNumber) {
    struct Case {
        const char* setting;
        int port;
    };
    const Case cases[] = {{"0", 0},     {"", 0},    {"6699", 6699}, {" 6699", 6699},
                          {"65536", 0}, {"abc", 0}, {"-5", 0}};
    for (const Case& c : cases) {
        // Fresh preferences for each case, so no port is carried over from the case before.
        Preferences prefs(nullptr);
        prefs.SetPort(c.setting);
        EXPECT_EQ(prefs.GetDataPort(), c.port) << "\"" << c.setting << "\"";
    }
}

} // namespace
