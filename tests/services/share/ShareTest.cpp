// The share: the login's announcements, the cache and the rescan.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "kits/kernel/OS.h"
#include "server/LogSink.h"
#include "server/MessageTypes.h"
#include "server/Outbox.h"
#include "services/session/Session.h"
#include "services/share/Share.h"
#include "settings/Preferences.h"
#include "sharing/ShareCache.h"
#include "testing/LogRecorder.h"
#include "testing/ScriptedServer.h"
#include "testing/ScriptedSessionTest.h"
#include "testing/TestSupport.h"

namespace {

using testing_support::Frame;
using testing_support::LogRecorder;
using testing_support::ScriptedServer;
using testing_support::TempDir;
using testing_support::WaitFor;

// A session and the share service, wired as the client wires them: the
// login's scan runs once the login is acknowledged, and the rescan thread
// is waited for with the connection's loops. The session ends first.
struct SharingSession {
    SharingSession(std::unique_ptr<Session> made, Preferences& prefs, LogSink& log)
        : session(std::move(made)), share(*session, prefs, log, nullptr) {
        Session::Steps steps;
        steps.loggedIn = [this] { share.ShareMP3s(); };
        steps.loopsJoined = [this] { share.JoinRescan(); };
        session->SetSteps(std::move(steps));
    }
    ~SharingSession() { session->Shutdown(); }
    SharingSession(const SharingSession&) = delete;
    SharingSession& operator=(const SharingSession&) = delete;

    std::unique_ptr<Session> session;
    Share share;
};

// One file shared, Tune.mp3.
class ShareTest : public testing_support::ScriptedSessionTest {
protected:
    ShareTest() {
        std::ofstream(share.Path() / "Tune.mp3", std::ios::binary) << std::string(4000, 'x');
    }

    std::optional<Frame> ConnectAndReadLogin() {
        return ScriptedSessionTest::ConnectAndReadLogin(*client.session);
    }

    LogRecorder recorder;
    SharingSession client{MakeSession(recorder), prefs, recorder};
    Session& session = *client.session;
};

// The login's frames of type 100, count of them, read from the server.
std::vector<std::string> ReadAnnouncements(ScriptedServer& server, size_t count) {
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

TEST_F(ShareTest, ADisconnectStopsTheLoginScanAndLaterLoginsAnnounceAlikeFromTheCache) {
    TempDir cache;
    const char* saved = std::getenv("XDG_CACHE_HOME");
    const std::string savedValue = saved != nullptr ? saved : "";
    setenv("XDG_CACHE_HOME", cache.Path().c_str(), 1);
    constexpr size_t kFiles = 2000;
    std::string bytes(3000, 'n');
    bytes[0] = '\xFF';
    bytes[1] = '\xFB';
    for (size_t i = 0; i < kFiles; i++) {
        const auto folder = share.Path() / ("Artist" + std::to_string(i % 20));
        std::filesystem::create_directories(folder);
        bytes[100] = static_cast<char>(i);
        std::ofstream(folder / ("Track " + std::to_string(i) + ".mp3"), std::ios::binary) << bytes;
    }

    ASSERT_TRUE(ConnectAndReadLogin());
    server.Send(MT_LOGIN_ACK, "corey@example.org");
    ASSERT_EQ(ReadAnnouncements(server, 10).size(), 10u);
    session.Disconnect();
    EXPECT_EQ(session.IncomingThread(), 0) << "the scan ended and its thread was waited for";
    ShareCache kept;
    EXPECT_TRUE(kept.Load(ShareCache::DefaultPath(), share.Path().c_str()));
    EXPECT_GE(kept.All().size(), 10u) << "what was read before the stop is kept";

    std::vector<std::vector<std::string>> logins;
    for (int round = 0; round < 2; round++) {
        ASSERT_TRUE(ConnectAndReadLogin());
        server.Send(MT_LOGIN_ACK, "corey@example.org");
        logins.push_back(ReadAnnouncements(server, kFiles + 1));
        session.Disconnect();
    }
    EXPECT_EQ(logins[0].size(), kFiles + 1);
    EXPECT_EQ(logins[1], logins[0]) << "a cached login sends the same frames";
    EXPECT_TRUE(kept.Load(ShareCache::DefaultPath(), share.Path().c_str()));
    EXPECT_EQ(kept.All().size(), kFiles + 1);

    if (saved != nullptr)
        setenv("XDG_CACHE_HOME", savedValue.c_str(), 1);
    else
        unsetenv("XDG_CACHE_HOME");
}

// Frames of the given types until count of them have come; others are skipped.
std::vector<Frame> ReadFrames(ScriptedServer& server, std::initializer_list<unsigned short> types,
                              size_t count) {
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
    return text.substr(1, text.find('"', 1) - 1);
}

TEST_F(ShareTest, ARescanTellsTheServerOnlyWhatChangedAndTheServedNamesFollow) {
    std::ofstream(share.Path() / "Gone.mp3", std::ios::binary) << std::string(3000, 'g');
    std::ofstream(share.Path() / "Changed.mp3", std::ios::binary) << std::string(3000, 'c');
    ASSERT_TRUE(ConnectAndReadLogin());
    server.Send(MT_LOGIN_ACK, "corey@example.org");
    const std::vector<std::string> first = ReadAnnouncements(server, 3);
    ASSERT_EQ(first.size(), 3u);
    ASSERT_TRUE(WaitFor([&] { return session.ServerOutbox().GetState() == Outbox::State::Open; }));
    const std::string leaf = share.Path().filename().string();
    ASSERT_TRUE(client.share.Files().Resolve(leaf + "/Gone.mp3"));

    std::filesystem::remove(share.Path() / "Gone.mp3");
    std::ofstream(share.Path() / "Changed.mp3", std::ios::binary) << std::string(5000, 'c');
    std::ofstream(share.Path() / "New.mp3", std::ios::binary) << std::string(3000, 'n');
    client.share.RescanShare();
    const std::vector<Frame> changes = ReadFrames(server, {MT_SHARE_FILE, MT_UNSHARE_FILE}, 4);
    ASSERT_EQ(changes.size(), 4u);
    std::vector<std::string> unshared, announced;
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
        return recorder.Has("Sharing 3 Files (0.00 GB): 1 New, 1 Gone", LOG_STATUS);
    }));
    EXPECT_FALSE(client.share.Files().Resolve(leaf + "/Gone.mp3"));
    EXPECT_TRUE(client.share.Files().Resolve(leaf + "/New.mp3"));
    EXPECT_TRUE(client.share.Files().Resolve(leaf + "/Tune.mp3"));

    // Another shared folder: every old name goes, the new folder's come.
    TempDir other;
    std::ofstream(other.Path() / "Other.mp3", std::ios::binary) << std::string(3000, 'o');
    prefs.SetShareDir(other.Path().c_str());
    client.share.SettingsSaved();
    const std::vector<Frame> moved = ReadFrames(server, {MT_SHARE_FILE, MT_UNSHARE_FILE}, 4);
    ASSERT_EQ(moved.size(), 4u);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(moved[i].type, MT_UNSHARE_FILE) << moved[i].payload;
    EXPECT_EQ(AnnouncedName(moved[3].payload), other.Path().filename().string() + "/Other.mp3");
    ASSERT_TRUE(WaitFor([&] { return !client.share.Files().Resolve(leaf + "/Tune.mp3"); }));
    session.Disconnect();
}

