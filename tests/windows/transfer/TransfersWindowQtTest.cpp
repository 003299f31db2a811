/*
 * Sends Qt input events to the widgets behind the transfer windows and checks what the views make
 * of them. One test fills a feed with 400 made-up rows and works through selecting, cancelling,
 * tooltips, column widths and sorting in one window, so each step starts from the state the last
 * one left. The other shows a single transfer's window at two sizes. The windows run on threads of
 * their own: their state is read under their lock, and the test processes Qt events until the
 * expected state is there. Both save pictures of the result.
 */
#include <mutex>
#include <string>
#include <vector>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QToolTip>

#include <gtest/gtest.h>

#include "kits/app/Messenger.h"
#include "kits/interface/Desktop.h"
#include "kits/interface/ListView.h"
#include "kits/interface/Screen.h"
#include "kits/interface/StatusBar.h"
#include "kits/render/qt/Screenshot.h"
#include "testing/QtTeardown.h"
#include "testing/TestSupport.h"
#include "testing/WindowPixels.h"
#include "transfer/TransferCommands.h"
#include "transfer/TransferFeed.h"
#include "windows/transfer/DesktopTransferWindows.h"
#include "windows/transfer/DownloadView.h"
#include "windows/transfer/DownloadWindow.h"
#include "windows/transfer/TransferHeader.h"
#include "windows/transfer/TransferRowItem.h"
#include "windows/transfer/TransfersWindow.h"

namespace {

using kits::qt::ProcessEventsUntil;

// Keeps the ids of each Cancel call as a list of their own, so a test can tell one call for two
// rows from two calls. The lock is there because the window may call from its own thread while the
// test reads.
class CancelRecorder : public TransferCommands {
public:
    void Cancel(const std::vector<uint64>& ids) override {
        std::lock_guard<std::mutex> hold(lock);
        cancelled.push_back(ids);
    }
    void Pause(const std::vector<uint64>&) override {}
    void Resume(const std::vector<uint64>&) override {}
    void Retry(const std::vector<uint64>&) override {}
    void FindOtherSources(const std::vector<uint64>&) override {}
    void Remove(const std::vector<uint64>&) override {}
    void ClearFinished() override {}

