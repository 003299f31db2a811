#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "kits/app/AppDefs.h"
#include "kits/app/Message.h"
#include "kits/app/Messenger.h"
#include "kits/interface/Button.h"
#include "kits/interface/ListView.h"
#include "kits/interface/TextControl.h"
#include "kits/interface/UserInput.h"
#include "kits/interface/Window.h"
#include "kits/storage/StorageDefs.h"
#include "kits/tracker/FilePanel.h"
#include "testing/PanelTestSupport.h"
#include "testing/TestSupport.h"

using prefs_test::ListedNames;
using prefs_test::PathOf;
using prefs_test::RowOf;
using testing_support::WaitFor;

namespace {

// Admits one type and remembers the type text of every entry it was asked about.
class TypeFilter : public BRefFilter {
public:
    explicit TypeFilter(std::string admitted) : admitted_(std::move(admitted)) {}

    bool Filter(const entry_ref* ref, BNode*, struct stat*, const char* filetype) override {
        std::lock_guard<std::mutex> hold(lock_);
        seen_[ref->name] = filetype;
        return admitted_ == filetype;
    }

    std::map<std::string, std::string> Seen() {
        std::lock_guard<std::mutex> hold(lock_);
        return seen_;
    }

private:
    std::string admitted_;
    std::mutex lock_;
    std::map<std::string, std::string> seen_;
};

// Counts its selection hooks and notes the thread they ran on.
class CountingPanel : public BFilePanel {
public:
    using BFilePanel::BFilePanel;
    ~CountingPanel() override { CloseWindow(); }

    void SelectionChanged() override {
        hookThread = find_thread(nullptr);
        calls++;
    }

