/*
 * Drives a real transfer window through its own thread and checks the layout, redrawing and
 * cancelling of its rows. The fixture shows a window of fixed size, and the tests add rows to it,
 * then read views under the window's lock, because the window's thread works on the same views.
 * Changes that arrive as messages, such as a resize or a row's last figures, are polled for before
 * they are checked. Teardown goes through the messenger, since the window deletes itself when it
 * quits.
 */
#include "windows/transfer/DownloadWindow.h"

#include <gtest/gtest.h>

#include "kits/app/AppDefs.h"
#include "kits/app/Messenger.h"
#include "kits/interface/Button.h"
#include "kits/interface/DrawRecording.h"
#include "kits/interface/ScrollBar.h"
#include "kits/interface/ScrollView.h"
#include "kits/interface/StatusBar.h"
#include "kits/interface/UserInput.h"
#include "testing/LooperQueue.h"
#include "testing/TestSupport.h"
#include "windows/transfer/DownloadView.h"

namespace {

using testing_support::WaitFor;

// A shown transfer window as the workers make it; closed at the end.
class TransferWindowTest : public ::testing::Test {
protected:
    // The messenger is made while the pointer is surely good. It can still be asked whether the
    // window lives after the window has deleted itself, which the bare pointer cannot.
    void SetUp() override {
        window =
            new DownloadWindow(BRect(100, 100, 400, 200), "Quaver Download", B_DOCUMENT_WINDOW_LOOK,
                               B_NORMAL_WINDOW_FEEL, 0, B_CURRENT_WORKSPACE);
        messenger = BMessenger(window);
        window->Show();
    }
    // Quitting happens on the window's thread, so the wait keeps one test's window from running on
    // into the next test.
    void TearDown() override {
        messenger.SendMessage(B_QUIT_REQUESTED);
        EXPECT_TRUE(WaitFor([&] { return !messenger.IsValid(); }));
    }

