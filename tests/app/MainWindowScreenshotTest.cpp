#include <gtest/gtest.h>

#include "MainWindowFixture.h"
#include "app/Commands.h"
#include "kits/render/qt/Screenshot.h"
#include "testing/TestNetwork.h"

namespace app_testing {
namespace {

using kits::qt::GrabWindowPixel;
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

} // namespace
} // namespace app_testing
