// CPU time of the whole program while connected and idle: the application
// object with its main window on the Qt renderer, logged in to the local
// test network, left alone for a while. The process's own user and system
// time over that span, all threads counted.
//   bench_idle_cpu_qt [seconds]
// Needs QUAVER_SOURCE_DIR (for tools/testnet) and a Qt platform, e.g.
// QT_QPA_PLATFORM=offscreen.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include <sys/resource.h>

#include "app/Commands.h"
#include "app/LogWindow.h"
#include "app/Quaver.h"
#include "core/ClientCore.h"
#include "kits/app/Message.h"
#include "kits/interface/TextView.h"
#include "testing/TestNetwork.h"
#include "testing/TestSupport.h"

namespace {

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

bool LogHas(Quaver& quaver, const std::string& text) {
    if (!quaver.MainWindowMessenger().LockTarget())
        return false;
    const bool found = quaver.MainWindow()->LogText().find(text) != std::string::npos;
    quaver.MainWindow()->Unlock();
    return found;
}

} // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
    testing_support::TempDir dir;
    setenv("HOME", dir.Path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", dir.Path().c_str(), 1);
    std::filesystem::create_directories(dir / "share");
    std::filesystem::create_directories(dir / "downloads");

    testing_support::TestNetwork network;
    if (!network.IsRunning()) {
        std::fprintf(stderr, "the test network did not start (is QUAVER_SOURCE_DIR set?)\n");
        return 1;
    }
    {
        std::ofstream file(dir / "Quaver.prefs", std::ios::binary);
        file << "USER=benchidle\nPASSWORD=secret\nPORT=0\nCONNECTION=4\nEMAIL=bench@example.org"
             << "\nSHAREDIR=" << (dir / "share") << "\nDLPATH=" << (dir / "downloads")
             << "\nSERVER=127.0.0.1:" << network.DirectoryPort() << "\n.";
    }

    auto* quaver = new Quaver();
    bool connected = false;
    bool stayed = false;
    double used = 0;
    std::thread driver([&] {
        (void)quaver->MainWindowMessenger().SendMessage(MSG_CONNECT);
        connected = testing_support::WaitFor([&] { return LogHas(*quaver, "Login completed"); },
                                             std::chrono::seconds(30));
        if (connected) {
            // Let the share scan that follows the login end first.
            std::this_thread::sleep_for(std::chrono::seconds(1));
            const double start = CpuSeconds();
            std::this_thread::sleep_for(std::chrono::seconds(seconds));
            used = CpuSeconds() - start;
            stayed = !LogHas(*quaver, "Server connection closed");
        }
        (void)quaver->MainWindowMessenger().SendMessage(B_QUIT_REQUESTED);
    });
    quaver->Run();
    driver.join();
    delete quaver;

    if (!connected || !stayed) {
        std::fprintf(stderr,
                     connected ? "the connection closed while idle\n" : "no login within 30 s\n");
        return 1;
    }
    std::printf("CPU time connected and idle for %d s: %.3f s\n", seconds, used);
    // Machine-readable line for tools/bench/run.py.
    std::printf("RESULT name=idle_cpu value=%.3f unit=s target=value<0.3\n", used);
    return 0;
}
