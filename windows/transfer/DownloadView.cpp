#include "windows/transfer/DownloadView.h"

#include "kits/app/Message.h"
#include "kits/interface/Button.h"
#include "kits/interface/StatusBar.h"

namespace {

constexpr rgb_color kRowColor = {220, 220, 220, 255};
constexpr rgb_color kFiguresColor = {0, 0, 0, 255};
// The figures' baseline, level with the Cancel button's label.
constexpr float kFiguresLeft = 10;
constexpr float kFiguresBaseline = 74;

} // namespace

DownloadView::DownloadView(BRect frame, const char* name, const char* label, float total)
    : BView(frame, name, B_FOLLOW_LEFT, B_WILL_DRAW), total(total) {
    SetViewColor(kRowColor);

    BRect barFrame = Bounds();
    barFrame.left += 10;
    barFrame.top += 10;
    barFrame.right -= 10;
    barFrame.bottom -= 50;
    statusBar = new BStatusBar(barFrame, "Download Completion", label, nullptr);
    AddChild(statusBar);
    statusBar->SetMaxValue(total);

    BRect buttonFrame(barFrame.right - 50, barFrame.bottom + 10, barFrame.right,
                      barFrame.bottom + 30);
    BMessage* cancel = new BMessage(MSG_CANCEL_TRANSFER);
    cancel->AddPointer("row", this);
    BButton* button = new BButton(buttonFrame, "cmdCancel", "Cancel", cancel,
                                  B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW | B_NAVIGABLE);
    AddChild(button);
}

DownloadView::~DownloadView() = default;

void DownloadView::SetFinished(bool isFinished) {
    finished.store(isFinished);
}

bool DownloadView::IsFinished() const {
    return finished.load();
}

void DownloadView::AddBytesReceived(float count) {
    statusBar->Update(count);
}

void DownloadView::SetFigures(const std::string& text) {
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
    MovePenTo(kFiguresLeft, kFiguresBaseline);
    DrawString(figures.c_str());
}

void DownloadView::SetCancelHook(std::function<void()> hook) {
    cancelHook = std::move(hook);
}

void DownloadView::Cancel() {
    if (cancelHook)
        cancelHook();
}
