/*
 * Fills a settings form, opens its directory chooser and draws both with the Qt renderer, saving a
 * picture of each and checking single pixels against the views' colours. The test's own thread has
 * to run Qt's events while it waits, so it uses ProcessEventsUntil where other conditions are
 * pending. Positions and colours are read under the window's lock, and pixels are grabbed after it
 * is released. The end follows a strict order: the windows, their threads, the preferences, then
 * the log that receives the saved settings.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "kits/app/Messenger.h"
#include "kits/interface/Button.h"
#include "kits/interface/ListView.h"
#include "kits/interface/UserInput.h"
#include "kits/render/qt/Screenshot.h"
#include "settings/Preferences.h"
#include "testing/PanelTestSupport.h"
#include "testing/PostedSettingsCommands.h"
#include "testing/QtTeardown.h"
#include "testing/TestSupport.h"
#include "windows/settings/OpenDirPanel.h"
#include "windows/settings/PrefsWindow.h"

using kits::qt::GrabWindowPixel;
using kits::qt::ProcessEventsUntil;
using kits::qt::SaveWindowScreenshot;
using kits::qt::ScreenshotDir;
using testing_support::TempDir;

namespace {

// The colour of the pixel at where, in window coordinates; black when the
// window is not shown.
rgb_color PixelAt(BWindow* window, BPoint where) {
    // A failed grab gives black with alpha 0, and since SameColor ignores alpha it equals solid
    // black. No check here expects black, so a window that is not shown fails them.
    rgb_color pixel{};
    if (!GrabWindowPixel(window, where, &pixel))
        return rgb_color{0, 0, 0, 0};
    return pixel;
}

bool SameColor(rgb_color a, rgb_color b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

std::string Text(rgb_color c) {
    return std::to_string(c.red) + "," + std::to_string(c.green) + "," + std::to_string(c.blue);
}

// A macro, so that a failure is reported at the line that uses it. The pixel is grabbed once, and
// the message prints the very value compared. The arguments where and expected are evaluated more
// than once, so they should have no side effects.
#define EXPECT_PIXEL(window, where, expected)                                                      \
    do {                                                                                           \
        const rgb_color seen = PixelAt(window, where);                                             \
        EXPECT_TRUE(SameColor(seen, expected)) << "at " << (where).x << "," << (where).y << ": "   \
                                               << Text(seen) << ", not " << Text(expected);        \
    } while (false)

// Renders the form and a chooser with the Qt renderer and saves both.
TEST(PrefsScreenshots, FormAndChooser) {
    TempDir config;
    // Set before the preferences are created, so that a lookup of the configuration directory ends
    // in the temporary one.
    setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
    TempDir music;
    const std::string root = prefs_test::Canonical(music.Path().string());
    for (const char* folder : {"Albums", "Live Recordings", "Music", "Podcasts", "Singles"})
        std::filesystem::create_directory(root + "/" + folder);
    prefs_test::MakeFile(root + "/playlist.m3u");

    auto* log = new prefs_test::MessageLog;
    log->Run();
    // Refers to the log through a messenger, and the preferences in turn get its address, which is
    // why the three are created in this order.
    testing_support::PostedSettingsCommands saved{BMessenger(log)};
    auto prefs = std::make_unique<Preferences>(&saved);
    prefs->InitPreferences();
    prefs->SetUser("alice");
    prefs->SetPassword("s3cret");
    prefs->SetPort("6699");
    prefs->SetConnection("8");
    prefs->SetEmail("alice@example.org");
    prefs->SetShareDir((root + "/Music").c_str());
    // A long path shows its end.
    prefs->SetDownloadPath(
        "/home/alice/Music/Collections/Downloaded From The Network/Quaver Downloads");
    prefs->SetServer("server.napster.com");
    // Left empty on purpose for the pixel check of an empty entry box further down.
    prefs->SetIndex("");

    auto* window = new PrefsWindow("Preferences", prefs.get());
    BMessenger windowMessenger(window);
    window->Show();
    const std::string dir = ScreenshotDir();
    EXPECT_TRUE(SaveWindowScreenshot(window, (dir + "/prefs-form.png").c_str()));
    // The form's ground between two rows, and the insides of a filled and
    // an empty entry box, clear of their texts.
    ASSERT_TRUE(window->Lock());
    const rgb_color ground = window->FindView("CoveringView")->ViewColor();
    // Picks a point 10 left of the box's right edge, halfway down: a box from 100 to 300 across
    // and 40 to 60 down gives (290, 50). The text must end before that point. Call it with the
    // window locked, as it reads the view's geometry.
    const auto clearOfText = [&](const char* name) {
        const BView* field = window->FindView(name);
        const BRect frame = field->ConvertToWindow(field->Bounds());
        return BPoint(frame.right - 10, (frame.top + frame.bottom) / 2);
    };
    const BPoint user = clearOfText("txtUsername");
    const BPoint index = clearOfText("txtIndex");
    window->Unlock();
    const rgb_color white = {255, 255, 255, 255};
    EXPECT_PIXEL(window, BPoint(2, 2), ground);
    EXPECT_PIXEL(window, user, white);
    EXPECT_PIXEL(window, index, white);
    // If the two colours were the same, the checks above could not tell the form from its boxes.
    EXPECT_FALSE(SameColor(ground, white));

    window->Lock();
    auto* browse = dynamic_cast<BButton*>(window->FindView("Browse"));
    window->Unlock();
    ASSERT_EQ(kits::SimulateClick(browse), B_OK);
    OpenDirPanel* chooser = nullptr;
    // The window makes the chooser in answer to the click. The lock is taken anew for each try, so
    // that the window's thread gets its turn in between.
    ASSERT_TRUE(ProcessEventsUntil([&] {
        window->Lock();
        chooser = window->DirPanel();
        window->Unlock();
        return chooser != nullptr;
    }));
    chooser->SetPanelDirectory(root.c_str());
    chooser->Window()->Lock();
    auto* list = dynamic_cast<BListView*>(chooser->Window()->FindView("file list"));
    chooser->Window()->Unlock();
    ASSERT_EQ(kits::SimulateSelectRow(list, prefs_test::RowOf(chooser->Window(), "Music")), B_OK);
    // The picture must not be taken before the selection has arrived, or the row would still be
    // drawn unselected.
    ASSERT_TRUE(ProcessEventsUntil([&] {
        chooser->Window()->Lock();
        const bool selected = list->CurrentSelection() >= 0;
        chooser->Window()->Unlock();
        return selected;
    }));
    EXPECT_TRUE(SaveWindowScreenshot(chooser->Window(), (dir + "/prefs-chooser.png").c_str()));
    // The chosen row is drawn in the selection colour from edge to edge, the
    // row above it in the list's own.
    chooser->Window()->Lock();
    // Other folders are listed before Music, so there is a row above it to compare with.
    const int32 chosen = prefs_test::RowOf(chooser->Window(), "Music");
    const BRect chosenRow = list->ConvertToWindow(list->ItemFrame(chosen));
    const BRect rowAbove = list->ConvertToWindow(list->ItemFrame(chosen - 1));
    const rgb_color listColor = list->ViewColor();
    chooser->Window()->Unlock();
    const rgb_color selection = ui_color(B_MENU_SELECTION_BACKGROUND_COLOR);
    // Halfway across the row, to the right of the short folder names, so that no letter is hit.
    const float clear = (chosenRow.left + chosenRow.right) / 2;
    EXPECT_PIXEL(chooser->Window(), BPoint(clear, (chosenRow.top + chosenRow.bottom) / 2),
                 selection);
    // One point inside the row's corner, to show that the colour starts at the edge and not just
    // behind the name.
    EXPECT_PIXEL(chooser->Window(), BPoint(chosenRow.left + 1, chosenRow.top + 1), selection);
    EXPECT_PIXEL(chooser->Window(), BPoint(clear, (rowAbove.top + rowAbove.bottom) / 2), listColor);
    EXPECT_FALSE(SameColor(selection, listColor));

    // Every looper thread must be gone before the process's statics are: one
    // that ends after Qt's thread storage has gone crashes or leaks on its way.
    chooser->Window()->Lock();
    // The thread ids are noted while both windows exist; after Quit the window pointers must not
    // be used any more.
    const thread_id chooserThread = chooser->Window()->Thread();
    chooser->Window()->Unlock();
    ASSERT_TRUE(window->Lock());
    const thread_id windowThread = window->Thread();
    // Quit wants the looper locked and destroys the window, so no Unlock follows. From here the
    // messenger is what tells whether the window still exists.
    window->Quit();
    EXPECT_TRUE(ProcessEventsUntil([&] { return !windowMessenger.IsValid(); }));
    status_t ignored;
    (void)wait_for_thread(windowThread, &ignored);
    (void)wait_for_thread(chooserThread, &ignored);
    // The window was given a pointer to the preferences, so they go after it. The log comes last,
    // as it is the target of what the preferences post.
    prefs.reset();
    testing_support::QuitAndJoin(log);
}

} // namespace
