#pragma once

#include <QPainter>

#include "kits/interface/DrawContext.h"

namespace kits::qt {

// Paints a view's drawing calls with a QPainter already set up in the
// view's own coordinates. GUI thread.
class QtPainterContext : public DrawContext {
public:
    explicit QtPainterContext(QPainter* painter) : painter_(painter) {}

    void FillRect(BRect rect, rgb_color color) override;
    void StrokeRect(BRect rect, rgb_color color) override;
    void StrokeLine(BPoint from, BPoint to, rgb_color color) override;
    void DrawString(const char* text, int32 length, BPoint baseline, const BFont& font,
                    rgb_color color) override;

private:
    QPainter* painter_;
};

} // namespace kits::qt
