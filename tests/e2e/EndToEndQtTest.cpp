// Two copies of Quaver as users run them: each a process that renders its
// windows with the Qt renderer (on the offscreen platform), meeting through
// the test network, driven by Qt's own mouse and key events on the widgets. At each step every
// shown window of each copy is saved as a picture, and a few pixels show that the step reached the
// screen.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EndToEndFixture.h"
#include "windows/common/SearchColumns.h"

namespace e2e {
namespace {

struct Color {
    int red;
    int green;
    int blue;
};

// The main window's log: black, with status lines in blue.
constexpr Color kLogBackground = {0, 0, 0};
constexpr Color kStatusText = {0, 0, 255};
// A status bar's filled part, and the white of the rest.
constexpr Color kBarFill = {50, 150, 255};
constexpr Color kBarEmpty = {255, 255, 255};
constexpr Color kSelectedRow = {kSelectedRowColor.red, kSelectedRowColor.green,
                                kSelectedRowColor.blue};
constexpr Color kRowText = {kRowTextColor.red, kRowTextColor.green, kRowTextColor.blue};
// Rows of the result list are 16 pixels high.
constexpr int kRowHeight = 16;

std::string ScreenshotFolder() {
    const char* binary = std::getenv("QUAVER_BINARY_DIR");
    const std::filesystem::path folder =
        std::filesystem::path(binary != nullptr ? binary : ".") / "screenshots";
    std::filesystem::create_directories(folder);
    return folder.string();
}

bool IsPng(const std::string& path) {
    return Contents(path).rfind("\x89PNG\r\n\x1a\n", 0) == 0;
}

class EndToEndQtTest : public EndToEndFixture {
protected:
    EndToEndQtTest() : EndToEndFixture(QUAVER_NODE_QT_PROGRAM) {}

    // Saves every shown window of copy as a picture for step; the titles of
    // the windows saved. Each picture must be a PNG.
    // Waits until copy shows exactly the windows titled expected: a transfer
    // window closes itself a few seconds after its last row ended.
    static bool WaitForWindows(Copy& copy, const std::multiset<std::string>& expected) {
        return WaitFor(
            [&] {
                std::multiset<std::string> titles;
                const std::optional<JsonValue> reply = copy.process.Command("windows");
                if (!reply || reply->Get("windows") == nullptr)
                    return false;
                for (const JsonValue& window : reply->Get("windows")->items)
                    titles.insert(window.String("title"));
                return titles == expected;
            },
            std::chrono::seconds(20));
    }

    std::multiset<std::string> Shoot(Copy& copy, const std::string& step) {
        QuaverProcess& q = copy.process;
        const std::string prefix = ScreenshotFolder() + "/e2e-qt-" + step + "-" + q.name;
        std::multiset<std::string> titles;
        const std::optional<JsonValue> reply = q.Command("screenshots\t" + prefix);
        EXPECT_TRUE(reply && reply->Get("shots") != nullptr) << q.name << " saved no pictures";
        if (!reply || reply->Get("shots") == nullptr)
            return titles;
        for (const JsonValue& shot : reply->Get("shots")->items) {
            EXPECT_TRUE(shot.Bool("ok")) << shot.String("title");
            EXPECT_TRUE(IsPng(shot.String("path"))) << shot.String("path");
            titles.insert(shot.String("title"));
        }
        return titles;
    }

    // The pixels of view (rows top to bottom of it, when given) in copy's
    // window title within tolerance of color, and the number of pixels
    // looked at; -1 when the window or view is not shown.
    struct Count {
        long count = -1;
        long area = 0;
    };
    static Count Pixels(QuaverProcess& q, const std::string& title, const std::string& view,
                        Color color, int tolerance, std::optional<std::pair<int, int>> rows = {}) {
        std::string command = "pixels\t" + title + "\t" + view + "\t" + std::to_string(color.red) +
                              "\t" + std::to_string(color.green) + "\t" +
                              std::to_string(color.blue) + "\t" + std::to_string(tolerance);
        if (rows)
            command += "\t" + std::to_string(rows->first) + "\t" + std::to_string(rows->second);
        const std::optional<JsonValue> reply = q.Command(command);
        Count count;
        if (reply) {
            count.count = reply->Int("count");
            count.area = reply->Int("area");
        }
        return count;
    }

