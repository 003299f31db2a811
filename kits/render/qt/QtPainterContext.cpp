#include "kits/render/qt/QtPainterContext.h"

#include "kits/render/qt/QtRenderer.h"

void kits::qt::QtPainterContext::FillRect(BRect rect, rgb_color color) {
    if (!rect.IsValid())
        return;
    painter_->fillRect(QRectF(rect.left, rect.top, rect.Width() + 1, rect.Height() + 1),
                       ToQColor(color));
}

void kits::qt::QtPainterContext::StrokeRect(BRect rect, rgb_color color) {
    if (!rect.IsValid())
        return;
    painter_->setPen(QPen(ToQColor(color), 0));
    painter_->setBrush(Qt::NoBrush);
    painter_->setRenderHint(QPainter::Antialiasing, false);
    painter_->drawRect(QRectF(rect.left, rect.top, rect.Width(), rect.Height()));
}

void kits::qt::QtPainterContext::StrokeLine(BPoint from, BPoint to, rgb_color color) {
    painter_->setPen(QPen(ToQColor(color), 0));
    painter_->setRenderHint(QPainter::Antialiasing, false);
    painter_->drawLine(QPointF(from.x, from.y), QPointF(to.x, to.y));
}

void kits::qt::QtPainterContext::DrawString(const char* text, int32 length, BPoint baseline,
                                            const BFont& font, rgb_color color) {
    painter_->setPen(ToQColor(color));
    painter_->setFont(ToQFont(font));
    painter_->setRenderHint(QPainter::TextAntialiasing, true);
    painter_->drawText(QPointF(baseline.x, baseline.y),
                       QString::fromUtf8(text, static_cast<qsizetype>(length)));
}
