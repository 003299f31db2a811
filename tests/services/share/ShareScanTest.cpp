#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/MainWindowFixture.h"
#include "kits/support/Trace.h"
#include "server/MessageTypes.h"
#include "server/Napster.h"
#include "settings/Preferences.h"
#include "sharing/SharingTestFiles.h"
#include "testing/ScriptedServer.h"

using namespace sharing_test;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing_support::Frame;
using testing_support::ScriptedServer;

namespace {

// The main window scanning on the test's thread, as the incoming thread
// does after a login, onto a loopback listener.
class ShareScanWindowTest : public app_testing::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        WriteSettings("127.0.0.1:1");
        OpenWindow();
        napster.Connect("127.0.0.1", listener.port);
        ASSERT_TRUE(napster.connected);
        window->core->GetSession().UseConnection(&napster);
        noticeLines = Lines().size();
    }
    void TearDown() override {
        window->core->GetSession().UseConnection(nullptr);
        MainWindowTest::TearDown();
    }

    void ShareDir(const std::string& path) {
        ASSERT_TRUE(messenger.LockTarget());
        window->prefs->SetShareDir(path.empty() ? nullptr : path.c_str());
        window->Unlock();
    }

    // Runs a scan; the log lines it wrote and what it printed.
    std::vector<app_testing::LogLine> Scan(std::string* printed = nullptr) {
        const size_t before = Lines().size();
        ::testing::internal::CaptureStdout();
        window->core->GetShare().ShareMP3s();
        const std::string out = ::testing::internal::GetCapturedStdout();
        if (printed != nullptr)
            *printed = out;
        std::vector<app_testing::LogLine> lines = Lines();
        lines.erase(lines.begin(), lines.begin() + static_cast<long>(before));
        return lines;
    }

    std::vector<Frame> FramesAfterClose() {
        napster.endpoint.Close();
        return listener.WaitForEnd();
    }

    ScriptedServer listener{ScriptedServer::Recording};
    Napster napster;
    size_t noticeLines = 0;
};

// Sharing nothing is the user's choice: one status line says so, and where
// to change it.
TEST_F(ShareScanWindowTest, NoShareDirectory) {
    ShareDir("");
    const auto lines = Scan();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "Not Sharing: No Shared Folder Is Set (Server > Preferences)");
    EXPECT_EQ(lines[0].color, app_testing::kBlue);
    EXPECT_THAT(FramesAfterClose(), IsEmpty());
}

TEST_F(ShareScanWindowTest, ShareDirectoryThatCannotBeOpened) {
    const std::string missing = settingsHome / "missing";
    const std::string file = settingsHome / "file.mp3";
    WriteFile(file, MP3Bytes(100, kHeader128));
    for (const std::string& path : {missing, file}) {
        ShareDir(path);
        const auto lines = Scan();
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[1].text,
                  "Error While Sharing MP3's: could not open share directory" + path);
        EXPECT_EQ(lines[1].color, app_testing::kRed);
    }
    EXPECT_THAT(FramesAfterClose(), IsEmpty());
}

TEST_F(ShareScanWindowTest, EveryScanAnnouncesTheWholeTree) {
    const std::string share = settingsHome / "Music";
    std::filesystem::create_directories(share + "/Rock");
    const auto top = MP3Bytes(1000000, kHeader128, 0, 7);
    const auto rock = MP3Bytes(1000000, kHeader320, 0, 8);
    WriteFile(share + "/a.mp3", top);
    WriteFile(share + "/Rock/Song.mp3", rock);
    ShareDir(share);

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
    EXPECT_EQ(lines[0].text, "Sharing MP3's...");
    EXPECT_EQ(lines[1].text, "Sharing 2 Files (0.00 GB)");
    EXPECT_EQ(lines[1].color, app_testing::kBlue);
    EXPECT_TRUE(window->core->GetShare().InSubdirectory());
    EXPECT_NE(printed.find("a.mp3\nDone with that one...\n"), std::string::npos);
    EXPECT_NE(printed.find("Song.mp3\nDone with that one...\n"), std::string::npos);
    EXPECT_NE(printed.find("got dir...\n"), std::string::npos);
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
    EXPECT_THAT(payloads, ElementsAre(a, song, a, song, a, song));
}

} // namespace
