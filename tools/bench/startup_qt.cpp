// Time from starting the program to its main window shown, against a bare
// Qt window started the same way in the same run. Each measure is a fresh
// process of this program (run with --quaver or --bare), which reports the
// moment its window is visible with its content, after one more pass of
// events; the time counts from just before the process is started. The
// median of several rounds of each, taken in turn.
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

[[noreturn]] void RunBare(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle("Quaver");
    window.resize(500, 300);
    window.show();
    (void)kits::qt::ProcessEventsUntil([&] { return window.isVisible(); });
    QCoreApplication::processEvents();
    ReportShown();
}

[[noreturn]] void RunQuaver() {
    auto* quaver = new Quaver();
    if (!kits::qt::ProcessEventsUntil([&] { return kits::qt::IsWindowSynced(quaver->logWindow); }))
        std::_Exit(1);
    QCoreApplication::processEvents();
    ReportShown();
}

// Seconds from now to the moment the child reports its window shown.
std::optional<double> Measure(const std::string& self, const char* mode) {
    const std::string command = "exec '" + self + "' " + mode;
    const double start = Now();
    FILE* child = popen(command.c_str(), "r");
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

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--bare")
        RunBare(argc, argv);
    if (argc > 1 && std::string(argv[1]) == "--quaver")
        RunQuaver();

    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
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

    std::vector<double> bare, quaver;
    for (int round = 0; round < rounds; round++) {
        const std::optional<double> b = Measure(self, "--bare");
        const std::optional<double> q = Measure(self, "--quaver");
        if (!b || !q) {
            std::fprintf(stderr, "round %d: a window was never shown\n", round);
            return 1;
        }
        bare.push_back(*b);
        quaver.push_back(*q);
    }
    const double b = Median(bare), q = Median(quaver);
    std::printf("start to window shown, median of %d: bare Qt window %.1f ms, Quaver %.1f ms\n",
                rounds, b * 1000, q * 1000);
    // Machine-readable line for tools/bench/run.py.
    std::printf("RESULT name=startup value=%.1f unit=ms baseline=%.1f ratio=%.2f "
                "target=ratio<=2.0\n",
                q * 1000, b * 1000, q / b);
    return 0;
}
