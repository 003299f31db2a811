/*
 * Checks the directory chooser of the settings from its filter up to the messages it sends. The
 * filter is first tried on bare type strings, then inside a panel listing a real directory with
 * links in it. The remaining tests cover the additional button: its place beside Cancel, and how
 * the directory it sends differs from the one Open sends. Window state is read under the lock, and
 * effects of simulated input are awaited, since the window's own thread brings them about.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kits/app/AppDefs.h"
#include "kits/app/Message.h"
#include "kits/interface/Button.h"
#include "kits/interface/ListView.h"
#include "kits/interface/UserInput.h"
#include "kits/interface/Window.h"
#include "testing/PanelTestSupport.h"
#include "testing/TestSupport.h"
#include "windows/settings/OpenDirFilter.h"
#include "windows/settings/OpenDirPanel.h"

using prefs_test::ListedNames;
using prefs_test::RowOf;
using testing_support::WaitFor;

namespace {

using OpenDirPanelTest = prefs_test::PanelTest;

TEST(OpenDirFilter, AdmitsExactlyTheDirectoryAndVolumeTypes) {
    struct Case {
        const char* type;
        bool listed;
    };
    // The match covers the whole string and minds upper and lower case: one letter too many, a
    // suffix, a bare prefix or "be" for "Be" is refused, and so are an empty and a null type.
    const Case cases[] = {
        {"application/x-vnd.Be-directory", true},
        {"application/x-vnd.Be-volume", true},
        // A link without an entry to follow leads nowhere.
        {"application/x-vnd.Be-symlink", false},
        {"application/x-vnd.Be-directoryx", false},
        {"application/x-vnd.Be-volume/sub", false},
        {"application/x-vnd.Be-dir", false},
        {"application/x-vnd.Be-", false},
        {"application/x-vnd.be-directory", false},
        {"audio/x-mpeg", false},
        {"application/octet-stream", false},
        {"", false},
        {nullptr, false},
    };
    OpenDirFilter filter;
    for (const Case& c : cases) {
        // The null arguments show that the type alone is enough for the filter to decide.
        EXPECT_EQ(filter.Filter(nullptr, nullptr, nullptr, c.type), c.listed)
            << (c.type != nullptr ? c.type : "(no type)");
    }
}

TEST_F(OpenDirPanelTest, ListsDirectoriesAndLinksToThemOnly) {
    // One link leads to a file and one to nothing. Neither is listed, while ToMusic is, so a link
    // is judged by what it leads to.
    std::filesystem::create_symlink(root + "/song.mp3", root + "/ToSong");
    std::filesystem::create_symlink(root + "/Gone", root + "/Dangling");
    // Declared before the panel, which is given its address, so that it is destroyed after it.
    OpenDirFilter filter;
    OpenDirPanel panel(&target, &filter);
    panel.SetPanelDirectory(root.c_str());
    EXPECT_EQ(ListedNames(panel.Window()),
              (std::vector<std::string>{"Albums", "Music", "ToMusic"}));
}

TEST_F(OpenDirPanelTest, ExtraButtonSitsTenPointsLeftOfCancelAndFollowsTheCorner) {
    OpenDirFilter filter;
    OpenDirPanel panel(&target, &filter);
    BWindow* window = panel.Window();
    ASSERT_TRUE(window->Lock());
    BButton* cancel = dynamic_cast<BButton*>(window->ChildAt(0)->FindView("cancel button"));
    BButton* extra = panel.CurrentDirButton();
    ASSERT_NE(cancel, nullptr);
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(extra, window->FindView("current dir button"));
    EXPECT_STREQ(extra->Label(), "Select Current Directory");
    EXPECT_EQ(extra->Parent(), cancel->Parent());
    const float labelWidth = cancel->StringWidth("Select Current Directory");
    const BRect before = extra->Frame();
    // With Cancel's left edge at 300, say, the button ends at 290. Its width is that of its label
    // plus 40, and it shares Cancel's top and bottom.
    EXPECT_FLOAT_EQ(before.right, cancel->Frame().left - 10);
    EXPECT_FLOAT_EQ(before.Width(), labelWidth + 40);
    EXPECT_FLOAT_EQ(before.top, cancel->Frame().top);
    EXPECT_FLOAT_EQ(before.bottom, cancel->Frame().bottom);
    const BRect bounds = window->Bounds();
    window->Unlock();

    panel.Show();
    // Grows the window by 60 and 40. Both buttons should move by just that much and keep their
    // size, so the gap of ten stays.
    ASSERT_EQ(kits::SimulateResize(window, bounds.Width() + 60, bounds.Height() + 40), B_OK);
    // The resize takes effect on the window's thread, so the new width is polled, with the lock
    // released between tries.
    ASSERT_TRUE(WaitFor([&] {
        window->Lock();
        const bool resized = window->Bounds().Width() == bounds.Width() + 60;
        window->Unlock();
        return resized;
    }));
    window->Lock();
    const BRect after = extra->Frame();
    EXPECT_FLOAT_EQ(after.left, before.left + 60);
    EXPECT_FLOAT_EQ(after.top, before.top + 40);
    EXPECT_FLOAT_EQ(after.Width(), before.Width());
    EXPECT_FLOAT_EQ(after.right, cancel->Frame().left - 10);
    window->Unlock();
}

TEST_F(OpenDirPanelTest, CurrentDirectoryButtonSendsTheDirectoryMovedIntoAndStaysOpen) {
    OpenDirFilter filter;
    OpenDirPanel panel(&target, &filter);
    panel.SetPanelDirectory(root.c_str());
    panel.Show();
    auto* list = View<BListView>(panel, "file list");
    ASSERT_EQ(kits::SimulateInvokeRow(list, RowOf(panel.Window(), "Music")), B_OK);
    // The listing must be that of Music before the row of "Live" can be looked up.
    ASSERT_TRUE(WaitFor([&] { return PanelDirectory(panel) == root + "/Music"; }));
    // Live is now selected but not entered, which sets the two buttons apart: the additional one
    // sends Music, Open sends Music/Live.
    ASSERT_EQ(kits::SimulateSelectRow(list, RowOf(panel.Window(), "Live")), B_OK);

    ASSERT_EQ(kits::SimulateClick(panel.CurrentDirButton()), B_OK);
    ASSERT_TRUE(WaitFor([&] { return log->Count(MSG_SELECT_CURRENT_DIR) == 1; }));
    EXPECT_EQ(log->LatestRefPath(MSG_SELECT_CURRENT_DIR), root + "/Music");
    EXPECT_TRUE(panel.IsShowing());

    // Open sends the selected directory itself and hides the chooser.
    ASSERT_EQ(kits::SimulateClick(View<BButton>(panel, "default button")), B_OK);
    ASSERT_TRUE(WaitFor([&] { return log->Count(B_REFS_RECEIVED) == 1; }));
    EXPECT_EQ(log->LatestRefPath(B_REFS_RECEIVED), root + "/Music/Live");
    EXPECT_TRUE(WaitFor([&] { return !panel.IsShowing(); }));
}

} // namespace
