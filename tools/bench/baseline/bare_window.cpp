// The start-up benchmark's baseline: the least a Qt Widgets program does to
// show a window like the main window (its title and size, a menu bar with
// its menus, a read-only text area with its two scroll bars and the start's
// few lines in bold, a status line under it), and nothing else: no
// settings, no threads of its own, none of the program's code.
// It runs Qt's event loop as a program does, and prints "SHOWN <seconds>"
// (CLOCK_MONOTONIC) once the window's first paint has been done, then ends
// at once.

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QLabel>
#include <QMenuBar>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>

namespace {

[[noreturn]] void ReportShown() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::printf("SHOWN %.6f\n", static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9);
    std::fflush(stdout);
    std::_Exit(0);
}

// Reports once a widget of the shown window is painted: the report runs
// after the rest of that paint pass.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(QWidget* window) : window(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!queued && event->type() == QEvent::Paint && window->isVisible() &&
            watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == window) {
            queued = true;
            QTimer::singleShot(0, [] { ReportShown(); });
        }
        return false;
    }

private:
    QWidget* window;
    bool queued = false;
};

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle("Quaver");
    window.resize(500, 300);
    auto* bar = new QMenuBar(&window);
    bar->setGeometry(0, 0, 500, 20);
    for (const char* title : {"Server", "MP3's", "People"})
        bar->addMenu(title)->addAction("Item");
    auto* text = new QTextEdit(&window);
    text->setGeometry(0, 20, 500, 262);
    text->setReadOnly(true);
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont bold = text->font();
    bold.setBold(true);
    text->setFont(bold);
    text->setPlainText("Quaver version 0.4, a client for the Napster file-sharing network.\n"
                       "Quaver is free software, distributed under the terms of the GNU General "
                       "Public License.\nIt comes with ABSOLUTELY NO WARRANTY.\n"
                       "You may redistribute it under the licence's conditions.\n"
                       "Choose Server > Connect to go online.\n");
    auto* status = new QLabel("Offline", &window);
    status->setGeometry(0, 282, 500, 18);
    FirstPaint watch(&window);
    application.installEventFilter(&watch);
    window.show();
    // A window never painted ends the run as a failure.
    QTimer::singleShot(10000, [] { std::_Exit(1); });
    return QApplication::exec();
}
