// Peak memory of a search window holding 10,000 results: the results arrive
// as the dispatcher posts them, one message each, and the window adds a row
// for each. Compares the peak resident size with the window's before the
// first result.
//   bench_result_memory [results]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "app/Commands.h"
#include "kits/app/Application.h"
#include "kits/app/Message.h"
#include "kits/app/Messenger.h"
#include "kits/interface/ListView.h"
#include "search/FindWindow.h"
#include "testing/TestSupport.h"

namespace {

// The peak resident size of this process, from /proc: getrusage's maximum
// also counts the process that started this one (it survives exec).
long MaxResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return 0;
}

// A result line as an index server sends it, different for every n.
std::string ResultLine(int n) {
    const std::string number = std::to_string(n);
    return "\"C:\\My Music\\Artist " + std::to_string(n % 97) + "\\Album " +
           std::to_string(n % 13) + "\\Track " + number +
           " - A Song With A Title Of Usual Length.mp3\" 3f2a0c5e1b7d9a4f8e6c2b1a0d9f" +
           std::to_string(1000 + n % 9000) + " " + std::to_string(3000000 + n * 17) +
           " 128 44100 " + std::to_string(180 + n % 120) + " holder" + std::to_string(n % 500) +
           " 67305985 " + std::to_string(n % 11);
}

} // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
    testing_support::TempDir dir;
    setenv("HOME", dir.Path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);

    BApplication application("application/x-vnd.Fernhill-Quaver");
    auto* window = new FindWindow(BRect(50, 50, 650, 450), "Search", &application);
    BMessenger messenger(window);
    window->Show();
    const long before = MaxResidentKiB();

    const auto start = std::chrono::steady_clock::now();
    for (int n = 0; n < count; n++) {
        BMessage result(MSG_ADD_RESULT);
        result.AddString("result", ResultLine(n).c_str());
        if (messenger.SendMessage(&result) != B_OK) {
            std::fprintf(stderr, "the search window refused result %d\n", n);
            return 1;
        }
    }
    const bool all = testing_support::WaitFor(
        [&] {
            if (!messenger.LockTarget())
                return false;
            const int32 rows = window->resultList->CountItems();
            window->Unlock();
            return rows == count;
        },
        std::chrono::seconds(120));
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long after = MaxResidentKiB();
    if (!all) {
        std::fprintf(stderr, "the list did not reach %d rows\n", count);
        return 1;
    }

    std::printf("%d results listed in %.2f s\n", count, seconds);
    std::printf("peak memory: %ld KiB with the empty window, %ld KiB with the results\n", before,
                after);
    // Machine-readable line for tools/bench/run.py; memory in MiB.
    std::printf("RESULT name=result_memory value=%.1f unit=MiB baseline=%.1f target=growth<=40\n",
                after / 1024.0, before / 1024.0);

    const thread_id thread = window->Thread();
    messenger.SendMessage(B_QUIT_REQUESTED);
    status_t ignored = B_OK;
    (void)wait_for_thread(thread, &ignored);
    return 0;
}
