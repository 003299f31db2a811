#include <gtest/gtest.h>

#include <QApplication>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

#include "MainWindowFixture.h"
#include "app/Commands.h"
#include "kits/interface/TextView.h"
#include "kits/render/qt/Screenshot.h"
#include "testing/TestNetwork.h"

namespace app_testing {
namespace {

using kits::qt::GrabWindowPixel;
using kits::qt::IsWindowSynced;
using kits::qt::ProcessEventsUntil;
using kits::qt::SaveWindowScreenshot;
using kits::qt::ScreenshotDir;

using MainWindowScreenshot = MainWindowTest;

// Renders the main window with the Qt renderer after a login on the test
// network, with a line of each kind, and saves it.
TEST_F(MainWindowScreenshot, MenusAndColouredLogAfterALogin) {
    testing_support::TestNetwork network;
    ASSERT_TRUE(network.IsRunning());
    WriteSettings("127.0.0.1:" + std::to_string(network.IndexPort()));
    OpenWindow();
    Post(MSG_CONNECT);
    ASSERT_TRUE(ProcessEventsUntil([&] { return HasLine("Welcome to the Quaver test network."); }));
    window->LogMessage("An error line", LOG_ERROR);
    window->LogMessage("A message line", LOG_MESSAGE);

    EXPECT_TRUE(SaveWindowScreenshot(window, (ScreenshotDir() + "/main-window.png").c_str()));
    // The log's background is black, below the menu bar and left of the
    // scroll bar.
    rgb_color pixel{};
    ASSERT_TRUE(GrabWindowPixel(window, BPoint(480, 250), &pixel));
    EXPECT_EQ(pixel.red, 0);
    EXPECT_EQ(pixel.green, 0);
    EXPECT_EQ(pixel.blue, 0);
}

// The Qt log follows the model's cap: lines dropped from the model's start
// leave its shown text, not only the model's.
TEST_F(MainWindowScreenshot, TheShownLogDropsTheLinesTheModelDrops) {
    WriteSettings("127.0.0.1:1");
    OpenWindow();
    auto shown = [] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            for (QTextEdit* edit : top->findChildren<QTextEdit*>()) {
                if (edit->document()->blockCount() > 100)
                    return edit;
            }
        }
        return static_cast<QTextEdit*>(nullptr);
    };
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 2400; ++i)
            window->LogMessage(("line " + std::to_string(round * 2400 + i)).c_str(),
                               i % 2 == 0 ? LOG_STATUS : LOG_ERROR);
        ASSERT_TRUE(ProcessEventsUntil([&] { return IsWindowSynced(window); }));
    }
    QTextEdit* edit = shown();
    ASSERT_NE(edit, nullptr);
    // 5,000 lines and the empty block after the last newline.
    EXPECT_EQ(edit->document()->blockCount(), LogWindow::kMaxLogLines + 1);
    EXPECT_EQ(edit->document()->firstBlock().text().toStdString(), "line 2200");
    EXPECT_EQ(edit->document()->lastBlock().previous().text().toStdString(), "line 7199");
}

} // namespace
} // namespace app_testing