    std::vector<std::vector<uint64>> Cancelled() {
        std::lock_guard<std::mutex> hold(lock);
        return cancelled;
    }

private:
    std::mutex lock;
    std::vector<std::vector<uint64>> cancelled;
};

// Keeps the test from opening folders or showing notes on the real desktop. OpenFolder reports
// success, so a caller sees no failure.
class NoDesktop : public kits::Desktop {
public:
    bool OpenFolder(const std::string&) override { return true; }
    void Notify(const kits::DesktopNotification&) override {}
};

// Sends a mouse event of the given type, not just a press, straight to the widget, and returns
// once it has been handled. button is the one that changed, held those down after the event: a
// release names the left button but holds none, a move names none but holds the left.
void Press(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButton button,
           Qt::MouseButtons held, Qt::KeyboardModifiers keys = {}) {
    QMouseEvent event(type, QPointF(at), target->mapToGlobal(QPointF(at)), button, held, keys);
    QApplication::sendEvent(target, &event);
}

void Click(QWidget* target, QPoint at, Qt::KeyboardModifiers keys = {}) {
    Press(target, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, keys);
    Press(target, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, keys);
}

// Picked by id modulo the table's length of nine, so id 1 is Queued and id 9, with remainder 0, is
// Transferring. The order matters to the test that cancels these two.
const TransferState kStates[] = {
    TransferState::Transferring, TransferState::Queued,         TransferState::Complete,
    TransferState::Failed,       TransferState::WaitingForPush, TransferState::RemotelyQueued,
    TransferState::Paused,       TransferState::Cancelled,      TransferState::Transferring,
};

// The event depends on the id alone, so a test can call Row again to learn what a row must show.
// Id 9 gives 9 % 5 = 4 and is an upload, and id 3 divides by three and gets the long name. done
// stays below the size through the modulo, except for complete rows, where it equals it.
TransferEvent Row(uint64 id) {
    TransferEvent event;
    event.id = id;
    event.state = kStates[id % std::size(kStates)];
    event.direction = id % 5 == 4 ? TransferDirection::Up : TransferDirection::Down;
    event.user =
        id % 5 == 4 ? "fetcher" + std::to_string(id % 7) : "holder" + std::to_string(id % 11);
    event.remoteName = id % 3 == 0 ? "C:\\Music\\Demo Band\\Demo Band - A Song With A Rather "
                                     "Long Title Number " +
                                         std::to_string(id) + ".mp3"
                                   : "music/Song " + std::to_string(id) + ".mp3";
    event.localPath = "/downloads/Song " + std::to_string(id) + ".mp3";
    event.size = 4'000'000 + id * 1000;
    event.done = event.state == TransferState::Complete ? event.size : (id * 37'171) % event.size;
    if (event.state == TransferState::Failed)
        event.reason = "the holder closed the connection";
    return event;
}

// The transfers window as the program shows it, with 400 rows: real clicks
// select, sort and widen columns, the Delete key cancels, the rows' bars
// are drawn, and the whole is saved for a look.
TEST(TransfersWindowQt, ManyRowsReadWellAndAnswerRealInput) {
    testing_support::TempDir dir;
    TransferFeed feed;
    CancelRecorder commands;
    NoDesktop desktop;
    // The links are bare pointers to locals of this test, so the window must have quit before the
    // test returns. The last line sees to that.
    TransfersWindow::Links links;
    links.feed = &feed;
    links.commands = &commands;
    links.desktop = &desktop;
    links.placeFile = dir / "transfers-window";
    // The rows go into the feed before the window exists, so the window has to take over what the
    // feed already holds.
    for (uint64 id = 1; id <= 400; id++)
        feed.TransferChanged(Row(id));
    auto* window = new TransfersWindow(links);
    const BMessenger messenger(window);
    window->Show();
    // Runs work under the window's lock and hands back a copy of its result, so nothing of the
    // window is used after the unlock. work must return a value.
    auto locked = [&](auto work) {
        EXPECT_TRUE(messenger.LockTarget());
        auto result = work();
        window->Unlock();
        return result;
    };
    ASSERT_TRUE(ProcessEventsUntil([&] {
        return locked([&] { return window->List()->CountItems(); }) == 400 &&
               kits::qt::IsWindowSynced(window);
    }));
    // The list's widget is a scroll area. Mouse events go to its viewport, where the rows are
    // drawn, and key events to the area itself.
    auto* area = dynamic_cast<QAbstractScrollArea*>(kits::qt::ViewWidget(window->List()));
    QWidget* header = kits::qt::ViewWidget(window->Header());
    ASSERT_NE(area, nullptr);
    ASSERT_NE(header, nullptr);
    QWidget* rows = area->viewport();
    // Read from the first row and used for the others as well, so rowCenter relies on rows of
    // equal height.
    const int rowHeight =
        static_cast<int>(locked([&] { return window->List()->ItemAt(0)->Height(); }));
    // New rows keep the bottom in view; the user scrolls back to the top.
    EXPECT_GT(area->verticalScrollBar()->value(), 0);
    // rowCenter counts from the top of the viewport and knows nothing of scrolling, so its points
    // are right only at position 0.
    area->verticalScrollBar()->setValue(0);
    auto rowCenter = [&](int index) { return QPoint(40, index * rowHeight + rowHeight / 2); };

    // A queued download and one that runs (ids 1 and 9): picked with a
    // click and a Control click, then Delete.
    Click(rows, rowCenter(0));
    // Index 8 is id 9, as the rows still stand in the order they were fed. Control adds the row to
    // the selection, where a plain click would replace it.
    Click(rows, rowCenter(8), Qt::ControlModifier);
    ASSERT_TRUE(ProcessEventsUntil([&] {
        return locked([&] { return window->SelectedIds(); }) == std::vector<uint64>{1, 9};
    }));
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(area, &del);
    ASSERT_TRUE(ProcessEventsUntil([&] { return commands.Cancelled().size() == 1; }));
    EXPECT_EQ(commands.Cancelled()[0], (std::vector<uint64>{1, 9}));

    // The pointer resting on a row shows its whole remote name.
    QHelpEvent help(QEvent::ToolTip, rowCenter(2), rows->mapToGlobal(rowCenter(2)));
    QApplication::sendEvent(rows, &help);
    // Index 2 is id 3, one of the long names. sendEvent has handled the event by the time it
    // returns, so the text can be read without a wait.
    EXPECT_EQ(QToolTip::text().toStdString(), Row(3).remoteName);
    QToolTip::hideText();

    // A drag on the line after File makes it 60 pixels wider.
    const TransferColumnWidths before = locked([&] { return window->Widths(); });
    // File is the first column, so its width is also the position of the line at its right end.
    const int edge = static_cast<int>(before[kTransferFileColumn]);
    Press(header, QEvent::MouseButtonPress, QPoint(edge, 10), Qt::LeftButton, Qt::LeftButton);
    // The move goes to 30 and the release to 60. The result must be 60 wider, not 90, so the width
    // has to follow from where the drag began and not add up the steps.
    Press(header, QEvent::MouseMove, QPoint(edge + 30, 10), Qt::NoButton, Qt::LeftButton);
    Press(header, QEvent::MouseButtonRelease, QPoint(edge + 60, 10), Qt::LeftButton, Qt::NoButton);
    ASSERT_TRUE(ProcessEventsUntil([&] {
        return locked([&] { return window->Widths()[kTransferFileColumn]; }) ==
               before[kTransferFileColumn] + 60;
    }));

    // A click on Done's title sorts by it: the first row has done least.
    const TransferColumnWidths widths = locked([&] { return window->Widths(); });
    const int doneX = static_cast<int>(TransferColumnLeft(widths, kTransferDoneColumn)) + 20;
    Click(header, QPoint(doneX, 10));
    ASSERT_TRUE(ProcessEventsUntil(
        [&] { return locked([&] { return window->SortColumn(); }) == kTransferDoneColumn; }));
    // The whole list is compared under one lock, so it cannot change order halfway. Equal
    // neighbours are accepted, as only a smaller value after a larger one breaks the order.
    const bool sorted = locked([&] {
        uint64 last = 0;
        for (int32 i = 0; i < window->List()->CountItems(); i++) {
            const uint64 done =
                static_cast<TransferRowItem*>(window->List()->ItemAt(i))->Row().event.done;
            if (done < last)
                return false;
            last = done;
        }
        return true;
    });
    EXPECT_TRUE(sorted);

    // Some row of the picture shows a filled bar.
    const BRect listFrame =
        locked([&] { return window->List()->ConvertToWindow(window->List()->Bounds()); });
    // The list's left edge in the window plus the column's left edge in the list. The area
    // searched runs down the whole list, so any visible row's bar can supply the pixels.
    const float barLeft = listFrame.left + TransferColumnLeft(widths, kTransferProgressColumn);
    // The list is drawn again some time after the sort, so the pixels are counted anew until they
    // are there.
    ASSERT_TRUE(ProcessEventsUntil([&] {
        return kits::qt::IsWindowSynced(window) &&
               kits::qt::CountWindowPixels(window,
                                           BRect(barLeft, listFrame.top,
                                                 barLeft + widths[kTransferProgressColumn],
                                                 listFrame.bottom),
                                           kTransferBarColor, 8) > 50;
    }));
    EXPECT_TRUE(kits::qt::SaveWindowScreenshot(
        window, (kits::qt::ScreenshotDir() + "/transfers-window.png").c_str()));
    // The window quits here, while the feed, the commands and the desktop it points to still
    // exist. A fatal failure in the helper ends this test too.
    ASSERT_NO_FATAL_FAILURE(testing_support::QuitShownWindow(window, messenger));
}

// A transfer's own window with a long name and long figures, as it opens
// and widened by the user: saved for a look at what it shows.
TEST(TransfersWindowQt, ATransfersOwnWindowShowsItsNameAndFiguresWhole) {
    // Where and as large as the program opens it.
    auto* window = new DownloadWindow(
        CascadeFrame(0, BScreen().Frame(), DownloadWindow::PreferredSize()), "Quaver Download",
        B_DOCUMENT_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, 0, B_CURRENT_WORKSPACE);
    const BMessenger messenger(window);
    window->Show();
    DownloadView* row = window->AddTransfer(
        "\"C:\\Music\\Demo Band - A Song With A Rather Long Title.mp3", 4'000'000);
    ASSERT_TRUE(window->Lock());
    // The numbers fit together: 2,000,000 of 4,000,000 bytes is 50%, and in MB that is 1.9 of 3.8.
    row->StatusBar()->SetTo(2'000'000, nullptr, "50%");
    row->SetFigures("1.9 of 3.8 MB, 11.5 MB/s, 0:01 left");
    window->Unlock();
    // The row was changed on the window's side. Without this wait the picture could be taken
    // before Qt shows the new figures.
    ASSERT_TRUE(ProcessEventsUntil([&] { return kits::qt::IsWindowSynced(window); }));
    EXPECT_TRUE(kits::qt::SaveWindowScreenshot(
        window, (kits::qt::ScreenshotDir() + "/transfer-window-default.png").c_str()));
    ASSERT_TRUE(window->Lock());
    // Resized under the lock, as the window's thread is running. The wait that follows is needed
    // for the same reason as the first.
    window->ResizeTo(520, 110);
    window->Unlock();
    ASSERT_TRUE(ProcessEventsUntil([&] { return kits::qt::IsWindowSynced(window); }));
    EXPECT_TRUE(kits::qt::SaveWindowScreenshot(
        window, (kits::qt::ScreenshotDir() + "/transfer-window-wide.png").c_str()));
    ASSERT_NO_FATAL_FAILURE(testing_support::QuitShownWindow(window, messenger));
}

} // namespace
