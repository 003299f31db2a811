#include "kits/render/qt/Screenshot.h"

#include <cstdlib>
#include <filesystem>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include "kits/interface/View.h"
#include "kits/interface/Window.h"
#include "kits/render/qt/QtRenderer.h"
#include "kits/render/qt/QtViewMirrors.h"
#include "kits/render/qt/QtWindowPeer.h"
#include "kits/render/qt/QtWindowState.h"
#include "kits/render/qt/QtWindowWidget.h"

namespace {

kits::qt::PeerLink* LinkOf(BWindow* window) {
    auto* peer = dynamic_cast<kits::qt::QtWindowPeer*>(window->Peer());
    return peer != nullptr ? peer->Link().get() : nullptr;
}

// The window's top widget once it shows the latest model and has been laid
// out and painted; null when it is not shown. On the main thread.
QWidget* ShownTopWidget(BWindow* window,
                        std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    if (!kits::qt::ProcessEventsUntil([window] { return kits::qt::IsWindowSynced(window); },
                                      timeout))
        return nullptr;
    // Let the widgets lay themselves out and paint once.
    QCoreApplication::processEvents();
    QWidget* top = LinkOf(window)->state->TopWidget();
    return top != nullptr && top->isVisible() ? top : nullptr;
}

} // namespace

bool kits::qt::ProcessEventsUntil(const std::function<bool()>& done,
                                  std::chrono::milliseconds timeout) {
    if (!EnsureApplication())
        return done();
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() >= timeout.count())
            return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

QWidget* kits::qt::ViewWidget(BView* view) {
    BWindow* window = view->Window();
    if (window == nullptr || ShownTopWidget(window) == nullptr)
        return nullptr;
    return LinkOf(window)->state->WidgetFor(view->Token());
}

bool kits::qt::IsWindowSynced(BWindow* window) {
    PeerLink* link = LinkOf(window);
    if (link == nullptr || link->state == nullptr || link->syncQueued)
        return false;
    QWidget* top = link->state->TopWidget();
    return top != nullptr && link->syncedCount == window->ChangeCount() &&
           top->isVisible() == !window->IsHidden();
}

bool kits::qt::SaveWindowScreenshot(BWindow* window, const char* path) {
    QWidget* top = ShownTopWidget(window);
    if (top == nullptr)
        return false;
    const QPixmap picture = top->grab();
    return picture.save(QString::fromUtf8(path), "PNG");
}

