#include "kits/render/qt/QtRenderer.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QIcon>
#include <QIconEngine>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QProxyStyle>
#include <QScreen>
#include <QStyleFactory>
#include <QTimer>

#include "kits/app/Clipboard.h"
#include "kits/interface/FontTables.h"
#include "kits/interface/InterfaceDefs.h"
#include "kits/interface/Renderer.h"
#include "kits/render/qt/ProgramIcon.h"
#include "kits/render/qt/QtWindowPeer.h"
#include "kits/support/Trace.h"

namespace {

// Static initialisation runs on the main thread.
const std::thread::id sMainThread = std::this_thread::get_id();

std::mutex sAppMutex;
QObject* sDispatcher = nullptr;
std::mutex sMeasureMutex;
std::mutex sScreenMutex;
BRect sScreenFrame(0, 0, 799, 599);

// An icon made the first time it is measured or drawn, by make (on the GUI
// thread). Every menu bar makes the icon of its overflow button, which shows
// only when the bar is too narrow, and loading it first readies all of Qt's
// image readers; the program's icon is drawn with antialiased curves, which
// start Qt's pool of drawing threads, and an offscreen window never asks.
class DeferredIconEngine : public QIconEngine {
public:
    explicit DeferredIconEngine(std::function<QIcon()> make) : make_(std::move(make)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        Icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return Icon().pixmap(size, 1.0, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return Icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return Icon().availableSizes(mode, state);
    }
    bool isNull() override { return Icon().isNull(); }
    QIconEngine* clone() const override { return new DeferredIconEngine(*this); }

private:
    const QIcon& Icon() {
        if (!made_) {
            icon_ = make_();
            made_ = true;
        }
        return icon_;
    }

    std::function<QIcon()> make_;
    QIcon icon_;
    bool made_ = false;
};

// Fusion with scroll bars as thick as the views leave room for.
class DesktopStyle : public QProxyStyle {
public:
    DesktopStyle() : QProxyStyle(QStyleFactory::create("Fusion")) {}
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        if (metric == PM_ScrollBarExtent)
            return static_cast<int>(B_V_SCROLL_BAR_WIDTH);
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
    QIcon standardIcon(StandardPixmap which, const QStyleOption* option,
                       const QWidget* widget) const override {
        if (option == nullptr && (which == SP_ToolBarHorizontalExtensionButton ||
                                  which == SP_ToolBarVerticalExtensionButton))
            return QIcon(new DeferredIconEngine([style = QPointer<QStyle>(baseStyle()), which] {
                return (style != nullptr ? style.data() : QApplication::style())
                    ->standardIcon(which);
            }));
        return QProxyStyle::standardIcon(which, option, widget);
    }
};

class QtRenderer : public kits::Renderer {
public:
    std::unique_ptr<kits::WindowPeer> CreatePeer(BWindow* window) override {
        kits::qt::EnsureApplication();
        return std::make_unique<kits::qt::QtWindowPeer>(window);
    }

    float StringWidth(const BFont& font, const char* text, int32 length) override {
        if (!kits::qt::EnsureApplication())
            return kits::ApproximateStringWidth(font, text, length);
        std::lock_guard<std::mutex> lock(sMeasureMutex);
        QFontMetricsF metrics(kits::qt::ToQFont(font));
        return static_cast<float>(
            metrics.horizontalAdvance(QString::fromUtf8(text, static_cast<qsizetype>(length))));
    }

    void GetHeight(const BFont& font, font_height* height) override {
        if (!kits::qt::EnsureApplication()) {
            kits::ApproximateHeight(font, height);
            return;
        }
        std::lock_guard<std::mutex> lock(sMeasureMutex);
        QFontMetricsF metrics(kits::qt::ToQFont(font));
        height->ascent = static_cast<float>(metrics.ascent());
        height->descent = static_cast<float>(metrics.descent());
        height->leading = static_cast<float>(metrics.leading());
    }

    BRect ScreenFrame() override {
        kits::qt::EnsureApplication();
        // Read on the GUI thread when the application started.
        std::lock_guard<std::mutex> lock(sScreenMutex);
        return sScreenFrame;
    }

    bool IsRendererThread() override { return kits::qt::IsGuiThread(); }

