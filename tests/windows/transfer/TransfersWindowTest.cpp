#include "windows/transfer/TransfersWindow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "kits/app/AppDefs.h"
#include "kits/app/Messenger.h"
#include "kits/interface/Button.h"
#include "kits/interface/Desktop.h"
#include "kits/interface/DrawRecording.h"
#include "kits/interface/InterfaceDefs.h"
#include "kits/interface/ListView.h"
#include "kits/interface/MenuItem.h"
#include "kits/interface/PopUpMenu.h"
#include "kits/interface/UserInput.h"
#include "testing/TestSupport.h"
#include "transfer/TransferCommands.h"
#include "transfer/TransferFeed.h"
#include "windows/transfer/TransferHeader.h"
#include "windows/transfer/TransferRowItem.h"
#include "windows/transfer/TransfersWindowPlace.h"

namespace {

using testing_support::WaitFor;

constexpr bigtime_t kSecond = 1'000'000;

// The services' side of the commands: what the window asked, in order.
class RecordingCommands : public TransferCommands {
public:
    struct Call {
        std::string command;
        std::vector<uint64> ids;
        bool operator==(const Call&) const = default;
    };

    void Cancel(const std::vector<uint64>& ids) override { Add("Cancel", ids); }
    void Pause(const std::vector<uint64>& ids) override { Add("Pause", ids); }
    void Resume(const std::vector<uint64>& ids) override { Add("Resume", ids); }
    void Retry(const std::vector<uint64>& ids) override { Add("Retry", ids); }
    void FindOtherSources(const std::vector<uint64>& ids) override { Add("FindOtherSources", ids); }
    void Remove(const std::vector<uint64>& ids) override { Add("Remove", ids); }
    void ClearFinished() override { Add("ClearFinished", {}); }

    std::vector<Call> Calls() {
        std::lock_guard<std::mutex> hold(lock);
        return calls;
    }

private:
    void Add(const char* command, const std::vector<uint64>& ids) {
        std::lock_guard<std::mutex> hold(lock);
        calls.push_back({command, ids});
    }

    std::mutex lock;
    std::vector<Call> calls;
};

class RecordingDesktop : public kits::Desktop {
public:
    bool OpenFolder(const std::string& path) override {
        std::lock_guard<std::mutex> hold(lock);
        opened.push_back(path);
        return true;
    }
    void Notify(const kits::DesktopNotification&) override {}

    std::vector<std::string> Opened() {
        std::lock_guard<std::mutex> hold(lock);
        return opened;
    }

private:
    std::mutex lock;
    std::vector<std::string> opened;
};

TransferEvent Event(uint64 id, TransferState state, uint64 done = 0, uint64 size = 1'000'000,
                    TransferDirection direction = TransferDirection::Down) {
    TransferEvent event;
    event.id = id;
    event.state = state;
    event.done = done;
    event.size = size;
    event.direction = direction;
    event.user = direction == TransferDirection::Down ? "holder" : "fetcher";
    event.remoteName = "C:\\Music\\Song " + std::to_string(id) + ".mp3";
    event.localPath =
        "/downloads/d" + std::to_string(id % 2) + "/Song " + std::to_string(id) + ".mp3";
    return event;
}

class TransfersWindowTest : public ::testing::Test {
protected:
    void SetUp() override { Open(); }
    void TearDown() override { Close(); }

    void Open() {
        TransfersWindow::Links links;
        links.feed = &feed;
        links.commands = &commands;
        links.desktop = &desktop;
        links.downloadFolder = [] { return std::string("/downloads"); };
        links.placeFile = dir / "state/quaver/transfers-window";
        window = new TransfersWindow(links);
        messenger = BMessenger(window);
        window->Show();
    }
    void Close() {
        if (!messenger.IsValid())
            return;
        (void)messenger.SendMessage(B_QUIT_REQUESTED);
        EXPECT_TRUE(WaitFor([&] { return !messenger.IsValid(); }));
    }

    template <typename Work> auto Locked(Work work) {
        EXPECT_TRUE(messenger.LockTarget());
        auto result = work();
        window->Unlock();
        return result;
    }