bool kits::qt::SaveDesktopScreenshot(const std::vector<BWindow*>& windows, const char* path) {
    constexpr int kTitleBar = 22;
    constexpr int kMargin = 16;
    struct Shot {
        QPixmap picture;
        QPoint at;
        QString title;
    };
    std::vector<Shot> shots;
    QRect desktop;
    for (BWindow* window : windows) {
        QWidget* top = ShownTopWidget(window);
        if (top == nullptr)
            return false;
        const BRect frame = window->Frame();
        Shot shot{top->grab(), QPoint(static_cast<int>(frame.left), static_cast<int>(frame.top)),
                  QString::fromUtf8(window->Title())};
        desktop |= QRect(shot.at - QPoint(0, kTitleBar), shot.picture.size() + QSize(0, kTitleBar));
        shots.push_back(std::move(shot));
    }
    if (shots.empty())
        return false;
    const QPoint origin = desktop.topLeft() - QPoint(kMargin, kMargin);
    QImage image(desktop.size() + QSize(2 * kMargin, 2 * kMargin), QImage::Format_RGB32);
    image.fill(QColor(96, 112, 128));
    QPainter painter(&image);
    for (const Shot& shot : shots) {
        const QPoint at = shot.at - origin;
        const QRect bar(at.x(), at.y() - kTitleBar, shot.picture.width(), kTitleBar);
        painter.fillRect(bar, QColor(255, 203, 0));
        painter.setPen(Qt::black);
        painter.drawText(bar.adjusted(8, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft, shot.title);
        painter.drawPixmap(at, shot.picture);
        painter.setPen(QColor(40, 40, 40));
        painter.drawRect(
            QRect(bar.topLeft(), QSize(shot.picture.width(), shot.picture.height() + kTitleBar))
                .adjusted(0, 0, -1, -1));
    }
    painter.end();
    return image.save(QString::fromUtf8(path), "PNG");
}

bool kits::qt::GrabWindowPixel(BWindow* window, BPoint where, rgb_color* color) {
    QWidget* top = ShownTopWidget(window);
    if (top == nullptr)
        return false;
    const QImage image = top->grab().toImage();
    const QPoint point(static_cast<int>(where.x), static_cast<int>(where.y));
    if (!image.rect().contains(point))
        return false;
    const QColor pixel = image.pixelColor(point);
    *color = make_color(static_cast<uint8>(pixel.red()), static_cast<uint8>(pixel.green()),
                        static_cast<uint8>(pixel.blue()));
    return true;
}

int kits::qt::CountWindowPixels(BWindow* window, BRect area, rgb_color color, int tolerance) {
    if (!ProcessEventsUntil([window] { return IsWindowSynced(window); }))
        return -1;
    QCoreApplication::processEvents();
    QWidget* top = LinkOf(window)->state->TopWidget();
    if (top == nullptr || !top->isVisible())
        return -1;
    const QImage image = top->grab().toImage();
    const QRect rect = QRect(QPoint(static_cast<int>(area.left), static_cast<int>(area.top)),
                             QPoint(static_cast<int>(area.right), static_cast<int>(area.bottom)))
                           .intersected(image.rect());
    auto near = [tolerance](int a, int b) { return a - b <= tolerance && b - a <= tolerance; };
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (near(pixel.red(), color.red) && near(pixel.green(), color.green) &&
                near(pixel.blue(), color.blue))
                ++count;
        }
    }
    return count;
}

bool kits::qt::ReadWindowLocked(BWindow* window, const std::function<void()>& read,
                                std::chrono::milliseconds timeout) {
    PeerLink* link = LinkOf(window);
    if (link == nullptr)
        return false;
    bool done = false;
    (void)ProcessEventsUntil(
        [&] {
            done = done || WithWindowLocked(link, [&](BWindow*) { read(); });
            return done;
        },
        timeout);
    return done;
}

QWidget* kits::qt::MirrorWidget(BWindow* window, BView* view, std::chrono::milliseconds timeout) {
    if (ShownTopWidget(window, timeout) == nullptr)
        return nullptr;
    uint64 token = 0;
    if (!ReadWindowLocked(window, [&] { token = view->Token(); }))
        return nullptr;
    ViewMirror* mirror = LinkOf(window)->state->Mirror(token);
    QWidget* widget = mirror != nullptr ? mirror->Widget() : nullptr;
    return widget != nullptr && widget->isVisible() ? widget : nullptr;
}

std::vector<BMessenger> kits::qt::NativeWindows() {
    std::vector<BMessenger> windows;
    if (!EnsureApplication())
        return windows;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* top = dynamic_cast<WindowWidget*>(widget);
        if (top == nullptr || top->Link() == nullptr)
            continue;
        // The link's lock keeps the window from going while it is named.
        std::lock_guard<std::recursive_mutex> hold(top->Link()->mutex);
        if (top->Link()->window != nullptr)
            windows.emplace_back(nullptr, top->Link()->window);
    }
    return windows;
}

std::string kits::qt::ScreenshotDir() {
    const char* binary = std::getenv("QUAVER_BINARY_DIR");
    std::filesystem::path dir = binary != nullptr ? std::filesystem::path(binary) : ".";
    dir /= "screenshots";
    std::error_code ignored;
    std::filesystem::create_directories(dir, ignored);
    return dir.string();
}
