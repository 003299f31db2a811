/*
 * Runs the search window on the Qt backend, fills it with four result lines, selects the last one
 * and checks the colours of single pixels, saving a picture on the way. Waits go through
 * ProcessEventsUntil, so that Qt's events are handled while the test's thread waits. The window's
 * commands go to a plain looper, as the test does not look at them; it is quit after the window
 * that posts to it.
 */
#include <gtest/gtest.h>

#include <string>

#include "kits/app/Application.h"
#include "kits/app/Looper.h"
#include "kits/app/Message.h"
#include "kits/app/Messenger.h"
#include "kits/interface/ListView.h"
#include "kits/interface/UserInput.h"
#include "kits/kernel/OS.h"
#include "kits/render/qt/Screenshot.h"
#include "search/SearchMessages.h"
#include "testing/PostedCommands.h"
#include "testing/QtTeardown.h"
#include "testing/WindowPixels.h"
#include "windows/search/FindWindow.h"

namespace {

using kits::qt::ProcessEventsUntil;
using kits::qt::SaveWindowScreenshot;
using kits::qt::ScreenshotDir;
using testing_support::PixelIs;

// Renders the search window with Qt: the header and four result rows, the
// fourth selected, and saves it.
TEST(FindWindowScreenshot, HeaderAndShadedAndSelectedRows) {
    BApplication app("application/x-vnd.Fernhill-Quaver-search-screenshot");
    BLooper* commands = new BLooper("commands");
    commands->Run();
    testing_support::PostedCommands posted{BMessenger(commands)};
    FindWindow* window = new FindWindow(BRect(50, 50, 949, 449), "Quaver Find", posted, posted);
    const BMessenger messenger(window);
    window->Show();

    const char* lines[] = {
        "\"C:\\Music\\Demo Band - First Song.mp3\" 0123 3462912 128 44100 216 demofan 16777343 8",
        "\"C:\\Music\\Demo Band - Second Song.mp3\" 4567 5194368 192 44100 216 loopfan 16777343 2",
        "\"/home/packet/Packet Choir - Sixteen Bits.mp3\" 89ab 4329600 160 48000 216 choir 1 7",
        "\"Null Modem - Handshake.mp3\" cdef 8658944 320 44100 216 modem 16777343 10",
    };
    for (const char* line : lines) {
        BMessage result(MSG_ADD_RESULT);
        result.AddString("result", line);
        ASSERT_EQ(messenger.SendMessage(&result), B_OK);
    }
    // Gives -1 when the window cannot be locked. That never equals the expected 4, so the wait
    // goes on.
    auto rows = [&] {
        if (!messenger.LockTarget())
            return -1;
        const int32 count = window->resultList->CountItems();
        window->Unlock();
        return count;
    };
    ASSERT_TRUE(ProcessEventsUntil([&] { return rows() == 4; }));
    ASSERT_EQ(kits::SimulateSelectRow(window->resultList, 3), B_OK);

    // Header at y 150 to 169; rows of 16 pixels from y 170 on: the second
    // shaded, the fourth selected (and shaded too).
    const float x = 320;
    const rgb_color selected = {56, 117, 215, 255};
    // Row index 3 covers y 218 to 233, from 170 + 3 * 16, so 225 lies inside it. Waiting for this
    // colour as well as for the sync keeps the picture from being taken before the selection is
    // drawn.
    ASSERT_TRUE(ProcessEventsUntil([&] {
        return kits::qt::IsWindowSynced(window) && PixelIs(window, BPoint(x, 225), selected);
    }));
    EXPECT_TRUE(SaveWindowScreenshot(window, (ScreenshotDir() + "/find-window.png").c_str()));
    EXPECT_TRUE(PixelIs(window, BPoint(x, 150), {0, 0, 0, 255}));
    EXPECT_TRUE(PixelIs(window, BPoint(x, 151), {200, 200, 200, 255}));
    EXPECT_TRUE(PixelIs(window, BPoint(x, 156), {180, 180, 180, 255}));
    // The second row covers y 186 to 201.
    EXPECT_TRUE(PixelIs(window, BPoint(x, 193), {240, 240, 255, 255}));
    ASSERT_TRUE(messenger.LockTarget());
    // Read under the lock, then expected at y 178 and 210, inside the unshaded first row (170 to
    // 185) and third row (202 to 217).
    const rgb_color listColor = window->resultList->ViewColor();
    window->Unlock();
    EXPECT_TRUE(PixelIs(window, BPoint(x, 178), listColor));
    EXPECT_TRUE(PixelIs(window, BPoint(x, 210), listColor));

    // A fatal failure inside a helper ends only the helper. The macro ends the test too, so the
    // looper is not quit while the window may still post to it.
    ASSERT_NO_FATAL_FAILURE(testing_support::QuitShownWindow(window, messenger));
    testing_support::QuitAndJoin(commands);
}

} // namespace
