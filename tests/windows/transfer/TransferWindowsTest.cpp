// Where transfer windows open, when they close, and what their rows say.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "kits/app/Message.h"
#include "kits/interface/DrawRecording.h"
#include "kits/interface/ScrollBar.h"
#include "kits/interface/ScrollView.h"
#include "kits/interface/StatusBar.h"
#include "testing/TestSupport.h"
#include "testing/TransferLog.h"
#include "transfer/TransferFigures.h"
#include "transfer/TransferProgress.h"
#include "windows/transfer/DesktopTransferWindows.h"
#include "windows/transfer/DownloadView.h"
#include "windows/transfer/DownloadWindow.h"

namespace {

using testing_support::WaitFor;

// Each slot moves 30 right and 30 down. Slot 18 is at 100 + 18 * 30 = 640 and ends at 740. Slot 19
// would end at 770, below the screen's 767, so it goes back to the top at 100 and starts one step
// further right, at 130.
TEST(TransferWindows, CascadeFromTheDesignsPlaceAndWrapInsideTheScreen) {
    const BRect screen(0, 0, 1023, 767);
    const struct {
        int slot;
        BRect frame;
    } cases[] = {
        {0, BRect(100, 100, 400, 200)},  {1, BRect(130, 130, 430, 230)},
        {18, BRect(640, 640, 940, 740)}, {19, BRect(130, 100, 430, 200)},
        {20, BRect(160, 130, 460, 230)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slot);
        EXPECT_EQ(CascadeFrame(c.slot, screen), c.frame);
    }
    // The table does not reach the right edge of the screen. This run over a thousand slots does,
    // and checks that neither the right nor the bottom edge is passed.
    for (int slot = 0; slot < 1000; slot++) {
        const BRect frame = CascadeFrame(slot, screen);
        ASSERT_LE(frame.right, screen.right) << slot;
        ASSERT_LE(frame.bottom, screen.bottom) << slot;
    }
    // The first place ends at 400 by 200 on a screen that ends at 399 by 199, so not even slot 0
    // fits. It is returned all the same rather than an empty frame.
    EXPECT_EQ(CascadeFrame(3, BRect(0, 0, 399, 199)), BRect(100, 100, 400, 200))
        << "a screen too small for a cascade keeps the first place";
}

TEST(TransferWindows, OpenWhereNoOpenOneIsAndCloseAfterTheirLastRowEnded) {
    DesktopTransferWindows windows(50'000);
    // Held by pointers so that each can be finished at a chosen moment: the first through End, the
    // second by being destroyed.
    auto first = std::make_unique<TransferProgress>(&windows, "Quaver Download", "\"One", 10.0f);
    auto second = std::make_unique<TransferProgress>(&windows, "Quaver Download", "\"Two", 10.0f);
    // Taken while the windows are open. Later they are what tells that a window has gone, when a
    // pointer to it could no longer be used.
    const BMessenger one = first->Messenger();
    const BMessenger two = second->Messenger();
    // Locks the window to read its frame and unlocks it through the looper it found. For a closed
    // window it gives the default BRect, which matches none of the expected places.
    const auto frameOf = [](const BMessenger& messenger) {
        BRect frame;
        if (messenger.LockTarget()) {
            BLooper* looper = nullptr;
            messenger.Target(&looper);
            frame = static_cast<BWindow*>(looper)->Frame();
            looper->Unlock();
        }
        return frame;
    };
    EXPECT_EQ(frameOf(one).LeftTop(), BPoint(100, 100));
    EXPECT_EQ(frameOf(two).LeftTop(), BPoint(130, 130));

    first->End("Complete");
    EXPECT_TRUE(WaitFor([&] { return !one.IsValid(); })) << "closes once its row ended";
    EXPECT_TRUE(two.IsValid()) << "a window whose row runs stays";
    // The freed place is taken again before a new one.
    TransferProgress third(&windows, "Quaver Download", "\"Three", 10.0f);
    // The first window was waited for until it had gone, so its place at 100 is free again while
    // the second window still holds the one at 130.
    EXPECT_EQ(frameOf(third.Messenger()).LeftTop(), BPoint(100, 100));
    // Destroying the progress without a call to End must close its window too.
    second.reset();
    EXPECT_TRUE(WaitFor([&] { return !two.IsValid(); }));
}

// A window the program opens shows its row whole: the row and the scroll
// bars inside the window, the usual figures unelided before Cancel.
TEST(TransferWindows, AWindowOpensLargeEnoughForItsRowAndFigures) {
    DesktopTransferWindows windows(50'000);
    TransferProgress progress(&windows, "Quaver Download",
                              "\"Artist Name - A Song With A Long Title.mp3", 1e9f);
    const BMessenger messenger = progress.Messenger();
    // The lock is held through to the last check, so the window's thread cannot change the layout
    // between two measurements.
    ASSERT_TRUE(messenger.LockTarget());
    BLooper* looper = nullptr;
    messenger.Target(&looper);
    auto* window = static_cast<DownloadWindow*>(looper);
    auto* row = static_cast<DownloadView*>(window->Container()->ChildAt(0));
    const BRect bounds = window->Bounds();
    auto* scroll = dynamic_cast<BScrollView*>(window->FindView("scrollDownloadViews"));
    ASSERT_NE(scroll, nullptr);
    // A bar's bounds are in its own coordinates, so they are converted to the window's before the
    // two are compared.
    for (const orientation direction : {B_HORIZONTAL, B_VERTICAL}) {
        BScrollBar* bar = scroll->ScrollBar(direction);
        EXPECT_TRUE(bounds.Contains(bar->ConvertToWindow(bar->Bounds()))) << direction;
    }
    EXPECT_LE(row->Frame().bottom, window->Container()->Bounds().bottom);
    BView* cancel = row->FindView("cmdCancel");
    // Cancel's frame is in the row's coordinates. One step up to the parent brings it into the
    // container's, as the row is a direct child of the container.
    EXPECT_LE(row->ConvertToParent(cancel->Frame()).right, window->Container()->Bounds().right);
    const char* figures = "1023.9 of 1023.9 MB, 1023.9 KB/s, 59:59 left";
    row->SetFigures(figures);
    // A shortened text would differ from figures, so a single drawn string equal to it proves that
    // it was shown whole.
    bool whole = false;
    for (const kits::DrawOp& op : kits::RecordDraw(row))
        whole = whole || (op.kind == kits::DrawOp::DrawString && op.text == figures);
    EXPECT_TRUE(whole);
    looper->Unlock();
}

// While the user has the windows turned off none opens, for a download or
// an upload alike; turned on again, the next transfer has one.
TEST(TransferWindows, NoneOpensWhileTurnedOff) {
    std::atomic<bool> wanted{false};
    // The setting is handed over as a function and not as a value, so a change made later holds
    // for the next transfer without a new DesktopTransferWindows.
    DesktopTransferWindows windows(50'000, [&] { return wanted.load(); });
    for (const char* title : {"Quaver Download", "Quaver Upload", "Upload From User"}) {
        TransferProgress progress(&windows, title, "\"Song.mp3", 10.0f);
        EXPECT_FALSE(progress.Messenger().IsValid()) << title;
        progress.Add(5); // nothing to show it in, and no harm
    }
    wanted = true;
    TransferProgress shown(&windows, "Quaver Download", "\"Song.mp3", 10.0f);
    EXPECT_TRUE(shown.Messenger().IsValid());
}

// The time left is the rest divided by the rate: 4096 - 1536 = 2560 KB at 512 KB/s is 0:05.
// Percent is cut, not rounded: 37.5 gives 37. A single byte already shows as 1 KB. An empty file
// counts as 100%, which avoids dividing by zero. Without a rate, or once all is done, rate and
// time are left out.
TEST(TransferWindows, RowsShowDoneOfSizePercentRateAndTimeLeft) {
    const struct {
        uint64_t done, total;
        double rate;
        const char* figures;
        const char* percent;
    } cases[] = {
        {0, 0, 0, "0 of 0 KB", "100%"},
        {1, 4 * 1024 * 1024, 0, "1 KB of 4.0 MB", "0%"},
        {1536 * 1024, 4 * 1024 * 1024, 512 * 1024, "1.5 of 4.0 MB, 512 KB/s, 0:05 left", "37%"},
        {300 * 1024, 1000 * 1024, 100 * 1024, "300 of 1000 KB, 100 KB/s, 0:07 left", "30%"},
        {1, 3 * 1024 * 1024 * 1024ull, 1024, "1 KB of 3072.0 MB, 1 KB/s, 873:48:48 left", "0%"},
        {4 * 1024 * 1024, 4 * 1024 * 1024, 1024, "4.0 of 4.0 MB", "100%"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.figures);
        EXPECT_EQ(FormatTransferFigures(c.done, c.total, c.rate), c.figures);
        EXPECT_EQ(FormatTransferPercent(c.done, c.total), c.percent);
    }
    // Before two samples there is nothing to measure, and the rate is 0. The samples give the time
    // in microseconds and then the bytes so far: 1000 bytes in half a second are 2000 a second.
    TransferFigures rate;
    EXPECT_EQ(rate.Rate(), 0);
    rate.Sample(0, 0);
    rate.Sample(500'000, 1000);
    EXPECT_DOUBLE_EQ(rate.Rate(), 2000);
}

TEST(TransferWindows, AFlushShowsEveryByteCounted) {
    DesktopTransferWindows windows(50'000);
    TransferProgress progress(&windows, "Quaver Download", "\"Fast", 1e9f);
    const BMessenger messenger = progress.Messenger();
    DownloadView* row = nullptr;
    ASSERT_TRUE(messenger.LockTarget());
    BLooper* looper = nullptr;
    messenger.Target(&looper);
    // The window was opened for this one progress, so the container's first child is its row.
    row = static_cast<DownloadView*>(static_cast<DownloadWindow*>(looper)->Container()->ChildAt(0));
    looper->Unlock();
    progress.Add(1); // the first block shows at once
    for (int i = 0; i < 10'000; i++)
        progress.Add(1000);
    // Blocks that follow closely on one another need not each be shown at once. The flush brings
    // the row up to date before it is read.
    progress.Flush();
    ASSERT_TRUE(messenger.LockTarget());
    // 1 + 10,000 * 1000 = 10,000,001. That is below 2^24, so a float holds it exactly and the
    // comparison can be strict.
    EXPECT_EQ(row->StatusBar()->CurrentValue(), 10'000'001.0f) << "a flush shows every byte";
    // rfind with position 0 asks whether the text starts this way. The rate and time behind it
    // depend on how fast the test ran. 10,000,001 bytes are 9.54 MB and 1e9 bytes are 953.67 MB.
    EXPECT_EQ(row->Figures().rfind("9.5 of 953.7 MB", 0), 0u) << row->Figures();
    looper->Unlock();
}

// A served file shows in a window of its own and reports to the uploads'
// observers too: the row still answers Cancel, and both see every change.
TEST(TransferWindows, AnOwnRowThatAlsoReportsKeepsItsCancelAndEndsAsReported) {
    DesktopTransferWindows windows(50'000);
    testing_support::TransferLog log;
    TransferEvent start;
    start.id = 7;
    start.direction = TransferDirection::Up;
    start.state = TransferState::Transferring;
    start.remoteName = "Song.mp3";
    start.size = 2000;
    auto progress = std::make_unique<TransferProgress>(&windows, "Quaver Upload", "Song.mp3", 2000);
    progress->ReportTo(&log, start);
    std::atomic<bool> cancelled{false};
    // The hook is run from the window's side while the test waits here, hence the atomic.
    progress->SetCancel([&] { cancelled = true; });
    const BMessenger messenger = progress->Messenger();
    ASSERT_TRUE(messenger.LockTarget());
    BLooper* looper = nullptr;
    messenger.Target(&looper);
    auto* window = static_cast<DownloadWindow*>(looper);
    EXPECT_STREQ(window->Title(), "Quaver Upload");
    auto* row = static_cast<DownloadView*>(window->Container()->ChildAt(0));
    looper->Unlock();

    // The message is built by hand and names its row by pointer, which is how the window knows
    // whose hook to run.
    BMessage cancel(MSG_CANCEL_TRANSFER);
    cancel.AddPointer("row", row);
    ASSERT_EQ(messenger.SendMessage(&cancel), B_OK);
    ASSERT_TRUE(WaitFor([&] { return cancelled.load(); })) << "Cancel reaches the worker";

    progress->ClearCancel();
    progress->Add(1000);
    ASSERT_TRUE(messenger.LockTarget());
    EXPECT_EQ(row->StatusBar()->CurrentValue(), 1000.0f);
    // Sizes in KB are rounded up: 1000 bytes are 0.98 KB and 2000 are 1.95 KB, shown as 1 of 2.
    EXPECT_EQ(row->Figures().rfind("1 of 2 KB", 0), 0u) << row->Figures();
    looper->Unlock();
    progress->End("Refused");
    ASSERT_TRUE(messenger.LockTarget());
    EXPECT_TRUE(row->IsFinished());
    EXPECT_EQ(row->Figures(), "Refused");
    looper->Unlock();
    progress.reset();
    EXPECT_TRUE(WaitFor([&] { return !messenger.IsValid(); })) << "closes once its row ended";

    const std::vector<TransferEvent> events = log.Events();
    // The start event given to ReportTo, the 1000 bytes and the end. Destroying the progress after
    // End must not report a second end, which would make four.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[1].done, 1000u);
    EXPECT_EQ(events[2].state, TransferState::Failed);
    EXPECT_EQ(events[2].reason, "Refused");
    // The id was given once, in the start event, and has to be carried into the later ones.
    for (const TransferEvent& event : events)
        EXPECT_EQ(event.id, 7u);
}

} // namespace
