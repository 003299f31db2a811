// A burst of long lines into a log the Qt renderer shows: 1,000 lines of
// 64 KB written from another thread as fast as the log takes them, timed
// from the first write until the shown document holds the last line; then
// the time the window takes to close. Against the same count of short lines
// in the same run.
//   bench_log_burst_qt [lines]
// Needs a Qt platform, e.g. QT_QPA_PLATFORM=offscreen.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <QApplication>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

#include "kits/app/AppDefs.h"
#include "kits/app/Messenger.h"
#include "kits/interface/ScrollView.h"
#include "kits/interface/TextLog.h"
#include "kits/interface/TextView.h"
#include "kits/interface/Window.h"
#include "kits/render/qt/Screenshot.h"

#include "Measures.h"

namespace {

using bench::Seconds;
using Clock = std::chrono::steady_clock;

// The text the Qt document shows, once it holds a line with mark.
bool Shows(const std::string& mark) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        for (QTextEdit* edit : top->findChildren<QTextEdit*>()) {
            if (edit->document()->lastBlock().previous().text().startsWith(
                    QString::fromStdString(mark)))
                return true;
        }
    }
    return false;
}

struct Burst {
    double shown = 0;
    double closed = 0;
    bool ok = false;
};

// Writes lines of lineBytes into a fresh log window; the times until the
// last is shown and until the window has closed.
Burst Run(int lines, size_t lineBytes) {
    auto* window = new BWindow(BRect(50, 50, 650, 450), "Burst", B_TITLED_WINDOW, 0);
    const BRect bounds = window->Bounds();
    auto* view = new BTextView(bounds.InsetByCopy(0, 0).OffsetToCopy(0, 0), "log",
                               BRect(0, 0, bounds.Width() - 14, bounds.Height()),
                               B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
    view->MakeEditable(false);
    view->SetStylable(true);
    view->SetWordWrap(true);
    view->SetViewColor(make_color(0, 0, 0));
    window->AddChild(new BScrollView("scroll", view, B_FOLLOW_ALL_SIDES, 0, false, true));
    TextLog log(view, TextLog::Limits{});
    window->Show();
    if (!kits::qt::ProcessEventsUntil([&] { return kits::qt::IsWindowSynced(window); }))
        return {};
    const std::string body(lineBytes, 'x');
    const rgb_color colors[] = {make_color(0, 0, 255), make_color(255, 0, 0)};
    const std::string last = "line " + std::to_string(lines - 1) + " ";
    const Clock::time_point start = Clock::now();
    std::thread writer([&] {
        for (int i = 0; i < lines; i++) {
            const std::string line = "line " + std::to_string(i) + " " + body;
            window->Lock();
            log.AddLine(line, &colors[i % 2]);
            window->Unlock();
        }
    });
    Burst burst;
    burst.ok = kits::qt::ProcessEventsUntil([&] { return Shows(last); },
                                            std::chrono::milliseconds(120'000));
    burst.shown = Seconds(Clock::now() - start);
    writer.join();
    const BMessenger messenger(window);
    const Clock::time_point closing = Clock::now();
    messenger.SendMessage(B_QUIT_REQUESTED);
    burst.ok = kits::qt::ProcessEventsUntil([&] { return !messenger.IsValid(); }) && burst.ok;
    burst.closed = Seconds(Clock::now() - closing);
    return burst;
}

} // namespace

int main(int argc, char** argv) {
    const int lines = argc > 1 ? std::atoi(argv[1]) : 1000;
    const Burst baseline = Run(lines, 64);
    const Burst burst = Run(lines, 65535);
    std::printf("%d short lines shown in %.3f s, closed in %.3f s\n", lines, baseline.shown,
                baseline.closed);
    std::printf("%d lines of 64 KB shown in %.3f s, closed in %.3f s\n", lines, burst.shown,
                burst.closed);
    if (!baseline.ok || !burst.ok) {
        std::fprintf(stderr, "a burst was not shown or its window did not close\n");
        return 1;
    }
    std::printf("RESULT name=log_burst value=%.3f unit=s baseline=%.3f ratio=%.2f "
                "target=value<=2\n",
                burst.shown, baseline.shown, burst.shown / baseline.shown);
    std::printf("RESULT name=log_burst_close value=%.3f unit=s target=value<=1\n", burst.closed);
    return 0;
}
