// The start-up benchmark's baseline: the least a Qt Widgets program does to
// show a window like the main window (its title and size, a menu bar with
// its menus, a read-only text area with a few lines of text), and nothing
// else: no settings, no threads of its own, none of the program's code.
// Prints "SHOWN <seconds>" (CLOCK_MONOTONIC) once the window is visible and
// one more pass of events has run, then ends at once.

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <QApplication>
#include <QElapsedTimer>
#include <QMenuBar>
#include <QTextEdit>
#include <QWidget>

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
    text->setGeometry(0, 20, 486, 266);
    text->setReadOnly(true);
    text->setPlainText("Quaver\nA client for the Napster protocol.\nNot connected.");
    window.show();
    QElapsedTimer waited;
    waited.start();
    while (!window.isVisible() && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!window.isVisible())
        return 1;
    QCoreApplication::processEvents();
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::printf("SHOWN %.6f\n", static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9);
    std::fflush(stdout);
    std::_Exit(0);
}