    std::atomic<int> calls{0};
    std::atomic<thread_id> hookThread{-1};
};

using FilePanelTest = prefs_test::PanelTest;

TEST_F(FilePanelTest, ListsWhatTheFilterAdmitsWithFoldersFirstAndNoDotEntries) {
    BFilePanel all(B_OPEN_PANEL, &target);
    all.SetPanelDirectory(root.c_str());
    EXPECT_EQ(ListedNames(all.Window()),
              (std::vector<std::string>{"Albums", "Music", "ToMusic", "notes.txt", "song.mp3"}));

    TypeFilter filter("audio/x-mpeg");
    BFilePanel filtered(B_OPEN_PANEL, &target, nullptr, 0, true, nullptr, &filter);
    filtered.SetPanelDirectory(root.c_str());
    EXPECT_EQ(ListedNames(filtered.Window()), std::vector<std::string>{"song.mp3"});
    const std::map<std::string, std::string> seen = filter.Seen();
    EXPECT_EQ(seen.at("Albums"), "application/x-vnd.Be-directory");
    EXPECT_EQ(seen.at("ToMusic"), "application/x-vnd.Be-symlink");
    EXPECT_EQ(seen.at("song.mp3"), "audio/x-mpeg");
    EXPECT_EQ(seen.at("notes.txt"), "application/octet-stream");
    EXPECT_EQ(seen.count(".cache"), 0u);
}

TEST_F(FilePanelTest, DoubleClickEntersAFolderOrALinkedFolderAndUpGoesBack) {
    BFilePanel panel(B_OPEN_PANEL, &target);
    panel.SetPanelDirectory(root.c_str());
    panel.Show();
    auto* list = View<BListView>(panel, "file list");
    auto* up = View<BButton>(panel, "up button");
    ASSERT_NE(list, nullptr);
    ASSERT_NE(up, nullptr);

    ASSERT_EQ(kits::SimulateInvokeRow(list, RowOf(panel.Window(), "Music")), B_OK);
    ASSERT_TRUE(WaitFor([&] { return PanelDirectory(panel) == root + "/Music"; }));
    EXPECT_EQ(ListedNames(panel.Window()), std::vector<std::string>{"Live"});

    ASSERT_EQ(kits::SimulateClick(up), B_OK);
    ASSERT_TRUE(WaitFor([&] { return PanelDirectory(panel) == root; }));

    ASSERT_EQ(kits::SimulateInvokeRow(list, RowOf(panel.Window(), "ToMusic")), B_OK);
    ASSERT_TRUE(WaitFor([&] { return PanelDirectory(panel) == root + "/Music"; }));
    EXPECT_TRUE(panel.IsShowing());
    EXPECT_EQ(log->Count(B_REFS_RECEIVED), 0u);
}

TEST_F(FilePanelTest, APathTypedAtTheTopAndEndedWithEnterIsShown) {
    BFilePanel panel(B_OPEN_PANEL, &target);
    panel.SetPanelDirectory(root.c_str());
    panel.Show();
    auto* field = View<BTextControl>(panel, "path field");
    ASSERT_NE(field, nullptr);
    auto fieldText = [&] {
        panel.Window()->Lock();
        std::string text = field->Text();
        panel.Window()->Unlock();
        return text;
    };
    // The field shows the folder the panel is in.
    EXPECT_EQ(fieldText(), root);
    const std::string home = std::getenv("HOME");
    const struct {
        std::string typed;
        std::string shown;
    } cases[] = {
        {root + "/Music/Live", root + "/Music/Live"},
        // Not a folder: the panel stays where it was.
        {root + "/song.mp3", root + "/Music/Live"},
        {root + "/Nowhere", root + "/Music/Live"},
        {root, root},
        // Relative to the folder shown, through a link.
        {"ToMusic", root + "/Music"},
        {"~", home},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(kits::SimulateTyping(field, c.typed.c_str(), true), B_OK);
        EXPECT_TRUE(WaitFor([&] { return PanelDirectory(panel) == c.shown; }))
            << c.typed << " shows " << PanelDirectory(panel);
    }
    // After a move the field shows the new folder; a refused path stays typed.
    EXPECT_EQ(fieldText(), home);
    ASSERT_EQ(kits::SimulateTyping(field, (root + "/Nowhere").c_str(), true), B_OK);
    ASSERT_EQ(kits::SimulateTyping(field, (root + "/Nowhere").c_str(), true), B_OK);
    EXPECT_EQ(PanelDirectory(panel), home);
    EXPECT_EQ(fieldText(), root + "/Nowhere");
}

TEST_F(FilePanelTest, OpenSendsTheSelectedFileWithThePanelsMessageAndHides) {
    BMessage message('Tpck');
    BFilePanel panel(B_OPEN_PANEL, &target, nullptr, 0, false, &message);
    panel.SetPanelDirectory(root.c_str());
    panel.Show();
    auto* list = View<BListView>(panel, "file list");
    auto* open = View<BButton>(panel, "default button");

    // A folder selected in a panel for files is entered, not sent.
    ASSERT_EQ(kits::SimulateSelectRow(list, RowOf(panel.Window(), "Albums")), B_OK);
    ASSERT_EQ(kits::SimulateClick(open), B_OK);
    ASSERT_TRUE(WaitFor([&] { return PanelDirectory(panel) == root + "/Albums"; }));
    panel.SetPanelDirectory(root.c_str());

    ASSERT_EQ(kits::SimulateSelectRow(list, RowOf(panel.Window(), "song.mp3")), B_OK);
    ASSERT_EQ(kits::SimulateClick(open), B_OK);
    ASSERT_TRUE(WaitFor([&] { return log->Count('Tpck') == 1; }));
    EXPECT_EQ(log->LatestRefPath('Tpck'), root + "/song.mp3");
    EXPECT_TRUE(WaitFor([&] { return !panel.IsShowing(); }));
    EXPECT_EQ(log->Count(B_REFS_RECEIVED), 0u);
}

TEST_F(FilePanelTest, CancelAndTheCloseBoxHideThePanelAndSendCancel) {
    BFilePanel panel(B_OPEN_PANEL, &target);
    panel.Show();
    ASSERT_EQ(kits::SimulateClick(View<BButton>(panel, "cancel button")), B_OK);
    ASSERT_TRUE(WaitFor([&] { return log->Count(B_CANCEL) == 1; }));
    EXPECT_FALSE(panel.IsShowing());
    const BMessage cancel = log->Received(B_CANCEL).front();
    EXPECT_EQ(cancel.GetInt32("old_what", 0), static_cast<int32>(B_REFS_RECEIVED));
    EXPECT_EQ(cancel.GetPointer("source"), &panel);

    panel.Show();
    ASSERT_TRUE(panel.IsShowing());
    ASSERT_EQ(kits::SimulateClose(panel.Window()), B_OK);
    ASSERT_TRUE(WaitFor([&] { return log->Count(B_CANCEL) == 2; }));
    EXPECT_FALSE(panel.IsShowing());
}

TEST_F(FilePanelTest, SelectionHookRunsOnThePanelsThreadForSelectionsAndMoves) {
    CountingPanel panel(B_OPEN_PANEL, &target);
    panel.SetPanelDirectory(root.c_str());
    panel.Show();
    ASSERT_TRUE(WaitFor([&] { return panel.calls >= 1; }));
    const int afterMove = panel.calls;
    auto* list = View<BListView>(panel, "file list");
    ASSERT_EQ(kits::SimulateSelectRow(list, RowOf(panel.Window(), "notes.txt")), B_OK);
    ASSERT_TRUE(WaitFor([&] { return panel.calls > afterMove; }));
    EXPECT_EQ(panel.hookThread.load(), panel.Window()->Thread());

    entry_ref selected;
    panel.Rewind();
    ASSERT_EQ(panel.GetNextSelectedRef(&selected), B_OK);
    EXPECT_EQ(PathOf(selected), root + "/notes.txt");
    EXPECT_EQ(panel.GetNextSelectedRef(&selected), B_ENTRY_NOT_FOUND);
}

} // namespace
