// Time from starting the program to its main window shown, against a
// minimal Qt program of its own (baseline/bare_window.cpp) that shows a bare
// window, started the same way in the same rounds. Each measure is a fresh
// process (this program with --quaver, or the bare one), which reports the
// moment its window is visible with its content, after one more pass of
// events; the time counts from just before the process is started. Rounds
// take the two in turn until the median of their ratio settles.
//   bench_startup_qt [rounds]
// Needs a Qt platform, e.g. QT_QPA_PLATFORM=offscreen.

#include <algorithm>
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
#include <QWidget>

#include "app/LogWindow.h"
#include "app/Quaver.h"
#include "core/ClientCore.h"
#include "kits/render/qt/Screenshot.h"
#include "testing/TestSupport.h"

#include "Rounds.h"

namespace {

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

[[noreturn]] void RunQuaver() {
    auto* quaver = new Quaver();
    if (!kits::qt::ProcessEventsUntil([&] { return kits::qt::IsWindowSynced(quaver->logWindow); }))
        std::_Exit(1);
    QCoreApplication::processEvents();
    ReportShown();
}

// Seconds from now to the moment the program run by command reports its
// window shown.
std::optional<double> Measure(const std::string& command) {
    const double start = Now();
    FILE* child = popen(("exec " + command).c_str(), "r");
    if (child == nullptr)
        return std::nullopt;
    char line[128];
    std::optional<double> shown;
    while (std::fgets(line, sizeof line, child) != nullptr) {
        double when = 0;
        if (std::sscanf(line, "SHOWN %lf", &when) == 1)
            shown = when - start;
    }
    if (pclose(child) != 0)
        return std::nullopt;
    return shown;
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
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string quaverCommand = "'" + self + "' --quaver";
    const std::string bareCommand = std::string("'") + BARE_WINDOW_PROGRAM + "'";

    std::vector<double> bare, quaver, ratios;
    while (!bench::Settled(ratios)) {
        std::optional<double> b, q;
        for (int turn = 0; turn < 2; turn++) {
            if ((turn == 0) == (ratios.size() % 2 == 0))
                b = Measure(bareCommand);
            else
                q = Measure(quaverCommand);
        }
        if (!b || !q) {
            std::fprintf(stderr, "round %zu: a window was never shown\n", ratios.size());
            return 1;
        }
        std::printf("round %zu: bare Qt window %.1f ms, Quaver %.1f ms\n", ratios.size(), *b * 1000,
                    *q * 1000);
        bare.push_back(*b * 1000);
        quaver.push_back(*q * 1000);
        ratios.push_back(*q / *b);
    }
    const bench::Spread b = bench::SpreadOf(bare);
    const bench::Spread q = bench::SpreadOf(quaver);
    const bench::Spread ratio = bench::SpreadOf(ratios);
    bench::PrintSpread("bare Qt window:", b, "ms");
    bench::PrintSpread("Quaver's main window:", q, "ms");
    bench::PrintSpread("Quaver / bare (target 1.5):", ratio, "");
    // Machine-readable line for tools/bench/run.py.
    std::printf("RESULT name=startup value=%.1f unit=ms baseline=%.1f %s target=ratio<=1.5\n",
                q.median, b.median, bench::RatioFields(ratio).c_str());
    return 0;
}
