#include "kits/interface/DrawRecording.h"

#include "kits/interface/ListItem.h"
#include "kits/interface/ListView.h"
#include "kits/interface/View.h"
#include "kits/interface/Window.h"

void kits::DrawRecorder::FillRect(BRect rect, rgb_color color) {
    ops_.push_back(DrawOp{DrawOp::FillRect, rect, {}, {}, {}, {}, color});
}

void kits::DrawRecorder::StrokeRect(BRect rect, rgb_color color) {
    ops_.push_back(DrawOp{DrawOp::StrokeRect, rect, {}, {}, {}, {}, color});
}

void kits::DrawRecorder::StrokeLine(BPoint from, BPoint to, rgb_color color) {
    ops_.push_back(DrawOp{DrawOp::StrokeLine, {}, from, to, {}, {}, color});
}

void kits::DrawRecorder::DrawString(const char* text, int32 length, BPoint baseline,
                                    const BFont& font, rgb_color color) {
    ops_.push_back(DrawOp{DrawOp::DrawString,
                          {},
                          baseline,
                          {},
                          std::string(text, static_cast<size_t>(length)),
                          font,
                          color});
}

namespace {

// Holds the view's window locked (when it has one) and routes the view's
// drawing into a recorder, restoring the view's drawing state afterwards.
class RecordingScope {
public:
    explicit RecordingScope(BView* view)
        : view_(view), window_(view->Window()), high_(view->HighColor()), low_(view->LowColor()),
          pen_(view->PenLocation()) {
        if (window_ != nullptr)
            window_->Lock();
        view_->SetDrawContext(&recorder_);
    }
    ~RecordingScope() {
        view_->SetDrawContext(nullptr);
        view_->SetHighColor(high_);
        view_->SetLowColor(low_);
        view_->MovePenTo(pen_);
        if (window_ != nullptr)
            window_->Unlock();
    }
    RecordingScope(const RecordingScope&) = delete;
    RecordingScope& operator=(const RecordingScope&) = delete;

    std::vector<kits::DrawOp> Ops() const { return recorder_.Ops(); }

private:
    BView* view_;
    BWindow* window_;
    rgb_color high_;
    rgb_color low_;
    BPoint pen_;
    kits::DrawRecorder recorder_;
};

} // namespace

std::vector<kits::DrawOp> kits::RecordDraw(BView* view, BRect update) {
    if (view == nullptr)
        return {};
    RecordingScope scope(view);
    view->Draw(update.IsValid() ? update : view->Bounds());
    return scope.Ops();
}

std::vector<kits::DrawOp> kits::RecordListRows(BListView* list, int32 first, int32 count) {
    if (list == nullptr)
        return {};
    RecordingScope scope(list);
    for (int32 i = first; i < first + count && i < list->CountItems(); i++) {
        if (BListItem* item = list->ItemAt(i))
            item->DrawItem(list, list->ItemFrame(i), true);
    }
    return scope.Ops();
}
