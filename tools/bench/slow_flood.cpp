// The data port under a slow flood: 40 addresses of 127.0.0.0/8, each
// holding 4 connections that send one byte of a request every 2.5 seconds
// (and connect again when dropped), while real peers from 20 other loopback
// addresses each fetch a small shared file once, one after another. The
// share of those GETs served whole, against the same GETs with no flood.
// Bounded: 20 GETs, each given 10 seconds.
//   bench_slow_flood

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/LogWindow.h"
#include "core/ClientCore.h"
#include "kits/net/NetAddress.h"
#include "kits/net/NetEndpoint.h"
#include "settings/Preferences.h"
#include "testing/TestSupport.h"
#include "transfer/Listener.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kAddresses = 40;
constexpr int kPerAddress = 4;
constexpr int kGets = 20;
const std::string kSong(20000, 's');

// One GET from address: true when the whole file came within 10 seconds.
bool Fetch(const std::string& address, unsigned short port, const std::string& nick) {
    BNetEndpoint endpoint;
    if (endpoint.Bind(BNetAddress(address.c_str(), 0)) != B_OK ||
        endpoint.Connect(BNetAddress("127.0.0.1", port), 10'000'000) != B_OK)
        return false;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
    std::string got;
    const std::string expected = std::to_string(kSong.size()) + kSong;
    char greeting = 0;
    if (!endpoint.IsDataPending(10'000'000) || endpoint.Receive(&greeting, 1) != 1)
        return false;
    const std::string request = nick + " \"Share/Song.mp3\" 0";
    if (endpoint.Send("GET", 3) < 0 || endpoint.Send(request.data(), request.size()) < 0)
        return false;
    char buffer[8192];
    while (got.size() < expected.size() && Clock::now() < deadline) {
        const auto left =
            std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
        if (!endpoint.IsDataPending(left))
            break;
        const int32 n = endpoint.Receive(buffer, sizeof buffer);
        if (n <= 0)
            break;
        got.append(buffer, static_cast<size_t>(n));
    }
    return got == expected;
}

// Holds one slow connection from address until stop, connecting again when
// the listener drops it.
void Slow(const std::string& address, unsigned short port, const std::atomic<bool>& stop) {
    while (!stop) {
        BNetEndpoint endpoint;
        if (endpoint.Bind(BNetAddress(address.c_str(), 0)) != B_OK ||
            endpoint.Connect(BNetAddress("127.0.0.1", port), 1'000'000) != B_OK) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        const char* request = "GETslow \"Share/Song.mp3\" 0";
        for (size_t i = 0; !stop && request[i] != '\0'; i++) {
            if (endpoint.Send(request + i, 1) < 0)
                break;
            // One byte every 2.5 seconds, or sooner when the listener hangs up.
            if (endpoint.IsDataPending(2'500'000)) {
                char byte;
                if (endpoint.Receive(&byte, 1) <= 0)
                    break;
            }
        }
    }
}

double ServedShare(Listener& listener, LogWindow* window, bool flood, int round) {
    std::atomic<bool> stop{false};
    std::vector<std::thread> slow;
    if (flood) {
        for (int a = 0; a < kAddresses; a++)
            for (int c = 0; c < kPerAddress; c++)
                slow.emplace_back(Slow, "127.0.0." + std::to_string(10 + a), listener.Port(),
                                  std::cref(stop));
        // Let the flood take every place first.
        std::this_thread::sleep_for(std::chrono::seconds(3));
    }
    int served = 0;
    for (int i = 0; i < kGets; i++) {
        const std::string nick = "peer" + std::to_string(round) + "x" + std::to_string(i);
        window->Client().GetUploads().UploadPermits().Grant(nick, "Share/Song.mp3");
        served += Fetch("127.0.1." + std::to_string(10 + i), listener.Port(), nick) ? 1 : 0;
    }
    stop = true;
    for (std::thread& t : slow)
        t.join();
    return static_cast<double>(served) / kGets;
}

} // namespace

int main() {
    testing_support::TempDir dir;
    setenv("HOME", dir.Path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
    const std::string songPath = dir / "Song.mp3";
    std::ofstream(songPath, std::ios::binary) << kSong;
    auto* window = new LogWindow(BRect(50, 50, 550, 400), "Quaver", B_TITLED_WINDOW_LOOK,
                                 B_NORMAL_WINDOW_FEEL, 0, B_CURRENT_WORKSPACE);
    window->Settings().SetShareDir(dir.Path().c_str());
    window->Settings().SetUploadSlots(100);
    window->Client().GetShare().Files().Announce("Share/Song.mp3", songPath);
    Listener listener(&window->Client().GetTransfers());
    if (listener.Bind(BNetAddress("127.0.0.1", 0)) != B_OK) {
        std::fprintf(stderr, "listener: cannot bind to 127.0.0.1\n");
        return 1;
    }
    std::thread accepting([&] { listener.Run(); });
    const double baseline = ServedShare(listener, window, false, 0);
    const double flooded = ServedShare(listener, window, true, 1);
    listener.Close();
    accepting.join();
    std::printf("%d GETs: %.2f served alone, %.2f under %d x %d slow connections\n", kGets,
                baseline, flooded, kAddresses, kPerAddress);
    std::printf("RESULT name=slow_flood value=%.3f unit=share baseline=%.3f target=value>=0.95\n",
                flooded, baseline);
    window->Lock();
    window->Quit();
    return 0;
}