    // Waits until the window shows rows whose ids are ids, top to bottom.
    ::testing::AssertionResult ShowsRows(const std::vector<uint64>& ids) {
        std::vector<uint64> shown;
        const bool matched = WaitFor([&] {
            shown = Locked([&] {
                std::vector<uint64> all;
                for (int32 i = 0; i < window->List()->CountItems(); i++)
                    all.push_back(static_cast<TransferRowItem*>(window->List()->ItemAt(i))->Id());
                return all;
            });
            return shown == ids;
        });
        if (matched)
            return ::testing::AssertionSuccess();
        std::string text;
        for (const uint64 id : shown)
            text += std::to_string(id) + " ";
        return ::testing::AssertionFailure() << "rows shown: " << text;
    }

    std::string Cell(uint64 id, size_t column) {
        return Locked([&] {
            TransferRowItem* item = window->ItemFor(id);
            return item != nullptr ? item->CellText(column) : std::string("(no row)");
        });
    }

    void SelectIds(const std::vector<uint64>& ids) {
        Locked([&] {
            window->List()->DeselectAll();
            for (const uint64 id : ids)
                window->List()->Select(window->List()->IndexOf(window->ItemFor(id)), true);
            return 0;
        });
    }

    // Presses the button for command once the window has caught up.
    void Press(uint32 command) {
        BButton* button = Locked([&] { return window->ButtonFor(command); });
        ASSERT_NE(button, nullptr);
        ASSERT_EQ(kits::SimulateClick(button), B_OK);
    }

