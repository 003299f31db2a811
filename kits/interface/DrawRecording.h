#pragma once

#include <string>
#include <vector>

#include "kits/interface/DrawContext.h"

class BListView;
class BView;

namespace kits {

// One drawing call as a view made it, in the view's coordinates.
struct DrawOp {
    enum Kind { FillRect, StrokeRect, StrokeLine, DrawString };
    Kind kind;
    BRect rect;  // FillRect, StrokeRect
    BPoint from; // StrokeLine; DrawString: the baseline's left end
    BPoint to;   // StrokeLine
    std::string text;
    BFont font;
    rgb_color color;
};

// A drawing context that keeps the calls instead of painting them.
class DrawRecorder : public DrawContext {
public:
    void FillRect(BRect rect, rgb_color color) override;
    void StrokeRect(BRect rect, rgb_color color) override;
    void StrokeLine(BPoint from, BPoint to, rgb_color color) override;
    void DrawString(const char* text, int32 length, BPoint baseline, const BFont& font,
                    rgb_color color) override;

    const std::vector<DrawOp>& Ops() const { return ops_; }

private:
    std::vector<DrawOp> ops_;
};

// Calls view->Draw(update) (the view's bounds when update is invalid) as the
// renderer would and returns what it drew. Locks the view's window while it
// draws; call it without holding locks another thread is waiting for.
std::vector<DrawOp> RecordDraw(BView* view, BRect update = BRect());
// What DrawItem drew for rows first to first + count - 1 of list, each
// given the list as owner and its row frame, as the list draws them.
std::vector<DrawOp> RecordListRows(BListView* list, int32 first, int32 count);

} // namespace kits