    DownloadWindow* window = nullptr;
    BMessenger messenger;
};

TEST_F(TransferWindowTest, RowsStackHundredPixelsApartWithBarAndCancel) {
    DownloadView* first = window->AddTransfer("\"Song.mp3", 4096);
    DownloadView* second = window->AddTransfer("\"Empty.mp3", 0);
    ASSERT_TRUE(window->Lock());
    EXPECT_EQ(window->FindView("scrollDownloadViews") != nullptr, true);
    EXPECT_EQ(window->Container(), window->FindView("Download View"));
    // The window is 300 wide and 100 high, and the scroll bars take 14 each way: 300 - 14 = 286
    // and 100 - 14 = 86.
    const BRect container = window->Container()->Frame();
    EXPECT_EQ(container.Width(), 286) << "room for the scroll bars";
    EXPECT_EQ(container.Height(), 86);

    // A BRect includes its last coordinate, so 0 to 99 is a hundred pixels and the next row starts
    // at 100 with no gap or overlap.
    EXPECT_EQ(first->Frame(), BRect(container.left, 0, container.right, 99));
    EXPECT_EQ(second->Frame(), BRect(container.left, 100, container.right, 199));
    // The bar keeps 10 from both sides of the row: its right edge is 286 - 10 = 276, the same edge
    // Cancel ends at.
    EXPECT_EQ(first->StatusBar()->Frame(), BRect(10, 10, 276, 49));
    EXPECT_STREQ(first->StatusBar()->Label(), "\"Song.mp3");
    EXPECT_FLOAT_EQ(first->StatusBar()->MaxValue(), 4096);
    EXPECT_FLOAT_EQ(second->StatusBar()->MaxValue(), 0);

    auto* cancel = static_cast<BButton*>(first->FindView("cmdCancel"));
    ASSERT_NE(cancel, nullptr);
    EXPECT_STREQ(cancel->Label(), "Cancel");
    EXPECT_EQ(cancel->Frame().top, 59);
    EXPECT_EQ(cancel->Frame().right, 276);
    EXPECT_GE(cancel->Frame().Width(), cancel->StringWidth("Cancel") + 16) << "its label fits";
    EXPECT_EQ(cancel->Command(), MSG_CANCEL_TRANSFER);

    // Each call gives the bytes of one block, not a running total: 1000 and 24 leave the bar at
    // 1024.
    first->AddBytesReceived(1000);
    first->AddBytesReceived(24);
    EXPECT_FLOAT_EQ(first->StatusBar()->CurrentValue(), 1024);
    window->Unlock();
}

// A wider window gives the bar and the figures the room, and the button
// keeps to the right edge; the figures never run under the button.
TEST_F(TransferWindowTest, RowsFollowTheWindowsWidthAndTheFiguresEndBeforeCancel) {
    DownloadView* row =
        window->AddTransfer("\"C:\\Music\\A Rather Long Name - Of A Song.mp3", 4096);
    ASSERT_TRUE(window->Lock());
    row->SetFigures("1.5 of 4.0 MB, 11.5 MB/s, 0:01 left and a good deal more text than fits");
    window->Unlock();
    ASSERT_EQ(kits::SimulateResize(window, 500, 200), B_OK);
    // The new size reaches the window as an event, so it is polled for. LockTarget fails instead
    // of blocking for good if the window is gone.
    ASSERT_TRUE(WaitFor([&] {
        if (!messenger.LockTarget())
            return false;
        const bool resized = window->Bounds().Width() == 500;
        window->Unlock();
        return resized;
    }));
    ASSERT_TRUE(window->Lock());
    auto* cancel = static_cast<BButton*>(row->FindView("cmdCancel"));
    // The same margins as at the first size: 500 - 14 = 486 for the row, and 486 - 10 = 476 for
    // the bar and the button.
    EXPECT_EQ(row->Frame().Width(), 486);
    EXPECT_EQ(row->StatusBar()->Frame().right, 476);
    EXPECT_EQ(cancel->Frame().right, 476);
    // Copied while the lock is held, because the drawing is compared with it after the unlock.
    const float buttonLeft = cancel->Frame().left;
    window->Unlock();

    bool drawn = false;
    for (const kits::DrawOp& op : kits::RecordDraw(row)) {
        if (op.kind != kits::DrawOp::DrawString)
            continue;
        drawn = true;
        BFont font = op.font;
        // The right end of a text is its start plus its width in the font it was drawn with, so
        // the font is taken from the recorded operation.
        EXPECT_LT(op.from.x + font.StringWidth(op.text.c_str()), buttonLeft) << op.text;
        EXPECT_TRUE(op.text.ends_with("\u2026")) << op.text;
    }
    // Without this a recording that holds no text would pass, as the loop would have checked
    // nothing.
    EXPECT_TRUE(drawn);
}

// Of four rows the first and third end. The second and fourth must keep their order and move up
// from 100 and 300 to 0 and 100.
TEST_F(TransferWindowTest, RefreshDropsFinishedRowsAndClosesTheGaps) {
    DownloadView* rows[4];
    for (DownloadView*& row : rows)
        row = window->AddTransfer("\"x", 10);
    rows[0]->SetFinished(true);
    rows[2]->SetFinished(true);
    window->Refresh();

    ASSERT_TRUE(window->Lock());
    BView* container = window->Container();
    ASSERT_EQ(container->CountChildren(), 2);
    EXPECT_EQ(container->ChildAt(0), rows[1]);
    EXPECT_EQ(container->ChildAt(1), rows[3]);
    EXPECT_EQ(rows[1]->Frame().top, 0);
    EXPECT_EQ(rows[3]->Frame().top, 100);
    auto* scroll = static_cast<BScrollView*>(window->FindView("scrollDownloadViews"));
    EXPECT_FLOAT_EQ(scroll->ScrollBar(B_VERTICAL)->Proportion(), 0.5f);
    window->Unlock();

    rows[1]->SetFinished(true);
    rows[3]->SetFinished(true);
    window->Refresh();
    ASSERT_TRUE(window->Lock());
    // The container pointer from before is used again: a refresh empties the container but does
    // not replace it.
    EXPECT_EQ(container->CountChildren(), 0);
    window->Unlock();
    EXPECT_TRUE(messenger.IsValid()) << "an empty window stays open";
}

TEST_F(TransferWindowTest, CancelRunsTheRowsHookOnTheWindowThread) {
    DownloadView* row = window->AddTransfer("\"x", 10);
    // Atomic because the hook counts on the window's thread while the test reads here.
    std::atomic<int> cancelled{0};
    ASSERT_TRUE(window->Lock());
    row->SetCancelHook([&] { cancelled++; });
    // Invoke only sends the button's message. The window's thread can handle it once the lock is
    // released, hence the wait after the unlock.
    static_cast<BButton*>(row->FindView("cmdCancel"))->Invoke();
    window->Unlock();
    EXPECT_TRUE(WaitFor([&] { return cancelled.load() == 1; }));

    // Ended (as the window is told with the row's last line), its Cancel
    // shows that it does nothing any more, and does nothing.
    DownloadWindow::PostRowFigures(BMessenger(window), row, "Complete", true);
    ASSERT_TRUE(WaitFor([&] {
        window->Lock();
        const bool ended = row->IsFinished();
        window->Unlock();
        return ended;
    }));
    ASSERT_TRUE(window->Lock());
    auto* cancel = static_cast<BButton*>(row->FindView("cmdCancel"));
    EXPECT_FALSE(cancel->IsEnabled());
    EXPECT_EQ(row->Figures(), "Complete");
    window->Unlock();
    ASSERT_EQ(kits::SimulateClick(cancel), B_OK);
    // The count is read after the window's queue has been waited for. A click that still sent a
    // Cancel would otherwise raise the count too late to be noticed.
    ASSERT_TRUE(testing_support::WaitForLooperQueue(BMessenger(window)));
    EXPECT_EQ(cancelled.load(), 1);
}

} // namespace