    static std::pair<int, int> Row(int index) {
        return {index * kRowHeight, index * kRowHeight + kRowHeight - 1};
    }
};

TEST_F(EndToEndQtTest, TwoCopiesSearchAndDownloadWithTheirWindowsOnScreen) {
    // Dave, a scripted user, stops halfway through every file he sends, so
    // that a transfer window stays open long enough to be seen.
    TempDir peerFiles;
    TestPeerOptions dave;
    dave.nick = "dave";
    dave.shareDir = peerFiles / "dave";
    dave.generate = 1;
    dave.firstSong = kMessageOfTheDay;
    dave.misbehave = "stall";
    ASSERT_TRUE(network->AddPeer(dave).has_value());

    std::unique_ptr<Copy> alice = StartCopy("alice", kSixteenBits, false);
    std::unique_ptr<Copy> bob = StartCopy("bob", kLocalhostBlues, true);
    QuaverProcess& a = alice->process;
    QuaverProcess& b = bob->process;

    // Started: the main window's log shows the greeting, and its last
    // lines are still empty.
    const std::pair<int, int> lastLines = {-60, -5};
    for (Copy* copy : {alice.get(), bob.get()}) {
        EXPECT_EQ(Shoot(*copy, "1-started"), std::multiset<std::string>{"Quaver"});
        const Count black =
            Pixels(copy->process, "Quaver", "Log Window", kLogBackground, 0, lastLines);
        EXPECT_EQ(black.count, black.area) << copy->process.name;
        EXPECT_GT(Pixels(copy->process, "Quaver", "Log Window", kStatusText, 60).count, 20)
            << copy->process.name << ": the greeting";
    }

    // Logged in: the log has moved on, and its last lines are the server's
    // status lines, in blue on black.
    LogIn(*alice);
    LogIn(*bob);
    for (Copy* copy : {alice.get(), bob.get()}) {
        EXPECT_EQ(Shoot(*copy, "2-logged-in"), std::multiset<std::string>{"Quaver"});
        const Count blue =
            Pixels(copy->process, "Quaver", "Log Window", kStatusText, 60, lastLines);
        EXPECT_GT(blue.count, 20) << copy->process.name;
        EXPECT_LT(blue.count, blue.area / 2) << copy->process.name;
    }

    // Alice finds Bob's song: one row in her search window, drawn in the
    // row text colour, and nothing below it.
    std::vector<JsonValue> rows = Search(*alice, "Loopbacks", "Localhost");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].String("nick"), "bob");
    EXPECT_EQ(Shoot(*alice, "3-found"), (std::multiset<std::string>{"Quaver", "Quaver Find"}));
    EXPECT_EQ(Shoot(*bob, "3-found"), std::multiset<std::string>{"Quaver"});
    EXPECT_GT(Pixels(a, "Quaver Find", "Found", kRowText, 40, Row(0)).count, 10);
    EXPECT_EQ(Pixels(a, "Quaver Find", "Found", kRowText, 40, Row(2)).count, 0);
    EXPECT_EQ(Pixels(a, "Quaver Find", "Found", kSelectedRow, 0, Row(0)).count, 0);

    // She fetches it: the row is shown selected, and the file arrives whole.
    const std::string blues = "The Loopbacks - Localhost Blues.mp3";
    ASSERT_TRUE(a.Ok("get\t0"));
    EXPECT_TRUE(WaitForContents(alice->downloads + "/" + blues, Contents(bob->share + "/" + blues)))
        << a.LogText() << b.LogText();
    EXPECT_TRUE(b.WaitForLine("Transfer of " + bob->Announced(blues) + " to alice  successful"))
        << b.LogText();
    const Count selected = Pixels(a, "Quaver Find", "Found", kSelectedRow, 0, Row(0));
    EXPECT_GT(selected.count, selected.area / 2);
    // Both transfer windows close themselves once their rows have ended;
    // the Transfers list, opened by the run's first transfer, stays.
    EXPECT_TRUE(WaitForWindows(*alice, {"Quaver", "Quaver Find", "Transfers"}));
    EXPECT_TRUE(WaitForWindows(*bob, {"Quaver", "Transfers"}));
    EXPECT_EQ(Shoot(*alice, "4-fetched"),
              (std::multiset<std::string>{"Quaver", "Quaver Find", "Transfers"}));
    EXPECT_EQ(Shoot(*bob, "4-fetched"), (std::multiset<std::string>{"Quaver", "Transfers"}));

    // A download from Dave, searched with Enter and fetched with a double
    // click on its row, stops halfway: its transfer window shows a bar about
    // half filled.
    const std::string motd = "Quiet Servers - Message of the Day.mp3";
    const long half = static_cast<long>(Contents(dave.shareDir + "/" + motd).size() / 2);
    rows = Search(*alice, "Quiet Servers", "", true);
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_TRUE(a.Ok("fetch\t0"));
    ASSERT_TRUE(WaitFor([&] {
        const std::vector<JsonValue> transfers = TransferRows(a, "Quaver Download");
        return transfers.size() == 1 && transfers[0].Int("value") == half;
    })) << a.LogText();
    EXPECT_EQ(
        Shoot(*alice, "5-transfer"),
        (std::multiset<std::string>{"Quaver", "Quaver Find", "Quaver Download", "Transfers"}));
    const Count filled = Pixels(a, "Quaver Download", "Download Completion", kBarFill, 30);
    const Count empty = Pixels(a, "Quaver Download", "Download Completion", kBarEmpty, 10);
    EXPECT_GT(filled.count, 50) << "the filled part of the bar";
    EXPECT_GT(empty.count, 50) << "the part still to come";
    const double part = static_cast<double>(filled.count) / (filled.count + empty.count);
    EXPECT_GT(part, 0.35);
    EXPECT_LT(part, 0.65);

    // Cancelled, the transfer window goes from the screen.
    ASSERT_TRUE(a.Ok("cancel\tQuaver Download"));
    EXPECT_TRUE(WaitFor([&] { return TransferRows(a, "Quaver Download").empty(); }));
    EXPECT_TRUE(WaitForWindows(*alice, {"Quaver", "Quaver Find", "Transfers"}));
    EXPECT_EQ(Shoot(*alice, "6-cancelled"),
              (std::multiset<std::string>{"Quaver", "Quaver Find", "Transfers"}));
    EXPECT_EQ(Shoot(*bob, "6-cancelled"), (std::multiset<std::string>{"Quaver", "Transfers"}));

    EXPECT_EQ(a.Quit(), 0);
    EXPECT_EQ(b.Quit(), 0);
}

} // namespace
} // namespace e2e
