// CPU share of the transfers window on the Qt renderer: 1,000 rows, 200 of
// them transferring and reported four times a second, the rest finished.
// The process's user and system time over the span divided by the span;
// the baseline is the same window with nothing changing, measured first.
//   bench_transfers_window_qt [seconds]
// Needs a Qt platform, e.g. QT_QPA_PLATFORM=offscreen.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <sys/resource.h>

#include "kits/app/Messenger.h"
#include "kits/interface/Desktop.h"
#include "kits/interface/ListView.h"
#include "kits/interface/Renderer.h"
#include "kits/render/qt/QtRenderer.h"
#include "kits/render/qt/Screenshot.h"
#include "testing/TestSupport.h"
#include "transfer/TransferCommands.h"
#include "transfer/TransferFeed.h"
#include "windows/transfer/TransfersWindow.h"

namespace {

constexpr int kRows = 1000;
constexpr int kRunning = 200;
constexpr uint64 kSize = 100'000'000;

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

class NoCommands : public TransferCommands {
public:
    void Cancel(const std::vector<uint64>&) override {}
    void Pause(const std::vector<uint64>&) override {}
    void Resume(const std::vector<uint64>&) override {}
    void Retry(const std::vector<uint64>&) override {}
    void FindOtherSources(const std::vector<uint64>&) override {}
    void Remove(const std::vector<uint64>&) override {}
    void ClearFinished() override {}
};

class NoDesktop : public kits::Desktop {
public:
    bool OpenFolder(const std::string&) override { return false; }
    void Notify(const kits::DesktopNotification&) override {}
};

TransferEvent Row(uint64 id, uint64 done) {
    TransferEvent event;
    event.id = id;
    event.direction = id % 4 == 0 ? TransferDirection::Up : TransferDirection::Down;
    event.state = id <= kRunning ? TransferState::Transferring
                  : id % 7 == 0  ? TransferState::Failed
                                 : TransferState::Complete;
    event.user = "peer" + std::to_string(id % 50);
    event.remoteName =
        "C:\\Music\\Band " + std::to_string(id % 30) + "\\Track " + std::to_string(id) + ".mp3";
    event.localPath = "/tmp/downloads/Track " + std::to_string(id) + ".mp3";
    event.size = kSize;
    event.done = event.state == TransferState::Complete ? kSize : done;
    if (event.state == TransferState::Failed)
        event.reason = "the holder closed the connection";
    return event;
}

// CPU seconds per second of wall time while the Qt loop runs for span.
double Share(std::chrono::seconds span) {
    const double cpu = CpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    // The program's own loop, which sleeps until an event comes.
    std::atomic<bool> over{false};
    kits::qt::RunOnGuiThreadLater(static_cast<int>(span.count() * 1000), [&] { over = true; });
    kits::CurrentRenderer().RunUntil([&] { return over.load(); });
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return (CpuSeconds() - cpu) / wall;
}

} // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
    testing_support::TempDir dir;
    setenv("HOME", dir.Path().c_str(), 1);
    setenv("XDG_STATE_HOME", dir.Path().c_str(), 1);

    TransferFeed feed;
    NoCommands commands;
    NoDesktop desktop;
    for (uint64 id = 1; id <= kRows; id++)
        feed.TransferChanged(Row(id, 0));
    TransfersWindow::Links links;
    links.feed = &feed;
    links.commands = &commands;
    links.desktop = &desktop;
    auto* window = new TransfersWindow(links);
    const BMessenger messenger(window);
    window->Show();
    const bool shown = kits::qt::ProcessEventsUntil([&] {
        if (!messenger.LockTarget())
            return false;
        const bool all = window->List()->CountItems() == kRows;
        window->Unlock();
        return all && kits::qt::IsWindowSynced(window);
    });
    if (!shown) {
        std::fprintf(stderr, "the transfers window did not show its rows\n");
        return 1;
    }

    // The rows in view are the ones that change.
    if (!messenger.LockTarget())
        return 1;
    window->List()->ScrollToItem(0);
    window->Unlock();

    const double idle = Share(std::chrono::seconds(std::max(1, seconds / 6)));

    // The services' reports: every running transfer four times a second.
    std::atomic<bool> stop{false};
    std::thread reporting([&] {
        uint64 done = 0;
        auto next = std::chrono::steady_clock::now();
        while (!stop) {
            done += 64 * 1024;
            for (uint64 id = 1; id <= kRunning; id++)
                feed.TransferChanged(Row(id, (done + id * 4096) % kSize));
            next += std::chrono::milliseconds(250);
            std::this_thread::sleep_until(next);
        }
    });
    const double busy = Share(std::chrono::seconds(seconds));
    stop = true;
    reporting.join();

    if (messenger.LockTarget())
        window->Quit();
    (void)kits::qt::ProcessEventsUntil([&] { return !messenger.IsValid(); });

    std::printf("Transfers window, %d rows, %d updated 4 times a second for %d s: %.2f%% of one "
                "core (idle %.2f%%)\n",
                kRows, kRunning, seconds, busy * 100, idle * 100);
    // Machine-readable line for tools/bench/run.py.
    std::printf("RESULT name=transfers_window_cpu value=%.2f unit=%% baseline=%.2f "
                "target=value<=5\n",
                busy * 100, idle * 100);
    return 0;
}