    void RunUntil(const std::function<bool()>& done) override {
        while (!done())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
};

} // namespace

kits::Renderer& kits::CurrentRenderer() {
    static QtRenderer renderer;
    return renderer;
}

bool kits::qt::IsGuiThread() {
    return std::this_thread::get_id() == sMainThread;
}

namespace {

// Qt's own notices (a missing runtime folder, a platform that cannot raise
// a window) are traces; only its critical and fatal messages are failures
// the terminal sees without --verbose.
void QtMessages(QtMsgType type, const QMessageLogContext&, const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "Qt: %s\n", bytes.constData());
    else
        trace_printf("Qt: %s\n", bytes.constData());
}

} // namespace

bool kits::qt::EnsureApplication() {
    std::lock_guard<std::mutex> lock(sAppMutex);
    if (sDispatcher != nullptr)
        return true;
    if (!IsGuiThread())
        return false;
    if (QCoreApplication::instance() == nullptr) {
        qInstallMessageHandler(QtMessages);
        static int argc = 1;
        static char name[] = "quaver";
        static char* argv[] = {name, nullptr};
        // The application lives as long as the process.
        new QApplication(argc, argv);
    }
    sDispatcher = new QObject();
    ApplyDesktopLook();
    // Every window carries the program's icon; the desktop file names it too.
    QApplication::setWindowIcon(QIcon(new DeferredIconEngine(ProgramIcon)));
    QGuiApplication::setDesktopFileName(QStringLiteral("quaver"));
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect geometry = screen->geometry();
        std::lock_guard<std::mutex> screenLock(sScreenMutex);
        sScreenFrame =
            BRect(static_cast<float>(geometry.left()), static_cast<float>(geometry.top()),
                  static_cast<float>(geometry.right()), static_cast<float>(geometry.bottom()));
    }
    QMetaObject::invokeMethod(
        sDispatcher, [] { kits::qt::SyncAllWindows(); }, Qt::QueuedConnection);
    kits::SetClipboardSink([](const std::string& text) {
        (void)kits::qt::RunOnGuiThread([text] {
            if (QClipboard* clipboard = QGuiApplication::clipboard())
                clipboard->setText(QString::fromStdString(text));
        });
    });
    return true;
}

bool kits::qt::RunOnGuiThread(std::function<void()> work) {
    QObject* dispatcher = nullptr;
    {
        std::lock_guard<std::mutex> lock(sAppMutex);
        dispatcher = sDispatcher;
    }
    if (dispatcher == nullptr)
        return false;
    QMetaObject::invokeMethod(dispatcher, std::move(work), Qt::QueuedConnection);
    return true;
}

void kits::qt::RunOnGuiThreadLater(int delayMs, std::function<void()> work) {
    (void)RunOnGuiThread([delayMs, work = std::move(work)]() mutable {
        QTimer::singleShot(delayMs, sDispatcher, std::move(work));
    });
}

QFont kits::qt::ToQFont(const BFont& font) {
    QFont result(QString::fromStdString(font.Family()));
    result.setPixelSize(std::max(1, static_cast<int>(std::lround(font.Size()))));
    result.setBold(font.IsBold());
    result.setItalic((font.Face() & B_ITALIC_FACE) != 0);
    result.setUnderline((font.Face() & B_UNDERSCORE_FACE) != 0);
    result.setStyleHint(font.IsFixed() ? QFont::Monospace : QFont::SansSerif);
    result.setHintingPreference(QFont::PreferNoHinting);
    return result;
}

void kits::qt::ApplyDesktopLook() {
    QApplication::setStyle(new DesktopStyle());
    QApplication::setFont(ToQFont(*be_plain_font));
    QPalette palette = QApplication::palette();
    const QColor panel = ToQColor(ui_color(B_PANEL_BACKGROUND_COLOR));
    palette.setColor(QPalette::Window, panel);
    palette.setColor(QPalette::Button, panel);
    palette.setColor(QPalette::WindowText, Qt::black);
    palette.setColor(QPalette::ButtonText, Qt::black);
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    palette.setColor(QPalette::Highlight, ToQColor(ui_color(B_MENU_SELECTION_BACKGROUND_COLOR)));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    QApplication::setPalette(palette);
}

// LeakSanitizer reads this when the program is built with it: the font
// library keeps caches for the whole process that it never frees, and the
// system's D-Bus library, which Qt opens, keeps one allocation until the
// process ends. Only leaks inside these libraries are excused.
// NOLINTNEXTLINE(bugprone-reserved-identifier): the sanitizer looks for this name.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\nleak:libdbus-1.so\n";
}
