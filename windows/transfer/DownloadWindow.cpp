/*
 * Holds the rows of a transfer window in a scrolling container and handles the messages that act
 * on them. Other threads either take the window's lock and change rows directly or post a message
 * that the window's thread applies later. A message names its row by address only, so the address
 * is looked up among the container's children before it is used. Rows stay until Refresh removes
 * the finished ones and moves the rest up.
 */
#include "windows/transfer/DownloadWindow.h"

#include <algorithm>

#include "kits/app/Message.h"
#include "kits/interface/ScrollBar.h"
#include "kits/interface/ScrollView.h"
#include "kits/interface/View.h"
#include "transfer/TransferWindowFactory.h"
#include "windows/transfer/DownloadView.h"

namespace {

constexpr rgb_color kContainerColor = {220, 220, 220, 255};
constexpr float kRowHeight = 100;
constexpr float kMinWidth = 240;
constexpr float kMinHeight = 100;

} // namespace

DownloadWindow::DownloadWindow(BRect frame, const char* title, window_look look, window_feel feel,
                               uint32 flags, uint32 workspace)
    : BWindow(frame, title, look, feel, flags, workspace) {
    BRect inner = Bounds();
    inner.right -= 14;
    inner.bottom -= 14;
    container = new BView(inner, "Download View", B_FOLLOW_ALL, B_WILL_DRAW | B_NAVIGABLE);
    container->SetViewColor(kContainerColor);
    scrollView = new BScrollView("scrollDownloadViews", container, B_FOLLOW_ALL, B_FRAME_EVENTS,
                                 true, true, B_FANCY_BORDER);
    AddChild(scrollView);
    // Never so narrow that a row's button meets its figures' first words.
    SetSizeLimits(kMinWidth, 32768, kMinHeight, 32768);
}

DownloadWindow::~DownloadWindow() = default;

BRect DownloadWindow::PreferredSize() {
    // The container is the bounds less the bars; the scroll view's border
    // reaches one pixel past it on every side.
    constexpr float kAround = 2;
    return BRect(0, 0, DownloadView::PreferredWidth() + B_V_SCROLL_BAR_WIDTH + kAround,
                 kRowHeight + B_H_SCROLL_BAR_HEIGHT + kAround);
}

void DownloadWindow::MessageReceived(BMessage* message) {
    if (message->what == MSG_CLOSE_IF_IDLE) {
        // Judged when the message arrives, not when it was requested, so a row added during the
        // delay keeps the window open.
        if (Idle())
            PostMessage(B_QUIT_REQUESTED);
        return;
    }
    if (message->what == MSG_ROW_FIGURES) {
        void* pointer = nullptr;
        const char* text = nullptr;
        // The row may have been destroyed since the message was posted. HasRow only compares
        // addresses, so the pointer is not followed until it is known to be a current row.
        if (message->FindPointer("row", &pointer) != B_OK ||
            message->FindString("text", &text) != B_OK ||
            !HasRow(static_cast<DownloadView*>(pointer)))
            return;
        auto* row = static_cast<DownloadView*>(pointer);
        // The text goes in before the row ends, so the last line stays in view on the disabled
        // row.
        row->SetFigures(text);
        if (message->GetBool("ended", false)) {
            row->End();
        }
        return;
    }
    if (message->what != MSG_CANCEL_TRANSFER) {
        BWindow::MessageReceived(message);
        return;
    }
    void* pointer = nullptr;
    if (message->FindPointer("row", &pointer) != B_OK)
        return;
    // Only a row that is still here may be touched; a finished one may be gone.
    for (int32 i = 0; i < container->CountChildren(); i++) {
        if (container->ChildAt(i) == pointer) {
            static_cast<DownloadView*>(container->ChildAt(i))->Cancel();
            return;
        }
    }
}

bool DownloadWindow::HasRow(const DownloadView* row) const {
    for (int32 i = 0; i < container->CountChildren(); i++) {
        if (container->ChildAt(i) == row)
            return true;
    }
    return false;
}

void DownloadWindow::PostRowFigures(const BMessenger& window, const DownloadView* row,
                                    const std::string& text, bool ended) {
    // Carries the row's address and a copy of the text, so the caller needs neither the lock nor a
    // row that still exists when the message is handled.
    BMessage message(MSG_ROW_FIGURES);
    message.AddPointer("row", row);
    message.AddString("text", text.c_str());
    message.AddBool("ended", ended);
    (void)window.SendMessage(&message);
}

// One unfinished row is enough to answer false; an empty container answers true.
bool DownloadWindow::Idle() const {
    for (int32 i = 0; i < container->CountChildren(); i++) {
        if (!static_cast<DownloadView*>(container->ChildAt(i))->IsFinished())
            return false;
    }
    return true;
}

DownloadView* DownloadWindow::AddTransfer(const char* label, float total) {
    // The download observer calls this with the window already locked, so the lock has to nest and
    // each Lock needs its own Unlock.
    Lock();
    const int32 n = container->CountChildren();
    const BRect frame = container->Frame();
    // Rows stack without gaps, the bottom edge being inclusive: with two rows present, the new one
    // spans 200 to 299.
    BRect rowFrame(frame.left, n * kRowHeight, frame.right, n * kRowHeight + kRowHeight - 1);
    DownloadView* row = new DownloadView(rowFrame, "TransferView", label, total);
    container->AddChild(row);
    Unlock();
    return row;
}

void DownloadWindow::Refresh() {
    Lock();
    int32 placed = 0;
    // The index moves on only past a row that stays, because removing a child brings the next one
    // to the same index.
    for (int32 i = 0; i < container->CountChildren();) {
        DownloadView* row = static_cast<DownloadView*>(container->ChildAt(i));
        if (row->IsFinished()) {
            container->RemoveChild(row);
            // RemoveChild hands the row back to its caller, so it has to be deleted here. Pointers
            // to it held elsewhere are stale from now on, which is why users check HasRow first.
            delete row;
            continue;
        }
        // Counts only the rows kept: if the first of three is removed, the others move from 100
        // and 200 to 0 and 100.
        row->MoveTo(0, kRowHeight * placed);
        placed++;
        i++;
    }
    // The share of the content in view, capped at 1. Three rows in a window 150 high give the
    // vertical bar 150 / 300, or 0.5.
    if (BScrollBar* horizontal = scrollView->ScrollBar(B_HORIZONTAL))
        horizontal->SetProportion(std::min(1.0f, Frame().Width() / container->Frame().Width()));
    // With no row left the whole (empty) column is in view.
    if (BScrollBar* vertical = scrollView->ScrollBar(B_VERTICAL))
        vertical->SetProportion(
            placed > 0 ? std::min(1.0f, Frame().Height() / (kRowHeight * placed)) : 1.0f);
    Unlock();
}
