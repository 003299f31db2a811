// Time from starting the program to its main window shown, against a
// minimal Qt program of its own (baseline/bare_window.cpp) that shows a bare
// window, started the same way in the same rounds. Each measure is a fresh
// process (this program with --quaver, which puts the program together and
// runs its main loop as main() does, or the bare one) spawned directly, with
// no shell between; each reports the moment its window's first paint with
// its content is done, and the time counts from just before the spawn. The
// two take turns, the first pair unmeasured (it fills the page cache);
// rounds go on until the median of their ratio settles. The CPU time each
// process used is printed beside it: unlike the wall time, a loaded machine
// hardly moves it.
//   bench_startup_qt
// Needs a Qt platform, e.g. QT_QPA_PLATFORM=offscreen.

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QEvent>
#include <QTimer>

#include "app/LogWindow.h"
#include "app/Quaver.h"
#include "kits/render/qt/Screenshot.h"
#include "testing/TestSupport.h"

#include "Rounds.h"

extern char** environ;

namespace {

// More rounds than the other measures take: a start is short, and a busy
// machine delays one now and then by as much as the whole start.
constexpr size_t kMinRounds = 21;
constexpr size_t kMaxRounds = 61;
// How long one start may take before the round fails.
constexpr int kStartTimeoutMs = 20000;

double Now() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

[[noreturn]] void ReportShown() {
    std::printf("SHOWN %.6f\n", Now());
    std::fflush(stdout);
    // The measure is taken; how the process ends is not part of it.
    std::_Exit(0);
}

// Reports once a paint happens with the main window's copy on the screen
// up to date; the report runs after the rest of that paint pass.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(BWindow* window) : window(window) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (!queued && event->type() == QEvent::Paint && kits::qt::IsWindowSynced(window)) {
            queued = true;
            QTimer::singleShot(0, [] { ReportShown(); });
        }
        return false;
    }

private:
    BWindow* window;
    bool queued = false;
};

[[noreturn]] void RunQuaver() {
    auto* quaver = new Quaver();
    auto* watch = new FirstPaint(quaver->MainWindow());
    QCoreApplication::instance()->installEventFilter(watch);
    QTimer::singleShot(kStartTimeoutMs, [] { std::_Exit(1); });
    (void)quaver->Run();
    std::_Exit(1);
}

struct Start {
    double seconds = 0;
    double cpuSeconds = 0;
};

// Starts program (with arguments) and waits until it reports its window
// shown and has ended; nothing when it failed or took too long (it is then
// killed).
std::optional<Start> Measure(const std::vector<std::string>& command) {
    int out[2];
    if (pipe(out) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    std::vector<char*> argv;
    for (const std::string& part : command)
        argv.push_back(const_cast<char*>(part.c_str()));
    argv.push_back(nullptr);
    const double start = Now();
    pid_t child = -1;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return std::nullopt;
    }
    std::string text;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
    bool timedOut = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        pollfd wait{out[0], POLLIN, 0};
        if (poll(&wait, 1, static_cast<int>(left)) <= 0)
            continue;
        char buffer[256];
        const ssize_t got = read(out[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        text.append(buffer, static_cast<size_t>(got));
    }
    close(out[0]);
    if (timedOut)
        (void)kill(child, SIGKILL);
    int status = 0;
    rusage used{};
    if (wait4(child, &status, 0, &used) != child || timedOut || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return std::nullopt;
    double when = 0;
    const size_t at = text.find("SHOWN ");
    if (at == std::string::npos || std::sscanf(text.c_str() + at, "SHOWN %lf", &when) != 1)
        return std::nullopt;
    Start measured;
    measured.seconds = when - start;
    measured.cpuSeconds = static_cast<double>(used.ru_utime.tv_sec + used.ru_stime.tv_sec) +
                          static_cast<double>(used.ru_utime.tv_usec + used.ru_stime.tv_usec) / 1e6;
    return measured;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--quaver")
        RunQuaver();

    // The program starts as a user with settings would: no registration form.
    testing_support::TempDir dir;
    setenv("HOME", dir.Path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", dir.Path().c_str(), 1);
    {
        std::ofstream file(dir / "Quaver.prefs", std::ios::binary);
        file << "USER=benchstart\nPASSWORD=secret\nPORT=0\nCONNECTION=4\nEMAIL=bench@example.org"
             << "\nSHAREDIR=\nDLPATH=" << dir.Path().string() << "\n.";
    }
    const std::vector<std::string> quaverCommand = {
        std::filesystem::read_symlink("/proc/self/exe").string(), "--quaver"};
    const std::vector<std::string> bareCommand = {BARE_WINDOW_PROGRAM};

    std::vector<double> bare, quaver, ratios, bareCpu, quaverCpu, cpuRatios;
    for (size_t round = 0; round == 0 || !bench::Settled(ratios, kMinRounds, kMaxRounds); round++) {
        std::optional<Start> b, q;
        for (int turn = 0; turn < 2; turn++) {
            if ((turn == 0) == (round % 2 == 0))
                b = Measure(bareCommand);
            else
                q = Measure(quaverCommand);
        }
        if (!b || !q) {
            std::fprintf(stderr, "round %zu: a window was never shown\n", round);
            return 1;
        }
        if (round == 0)
            continue;
        std::printf(
            "round %zu: bare Qt window %.1f ms (CPU %.1f ms), Quaver %.1f ms (CPU %.1f ms)\n",
            round, b->seconds * 1000, b->cpuSeconds * 1000, q->seconds * 1000,
            q->cpuSeconds * 1000);
        bare.push_back(b->seconds * 1000);
        quaver.push_back(q->seconds * 1000);
        ratios.push_back(q->seconds / b->seconds);
        bareCpu.push_back(b->cpuSeconds * 1000);
        quaverCpu.push_back(q->cpuSeconds * 1000);
        if (b->cpuSeconds > 0)
            cpuRatios.push_back(q->cpuSeconds / b->cpuSeconds);
    }
    const bench::Spread b = bench::SpreadOf(bare);
    const bench::Spread q = bench::SpreadOf(quaver);
    const bench::Spread ratio = bench::SpreadOf(ratios);
    bench::PrintSpread("bare Qt window:", b, "ms");
    bench::PrintSpread("Quaver's main window:", q, "ms");
    bench::PrintSpread("Quaver / bare (target 1.5):", ratio, "");
    bench::PrintSpread("bare Qt window, CPU:", bench::SpreadOf(bareCpu), "ms");
    bench::PrintSpread("Quaver, CPU:", bench::SpreadOf(quaverCpu), "ms");
    bench::PrintSpread("Quaver / bare, CPU:", bench::SpreadOf(cpuRatios), "");
    // Machine-readable line for tools/bench/run.py. The baseline shows what
    // the main window shows by the shortest way: a program faster than it
    // in every round would say the baseline does more than the window.
    std::printf("RESULT name=startup value=%.1f unit=ms baseline=%.1f %s target=ratio<=1.5 "
                "equal_work=1\n",
                q.median, b.median, bench::RatioFields(ratio).c_str());
    return 0;
}
