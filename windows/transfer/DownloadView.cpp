/*
 * Builds and draws one transfer's row: a status bar on top, a line of figures below it and a
 * Cancel button at the right. The button sends a message carrying the row's address, and the
 * window that receives it calls back into Cancel, which runs whatever hook is installed. Ending
 * the row removes that hook, disables the button and raises the finished flag, which the window
 * reads to decide whether the row may be destroyed.
 */
#include "windows/transfer/DownloadView.h"

#include <algorithm>
#include <cmath>

#include "kits/app/Message.h"
#include "kits/interface/Button.h"
#include "kits/interface/StatusBar.h"
#include "kits/support/String.h"

namespace {

constexpr rgb_color kRowColor = {220, 220, 220, 255};
constexpr rgb_color kFiguresColor = {0, 0, 0, 255};
// The figures' baseline, level with the Cancel button's label; they end
// this far before the button.
constexpr float kFiguresLeft = 10;
constexpr float kFiguresBaseline = 74;
constexpr float kFiguresGap = 8;

float CancelWidth() {
    return std::max(50.0f, be_plain_font->StringWidth("Cancel") + 24);
}

} // namespace

float DownloadView::PreferredWidth() {
    // The wider of the two lines decides, rounded up to a whole pixel so that a fraction cannot
    // cut off the text.
    const float figures =
        kFiguresLeft + be_plain_font->StringWidth("1023.9 of 1023.9 MB, 1023.9 KB/s, 59:59 left") +
        kFiguresGap + CancelWidth() + 10;
    // The bar's label and its percent, 10 pixels in from either side.
    const float name = 20 +
                       be_plain_font->StringWidth("\"Artist Name - A Song With A Long Title.mp3") +
                       12 + be_plain_font->StringWidth("100%");
    return std::ceil(std::max(figures, name));
}

DownloadView::DownloadView(BRect frame, const char* name, const char* label, float total)
    : BView(frame, name, B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP, B_WILL_DRAW), total(total) {
    SetViewColor(kRowColor);

    BRect barFrame = Bounds();
    barFrame.left += 10;
    barFrame.top += 10;
    barFrame.right -= 10;
    // In a row 100 pixels high the bounds end at 99, so the bar's frame ends at 49 and the button
    // spans 59 to 79, around the figures' baseline at 74.
    barFrame.bottom -= 50;
    statusBar = new BStatusBar(barFrame, "Download Completion", label, nullptr);
    statusBar->SetResizingMode(B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP);
    AddChild(statusBar);
    statusBar->SetMaxValue(total);

    // As wide as its label needs, at the row's right edge.
    const float buttonWidth = CancelWidth();
    BRect buttonFrame(barFrame.right - buttonWidth, barFrame.bottom + 10, barFrame.right,
                      barFrame.bottom + 30);
    BMessage* cancel = new BMessage(MSG_CANCEL_TRANSFER);
    cancel->AddPointer("row", this);
    cancelButton = new BButton(buttonFrame, "cmdCancel", "Cancel", cancel,
                               B_FOLLOW_RIGHT | B_FOLLOW_TOP, B_WILL_DRAW | B_NAVIGABLE);
    AddChild(cancelButton);
}

DownloadView::~DownloadView() = default;

void DownloadView::SetFinished(bool isFinished) {
    finished.store(isFinished);
}

void DownloadView::End() {
    // Dropped before the button is disabled, so a Cancel message already on its way finds no hook
    // and does nothing.
    cancelHook = nullptr;
    cancelButton->SetEnabled(false);
    SetFinished(true);
}

bool DownloadView::IsFinished() const {
    return finished.load();
}

void DownloadView::AddBytesReceived(float count) {
    statusBar->Update(count);
}

void DownloadView::SetFigures(const std::string& text) {
    // Repeated progress reports often give the same text; skipping them saves a redraw.
    if (text == figures)
        return;
    figures = text;
    Invalidate();
}

void DownloadView::Draw(BRect /*update*/) {
    if (figures.empty())
        return;
    SetHighColor(kFiguresColor);
    SetLowColor(kRowColor);
    // Elided rather than run under the button.
    BString shown(figures.c_str());
    BFont font;
    // The view's own font measures the text, as it is also the one that draws it. With the button
    // starting at 340, the figures get 322 pixels.
    GetFont(&font);
    font.TruncateString(&shown, B_TRUNCATE_END,
                        cancelButton->Frame().left - kFiguresGap - kFiguresLeft);
    MovePenTo(kFiguresLeft, kFiguresBaseline);
    DrawString(shown.String());
}

void DownloadView::SetCancelHook(std::function<void()> hook) {
    cancelHook = std::move(hook);
}

void DownloadView::Cancel() {
    if (cancelHook)
        cancelHook();
}