// A login is announced once however often the server acknowledges it: up
// to the answer to an upload request sent after the acknowledgements, no
// file is announced again. The answer stands in for the uploads service's:
// written straight onto the connection by the incoming thread, as any
// announcement is.
TEST_F(ShareTest, RepeatedLoginAcknowledgementsStartNoSecondAnnouncement) {
    session.Handle(MT_UPLOAD_REQUEST, [this](const char* payload, unsigned short length) {
        session.SendNow(MT_UPLOAD_ACCEPT, payload, length);
    });
    std::string bytes(3000, 'n');
    bytes[0] = '\xFF';
    bytes[1] = '\xFB';
    for (int i = 0; i < 3; i++)
        std::ofstream(share.Path() / ("Track " + std::to_string(i) + ".mp3"), std::ios::binary)
            << bytes;
    ASSERT_TRUE(ConnectAndReadLogin());
    server.Send(MT_LOGIN_ACK, "corey@example.org");
    const std::vector<std::string> announced = ReadAnnouncements(server, 1);
    ASSERT_EQ(announced.size(), 1u);
    const std::string request = "carol \"" + AnnouncedName(announced[0]) + "\" 3";
    // The types of the frames up to the answer to an upload request.
    const auto upToTheAnswer = [&] {
        std::vector<unsigned short> types;
        server.Send(MT_UPLOAD_REQUEST, request);
        for (;;) {
            const std::optional<Frame> frame = server.Read();
            if (!frame || (frame->type == MT_UPLOAD_ACCEPT && !frame->payload.empty()))
                return types;
            types.push_back(frame->type);
        }
    };
    (void)upToTheAnswer();
    for (int i = 0; i < 50; i++)
        server.Send(MT_LOGIN_ACK, "corey@example.org");
    const std::vector<unsigned short> types = upToTheAnswer();
    EXPECT_EQ(std::count(types.begin(), types.end(), MT_SHARE_FILE), 0);
}

// The log of a session whose incoming thread, as the login's scan begins,
// waits until the owner shutting the session down is about to wait for it,
// then gives the session time to forget it: the session must name it as
// its incoming thread all along, and the scan's own checks (which abort a
// debug build) must hold.
class ScanStartLog : public LogRecorder {
public:
    void LogMessage(const char* text, unsigned short kind) override {
        LogRecorder::LogMessage(text, kind);
        if (std::string_view(text) != "Sharing MP3's..." || session == nullptr)
            return;
        const thread_id self = find_thread(nullptr);
        named = session->IncomingThread() == self;
        // The connecting thread is joined just before the incoming one.
        reachedJoin = testing_support::WaitFor(
            [&] { return session->Disconnecting() && session->ConnectingThread() == 0; });
        (void)testing_support::WaitFor([&] { return session->IncomingThread() != self; },
                                       std::chrono::milliseconds(200));
        named = named && session->IncomingThread() == self;
        session->AssertIncomingThread();
    }

    Session* session = nullptr;
    std::atomic<bool> named{false};
    std::atomic<bool> reachedJoin{false};
};

TEST_F(ShareTest, TheLoginsScanIsOnTheIncomingThreadWhileTheOwnerShutsTheSessionDown) {
    ScanStartLog log;
    SharingSession scanning(MakeSession(log), prefs, log);
    log.session = scanning.session.get();
    ASSERT_TRUE(ScriptedSessionTest::ConnectAndReadLogin(*scanning.session));
    server.Send(MT_LOGIN_ACK, "corey@example.org");
    ASSERT_TRUE(log.WaitFor("Sharing MP3's...", LOG_STATUS));
    scanning.session->Shutdown();
    EXPECT_TRUE(log.reachedJoin);
    EXPECT_TRUE(log.named);
    EXPECT_EQ(scanning.session->IncomingThread(), 0);
}

TEST_F(ShareTest, ARescanNeedsALogin) {
    client.share.RescanShare();
    EXPECT_TRUE(recorder.Has("Cannot Rescan Share: Not Logged In", LOG_ERROR));
}

} // namespace