    testing_support::TempDir dir;
    std::atomic<bigtime_t> now{100 * kSecond};
    TransferFeed feed{[this] { return now.load(); }};
    RecordingCommands commands;
    RecordingDesktop desktop;
    TransfersWindow* window = nullptr;
    BMessenger messenger;
};

TEST_F(TransfersWindowTest, DownloadsAndUploadsShareOneListNewestAtTheBottom) {
    feed.TransferChanged(Event(3, TransferState::Asking));
    feed.TransferChanged(Event(1, TransferState::Transferring, 1536, 4 * 1024 * 1024));
    feed.TransferChanged(Event(2, TransferState::Transferring, 10, 100, TransferDirection::Up));
    ASSERT_TRUE(ShowsRows({3, 1, 2}));
    EXPECT_EQ(Locked([&] { return std::string(window->Title()); }), "Transfers");

    EXPECT_EQ(Cell(1, kTransferFileColumn), "Song 1.mp3");
    EXPECT_EQ(Cell(1, kTransferUserColumn), "holder");
    EXPECT_EQ(Cell(1, kTransferDirectionColumn), "Down");
    EXPECT_EQ(Cell(1, kTransferStateColumn), "Transferring");
    EXPECT_EQ(Cell(1, kTransferDoneColumn), "1.5 KB of 4.0 MB");
    EXPECT_EQ(Cell(2, kTransferUserColumn), "fetcher") << "an upload names who fetches it";
    EXPECT_EQ(Cell(2, kTransferDirectionColumn), "Up");
    EXPECT_EQ(Cell(2, kTransferProgressColumn), "10%");
    EXPECT_EQ(Cell(3, kTransferStateColumn), "Asking");
    EXPECT_EQ(Cell(3, kTransferTimeLeftColumn), "\u2013");

    // A later word on a transfer changes its row in place.
    feed.TransferChanged(Event(3, TransferState::WaitingForPush));
    EXPECT_TRUE(WaitFor([&] { return Cell(3, kTransferStateColumn) == "Waiting For Push"; }));
    ASSERT_TRUE(ShowsRows({3, 1, 2}));
}

TEST_F(TransfersWindowTest, CommandsGoForTheSelectedRowsTheyFit) {
    feed.TransferChanged(Event(1, TransferState::Transferring, 5));
    feed.TransferChanged(Event(2, TransferState::Paused, 5));
    feed.TransferChanged(Event(3, TransferState::Failed, 5));
    feed.TransferChanged(Event(4, TransferState::Complete, 1'000'000));
    feed.TransferChanged(Event(5, TransferState::Transferring, 5, 100, TransferDirection::Up));
    ASSERT_TRUE(ShowsRows({1, 2, 3, 4, 5}));

    SelectIds({1, 2, 3, 4, 5});
    EXPECT_EQ(Locked([&] { return window->SelectedIds(); }), (std::vector<uint64>{1, 2, 3, 4, 5}));
    using Call = RecordingCommands::Call;
    Press(MSG_TRANSFERS_CANCEL);
    Press(MSG_TRANSFERS_PAUSE);
    Press(MSG_TRANSFERS_RESUME);
    Press(MSG_TRANSFERS_RETRY);
    const std::vector<Call> expected = {
        {"Cancel", {1, 2, 5}}, {"Pause", {1}}, {"Resume", {2}}, {"Retry", {3}}};
    EXPECT_TRUE(WaitFor([&] { return commands.Calls() == expected; }));

    // Delete in the list cancels as the button does.
    SelectIds({2, 4});
    ASSERT_EQ(kits::SimulateKeyDown(window->List(), "\x7f"), B_OK);
    EXPECT_TRUE(WaitFor([&] { return commands.Calls().size() == 5; }));
    EXPECT_EQ(commands.Calls().back(), (Call{"Cancel", {2}}));

    // A right click on a row outside the selection takes it alone, and its
    // menu offers what fits it.
    ASSERT_EQ(kits::SimulateContextClick(window->List(), 2), B_OK);
    ASSERT_TRUE(
        WaitFor([&] { return Locked([&] { return window->List()->ContextMenuRequests(); }) > 0; }));
    BMenuItem* retry = Locked([&] {
        BPopUpMenu* menu = window->List()->ContextMenu();
        EXPECT_FALSE(menu->FindItem("Resume")->IsEnabled());
        EXPECT_TRUE(menu->FindItem("Remove From List")->IsEnabled());
        return menu->FindItem("Retry");
    });
    ASSERT_TRUE(Locked([&] { return retry->IsEnabled(); }));
    ASSERT_EQ(kits::SimulatePick(retry), B_OK);
    EXPECT_TRUE(WaitFor([&] { return commands.Calls().size() == 6; }));
    EXPECT_EQ(commands.Calls().back(), (Call{"Retry", {3}}));
    BMenuItem* sources =
        Locked([&] { return window->List()->ContextMenu()->FindItem("Find Other Sources"); });
    ASSERT_EQ(kits::SimulatePick(sources), B_OK);
    EXPECT_TRUE(WaitFor([&] { return commands.Calls().size() == 7; }));
    EXPECT_EQ(commands.Calls().back(), (Call{"FindOtherSources", {3}}));

    // The buttons say what fits: nothing for an upload alone but Cancel.
    SelectIds({5});
    EXPECT_TRUE(WaitFor([&] {
        return Locked([&] {
            return window->ButtonFor(MSG_TRANSFERS_CANCEL)->IsEnabled() &&
                   !window->ButtonFor(MSG_TRANSFERS_PAUSE)->IsEnabled() &&
                   !window->ButtonFor(MSG_TRANSFERS_RETRY)->IsEnabled() &&
                   !window->ButtonFor(MSG_TRANSFERS_REMOVE)->IsEnabled() &&
                   window->ButtonFor(MSG_TRANSFERS_CLEAR)->IsEnabled();
        });
    }));
}

TEST_F(TransfersWindowTest, RemoveAndClearTakeOnlyFinishedRows) {
    for (uint64 id = 1; id <= 4; id++)
        feed.TransferChanged(
            Event(id, id % 2 == 1 ? TransferState::Complete : TransferState::Transferring, 5));
    feed.TransferChanged(Event(5, TransferState::Cancelled));
    ASSERT_TRUE(ShowsRows({1, 2, 3, 4, 5}));
    SelectIds({1, 2});
    Press(MSG_TRANSFERS_REMOVE);
    ASSERT_TRUE(ShowsRows({2, 3, 4, 5}));
    EXPECT_EQ(Locked([&] { return window->SelectedIds(); }), (std::vector<uint64>{2}));
    Press(MSG_TRANSFERS_CLEAR);
    ASSERT_TRUE(ShowsRows({2, 4}));
    using Call = RecordingCommands::Call;
    EXPECT_EQ(commands.Calls(), (std::vector<Call>{{"Remove", {1}}, {"ClearFinished", {}}}));
}

TEST_F(TransfersWindowTest, SortingFollowsUpdatesAndKeepsTheSelection) {
    feed.TransferChanged(Event(1, TransferState::Transferring, 300));
    feed.TransferChanged(Event(2, TransferState::Transferring, 100));
    feed.TransferChanged(Event(3, TransferState::Transferring, 200));
    ASSERT_TRUE(ShowsRows({1, 2, 3}));
    SelectIds({3});

    // A click on the Done title sorts by it, a second reverses.
    const float doneX =
        Locked([&] { return TransferColumnLeft(window->Widths(), kTransferDoneColumn) + 10; });
    ASSERT_EQ(kits::SimulateMouseDown(window->Header(), BPoint(doneX, 8)), B_OK);
    ASSERT_TRUE(ShowsRows({2, 3, 1}));
    ASSERT_EQ(kits::SimulateMouseDown(window->Header(), BPoint(doneX, 8)), B_OK);
    ASSERT_TRUE(ShowsRows({1, 3, 2}));

    // Updates move rows to their place; the selected row stays selected.
    feed.TransferChanged(Event(2, TransferState::Transferring, 900));
    feed.TransferChanged(Event(4, TransferState::Transferring, 250));
    ASSERT_TRUE(ShowsRows({2, 1, 4, 3}));
    EXPECT_EQ(Locked([&] { return window->SelectedIds(); }), (std::vector<uint64>{3}));
    EXPECT_EQ(Locked([&] { return window->SortAscending(); }), false);

    // By file name, without regard to case, the same names in arrival order.
    ASSERT_EQ(kits::SimulateMouseDown(window->Header(), BPoint(10, 8)), B_OK);
    ASSERT_TRUE(ShowsRows({1, 2, 3, 4}));
}

TEST_F(TransfersWindowTest, FoldersOpenThroughTheDesktop) {
    feed.TransferChanged(Event(1, TransferState::Complete, 1'000'000));
    feed.TransferChanged(Event(2, TransferState::Transferring, 5));
    feed.TransferChanged(Event(3, TransferState::Complete, 1'000'000));
    ASSERT_TRUE(ShowsRows({1, 2, 3}));

    // Nothing selected: the download folder.
    Press(MSG_TRANSFERS_OPEN_FOLDER);
    ASSERT_TRUE(WaitFor([&] { return desktop.Opened().size() == 1; }));
    EXPECT_EQ(desktop.Opened().back(), "/downloads");

    // The selected downloads' folders, each once.
    SelectIds({1, 2, 3});
    Press(MSG_TRANSFERS_OPEN_FOLDER);
    ASSERT_TRUE(WaitFor([&] { return desktop.Opened().size() == 3; }));
    EXPECT_EQ(desktop.Opened()[1], "/downloads/d1");
    EXPECT_EQ(desktop.Opened()[2], "/downloads/d0");

    // A double click on a complete download opens its folder; on a running
    // one nothing.
    SelectIds({});
    ASSERT_EQ(kits::SimulateInvokeRow(window->List(), 1), B_OK);
    ASSERT_EQ(kits::SimulateInvokeRow(window->List(), 0), B_OK);
    ASSERT_TRUE(WaitFor([&] { return desktop.Opened().size() == 4; }));
    EXPECT_EQ(desktop.Opened().back(), "/downloads/d1");
}

TEST_F(TransfersWindowTest, ANameShowsWholeInTheToolTipAndElidedInItsCell) {
    TransferEvent event = Event(1, TransferState::Transferring, 5);
    event.remoteName = "C:\\Music\\\"Quoted\" \\ band\\" + std::string(300, 'x') + " no extension";
    feed.TransferChanged(event);
    ASSERT_TRUE(ShowsRows({1}));
    EXPECT_EQ(Locked([&] { return window->ItemFor(1)->ToolTip(); }), event.remoteName);

    const std::vector<kits::DrawOp> ops = kits::RecordListRows(window->List(), 0, 1);
    const float fileRight = Locked([&] { return window->Widths()[kTransferFileColumn]; });
    bool elided = false;
    for (const kits::DrawOp& op : ops) {
        if (op.kind != kits::DrawOp::DrawString || op.from.x >= fileRight)
            continue;
        elided = op.text.find("\u2026") != std::string::npos && op.text.ends_with(" no extension");
        BFont font = op.font;
        EXPECT_LE(op.from.x + font.StringWidth(op.text.c_str()), fileRight) << op.text;
    }
    EXPECT_TRUE(elided);
}

// At their first widths every title shows whole, with the sort mark, and
// so do the usual texts of the cells beside the file's name; with room
// enough, also the longest states and sizes.
TEST_F(TransfersWindowTest, FirstColumnWidthsShowTitlesAndUsualCellsWhole) {
    TransferEvent pushed = Event(1, TransferState::WaitingForPush, 1'048'473, 1'048'473);
    pushed.user = "username1234";
    feed.TransferChanged(pushed);
    feed.TransferChanged(Event(2, TransferState::Transferring, 5'000, 1'048'471'142));
    ASSERT_TRUE(ShowsRows({1, 2}));
    EXPECT_EQ(Cell(1, kTransferDoneColumn), "1023.9 KB of 1023.9 KB");
    const auto elided = [](const std::vector<kits::DrawOp>& ops, float from) {
        std::vector<std::string> texts;
        for (const kits::DrawOp& op : ops) {
            if (op.kind == kits::DrawOp::DrawString && op.from.x >= from &&
                op.text.find("\u2026") != std::string::npos)
                texts.push_back(op.text);
        }
        return texts;
    };
    const float userLeft = Locked([&] { return window->Widths()[kTransferFileColumn]; });
    EXPECT_EQ(elided(kits::RecordListRows(window->List(), 0, 2), userLeft),
              std::vector<std::string>{});
    for (const int32 column :
         {kTransferDirectionColumn, kTransferTimeLeftColumn, kTransferDoneColumn}) {
        SCOPED_TRACE(kTransferColumnTitles[column]);
        const std::vector<kits::DrawOp> titles = Locked([&] {
            window->Header()->SetSortColumn(column, false);
            return kits::RecordDraw(window->Header());
        });
        EXPECT_EQ(elided(titles, 0), std::vector<std::string>{});
        bool marked = false;
        for (const kits::DrawOp& op : titles)
            marked = marked || op.text == std::string(kTransferColumnTitles[column]) + " \u25bc";
        EXPECT_TRUE(marked);
    }
    // The window has room for them all.
    const TransferColumnWidths widths = Locked([&] { return window->Widths(); });
    float total = 0;
    for (const float width : widths)
        total += width;
    EXPECT_LE(total, Locked([&] { return window->List()->Bounds().Width() + 1; }));

    // Where the screen is wide enough, the longest fit too.
    const TransferColumnWidths roomy = TransferHeader::FittingWidths(*be_plain_font);
    const struct {
        size_t column;
        const char* text;
    } longest[] = {{kTransferStateColumn, "Remotely Queued, place 99"},
                   {kTransferDoneColumn, "999.9 MB of 999.9 MB"},
                   {kTransferRateColumn, "1023.9 KB/s"},
                   {kTransferTimeLeftColumn, "99:59:59"}};
    for (const auto& l : longest)
        EXPECT_GE(roomy[l.column], be_plain_font->StringWidth(l.text) + 2 * kTransferCellInset)
            << l.text;
}

TEST_F(TransfersWindowTest, TheProgressBarIsDrawnWithItsPercent) {
    feed.TransferChanged(Event(1, TransferState::Transferring, 250'000, 1'000'000));
    ASSERT_TRUE(ShowsRows({1}));
    const std::vector<kits::DrawOp> ops = kits::RecordListRows(window->List(), 0, 1);
    const TransferColumnWidths widths = Locked([&] { return window->Widths(); });
    const float left = TransferColumnLeft(widths, kTransferProgressColumn);
    const float right = left + widths[kTransferProgressColumn];
    float barWidth = 0;
    float filledWidth = 0;
    bool percent = false;
    for (const kits::DrawOp& op : ops) {
        if (op.kind == kits::DrawOp::FillRect && op.rect.left >= left && op.rect.right <= right) {
            if (op.color == kTransferBarBackColor)
                barWidth = op.rect.Width();
            if (op.color == kTransferBarColor)
                filledWidth = op.rect.Width();
        }
        percent = percent || (op.kind == kits::DrawOp::DrawString && op.text == "25%" &&
                              op.from.x > left && op.from.x < right);
    }
    ASSERT_GT(barWidth, 0);
    EXPECT_NEAR(filledWidth / (barWidth - 2), 0.25, 0.03);
    EXPECT_TRUE(percent);
}

TEST_F(TransfersWindowTest, PlaceAndColumnWidthsComeBackInTheNextRun) {
    // A drag on the line right of File widens it by 40.
    const float edge = Locked([&] { return window->Widths()[kTransferFileColumn]; });
    ASSERT_EQ(kits::SimulateMouseDown(window->Header(), BPoint(edge, 8)), B_OK);
    ASSERT_EQ(kits::SimulateMouseMoved(window->Header(), BPoint(edge + 20, 8)), B_OK);
    ASSERT_EQ(kits::SimulateMouseUp(window->Header(), BPoint(edge + 40, 8)), B_OK);
    ASSERT_TRUE(WaitFor([&] {
        return Locked([&] { return window->Widths()[kTransferFileColumn]; }) == edge + 40;
    }));
    ASSERT_EQ(kits::SimulateResize(window, 700, 300), B_OK);
    Locked([&] {
        window->MoveTo(BPoint(150, 90));
        return 0;
    });
    ASSERT_TRUE(WaitFor([&] { return Locked([&] { return window->Bounds().Width(); }) == 700; }));
    Close();

    Open();
    const BRect frame = Locked([&] { return window->Frame(); });
    EXPECT_EQ(frame.LeftTop(), BPoint(150, 90));
    EXPECT_EQ(frame.Width(), 700);
    EXPECT_EQ(frame.Height(), 300);
    EXPECT_EQ(Locked([&] { return window->Widths()[kTransferFileColumn]; }), edge + 40);
}

TEST_F(TransfersWindowTest, RowsKeptByTheFeedComeBackWhenTheWindowOpensAgain) {
    feed.TransferChanged(Event(1, TransferState::Transferring, 5));
    ASSERT_TRUE(ShowsRows({1}));
    Close();
    feed.TransferChanged(Event(2, TransferState::Connecting));
    feed.TransferChanged(Event(1, TransferState::Complete, 1'000'000));
    Open();
    ASSERT_TRUE(ShowsRows({1, 2}));
    EXPECT_EQ(Cell(1, kTransferStateColumn), "Complete");
}

TEST(TransfersWindowPlace, AFileThatDoesNotReadWholeGivesNoPlace) {
    struct Case {
        const char* text;
        bool read;
    };
    const Case cases[] = {
        {"frame=10 20 810 420\ncolumns=230 100 66 150 110 140 80 70\n", true},
        {"columns=230 100 66 150 110 140 80 70\nframe=10 20 810 420", true},
        {"frame=10 20 810 420\n", false},
        {"frame=10 20 810\ncolumns=230 100 66 150 110 140 80 70\n", false},
        {"frame=10 20 810 420\ncolumns=230 100 66 150 110 140 80\n", false},
        {"frame=10 20 810 420\ncolumns=230 100 66 150 110 140 80 nan\n", false},
        {"frame=a b c d\ncolumns=230 100 66 150 110 140 80 70\n", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TransfersWindowPlace::Parse(c.text).has_value(), c.read) << c.text;

    // Out of bounds is brought within them.
    const auto place = TransfersWindowPlace::Parse(
        "frame=-99999 5 -99990 6\ncolumns=1 100 66 150 110 140 80 99999\n");
    ASSERT_TRUE(place.has_value());
    EXPECT_EQ(place->frame.left, -TransfersWindowPlace::kMaxSide);
    EXPECT_EQ(place->frame.Width(), TransfersWindowPlace::kMinWidth);
    EXPECT_EQ(place->frame.Height(), TransfersWindowPlace::kMinHeight);
    EXPECT_EQ(place->widths[0], kMinTransferColumnWidth);
    EXPECT_EQ(place->widths[7], kMaxTransferColumnWidth);
    EXPECT_EQ(TransfersWindowPlace::Parse(place->Format())->Format(), place->Format());
}

} // namespace
