// The share's scan: its lines in the log and the announcements it writes.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "kits/support/Trace.h"
#include "server/LogSink.h"
#include "server/MessageTypes.h"
#include "server/Napster.h"
#include "services/session/Session.h"
#include "services/share/Share.h"
#include "settings/Preferences.h"
#include "sharing/SharingTestFiles.h"
#include "testing/LogRecorder.h"
#include "testing/ScriptedServer.h"
#include "testing/ScriptedSessionTest.h"

using namespace sharing_test;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing_support::Frame;
using testing_support::LogRecorder;
using testing_support::ScriptedServer;

namespace {

using LogLine = std::pair<std::string, unsigned short>;

// The share scanning on the test's thread, as the incoming thread does
// after a login, onto a loopback listener.
class ShareScanTest : public testing_support::ScriptedSessionTest {
protected:
    // Connects straight to the loopback listener and lends that connection to the session, so a
    // scan can write its frames without a login or the session's own threads.
    void SetUp() override {
        napster.Connect("127.0.0.1", listener.Port());
        ASSERT_TRUE(napster.connected);
        session->UseConnection(&napster);
    }
    // Takes the connection back before the members go: they are destroyed in reverse order of
    // declaration, so napster ends before the session that was pointing at it.
    void TearDown() override { session->UseConnection(nullptr); }

    // An empty path is passed on as a null pointer, which stands for no shared folder being set.
    void ShareDir(const std::string& path) {
        prefs.SetShareDir(path.empty() ? nullptr : path.c_str());
    }

    // Runs a scan; the log lines it wrote and what it printed.
    std::vector<LogLine> Scan(std::string* printed = nullptr) {
        // The recorder keeps the lines of earlier scans too. Their number is noted here and that
        // many are cut from the front below, so a second scan in one test returns just its own
        // lines.
        const size_t before = Lines().size();
        ::testing::internal::CaptureStdout();
        scanner.ShareMP3s();
        const std::string out = ::testing::internal::GetCapturedStdout();
        if (printed != nullptr)
            *printed = out;
        std::vector<LogLine> lines = Lines();
        lines.erase(lines.begin(), lines.begin() + static_cast<long>(before));
        return lines;
    }

    // Copies the lines while holding the recorder's lock, so the caller can read them without it.
    std::vector<LogLine> Lines() {
        std::lock_guard<std::mutex> hold(log.lock);
        return log.lines;
    }

    // Closing the client's end is what lets the listener finish and hand over the frames it
    // recorded. Nothing can be announced afterwards, so a test calls this once, after its last
    // scan.
    std::vector<Frame> FramesAfterClose() {
        napster.endpoint.Close();
        return listener.WaitForEnd();
    }

    LogRecorder log;
    std::unique_ptr<Session> session = MakeSession(log);
    Share scanner{*session, prefs, log, nullptr};
    ScriptedServer listener{ScriptedServer::Recording};
    Napster napster;
};

// Sharing nothing is the user's choice: one status line says so, and where
// to change it.
TEST_F(ShareScanTest, NoShareDirectory) {
    ShareDir("");
    const auto lines = Scan();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].first, "Not Sharing: No Shared Folder Is Set (Server > Preferences)");
    EXPECT_EQ(lines[0].second, LOG_STATUS);
    EXPECT_THAT(FramesAfterClose(), IsEmpty());
}

// A name that does not exist and a plain file fail alike: the second line is the error with the
// path appended, and no frame is sent.
TEST_F(ShareScanTest, ShareDirectoryThatCannotBeOpened) {
    const std::string missing = share / "missing";
    const std::string file = share / "file.mp3";
    WriteFile(file, MP3Bytes(100, kHeader128));
    for (const std::string& path : {missing, file}) {
        ShareDir(path);
        const auto lines = Scan();
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[1].first,
                  "Error While Sharing MP3's: could not open share directory" + path);
        EXPECT_EQ(lines[1].second, LOG_ERROR);
    }
    EXPECT_THAT(FramesAfterClose(), IsEmpty());
}

TEST_F(ShareScanTest, EveryScanAnnouncesTheWholeTree) {
    const std::string music = share / "Music";
    std::filesystem::create_directories(music + "/Rock");
    // The sizes and bit rates give the seconds expected in the announcements: 1000000 bytes are
    // 8000000 bits, which is 62.5 seconds at 128000 bits a second, cut to 62, and 25 seconds at
    // 320000.
    const auto top = MP3Bytes(1000000, kHeader128, 0, 7);
    const auto rock = MP3Bytes(1000000, kHeader320, 0, 8);
    WriteFile(music + "/a.mp3", top);
    WriteFile(music + "/Rock/Song.mp3", rock);
    ShareDir(music);

    // The scan's traces reach the terminal only with --verbose.
    std::string printed;
    set_tracing(false);
    Scan(&printed);
    EXPECT_EQ(printed, "");
    set_tracing(true);
    const auto lines = Scan(&printed);
    set_tracing(false);
    // No entry of the listing is logged: the start, then what is shared.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].first, "Sharing MP3's...");
    EXPECT_EQ(lines[1].first, "Sharing 2 Files (0.00 GB)");
    EXPECT_EQ(lines[1].second, LOG_STATUS);
    EXPECT_TRUE(scanner.InSubdirectory());
    EXPECT_NE(printed.find("a.mp3\nDone with that one...\n"), std::string::npos);
    EXPECT_NE(printed.find("Song.mp3\nDone with that one...\n"), std::string::npos);
    EXPECT_NE(printed.find("got dir...\n"), std::string::npos);
    // Each "Exiting..." with its newline is 11 characters, so the last 22 are two of them, for the
    // two folders Music and Rock.
    EXPECT_EQ(printed.substr(printed.size() - 22), "Exiting...\nExiting...\n");

    Scan();
    const std::string a = "\"Music/a.mp3\" " + WindowMD5(top, 0) + " 1000000 128 44100 62";
    const std::string song =
        "\"Music/Rock/Song.mp3\" " + WindowMD5(rock, 0) + " 1000000 320 44100 25";
    const std::vector<Frame> frames = FramesAfterClose();
    std::vector<std::string> payloads;
    for (const Frame& frame : frames) {
        EXPECT_EQ(frame.type, MT_SHARE_FILE);
        payloads.push_back(frame.payload);
    }
    // Three scans ran, two with tracing off and one with it on. Each sent both files again in the
    // same order, so an earlier announcement does not suppress a later one.
    EXPECT_THAT(payloads, ElementsAre(a, song, a, song, a, song));
}

} // namespace
