#include "kits/render/qt/ProgramIcon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

constexpr const char* kThemeName = "quaver";
constexpr int kSizes[] = {16, 22, 24, 32, 48, 64, 128};

// A quaver (eighth note) on a blue tile, with two arcs for the network it
// travels over, drawn on a 128-unit square as packaging/quaver.svg is.
QPixmap Draw(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.scale(size / 128.0, size / 128.0);

    QLinearGradient tile(0, 8, 0, 120);
    tile.setColorAt(0, QColor(0x4f, 0x8f, 0xe6));
    tile.setColorAt(1, QColor(0x2a, 0x5d, 0xb0));
    painter.setPen(QPen(QColor(0x1d, 0x43, 0x84), 1));
    painter.setBrush(tile);
    painter.drawRoundedRect(QRectF(8.5, 8.5, 111, 111), 21.5, 21.5);

    QPen arc(QColor(0xcf, 0xe0, 0xfa), 5, Qt::SolidLine, Qt::RoundCap);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(arc);
    painter.drawArc(QRectF(56.2, 33.2, 44, 44), 75 * 16, -82 * 16);
    arc.setColor(QColor(0xcf, 0xe0, 0xfa, 153));
    painter.setPen(arc);
    painter.drawArc(QRectF(40.1, 19.1, 72, 72), 77 * 16, -82 * 16);

    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.save();
    painter.translate(50, 90);
    painter.rotate(-22);
    painter.drawEllipse(QRectF(-17, -12.5, 34, 25));
    painter.restore();
    painter.drawRect(QRectF(61, 28, 7, 62));
    QPainterPath flag;
    flag.moveTo(68, 28);
    flag.cubicTo(70, 44, 90, 48, 88, 70);
    flag.cubicTo(86, 78, 82, 82, 80, 84);
    flag.cubicTo(84, 74, 84, 62, 68, 54);
    flag.closeSubpath();
    painter.drawPath(flag);
    return pixmap;
}

} // namespace

QIcon kits::qt::BuiltInProgramIcon() {
    QIcon icon;
    for (const int size : kSizes)
        icon.addPixmap(Draw(size));
    return icon;
}

QIcon kits::qt::ProgramIcon() {
    // An installed SVG needs Qt's image plugin for it; without one the theme
    // names an icon that draws nothing.
    QIcon installed = QIcon::fromTheme(kThemeName);
    if (!installed.isNull() && !installed.pixmap(32, 32).isNull())
        return installed;
    return BuiltInProgramIcon();
}
