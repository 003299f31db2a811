// Serves a 1 GiB shared file to a loopback peer with the program's listener
// and GET handling, and compares the throughput with a plain sender of the
// same file over a loopback socket, in 64 KiB blocks, in the same rounds.
// Then serves 20 peers at once. A transfer that is not whole and
// byte-identical fails the benchmark.
//   bench_upload [megabytes]

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/LogWindow.h"
#include "core/ClientCore.h"
#include "kits/net/NetAddress.h"
#include "kits/net/NetEndpoint.h"
#include "kits/storage/File.h"
#include "testing/TestSupport.h"
#include "transfer/Listener.h"

#include "Measures.h"
#include "Rounds.h"

namespace {

using bench::Seconds;

constexpr size_t kPlainBlock = 64 * 1024;
constexpr char kFill = 'u';

void WriteFile(const std::string& path, uint64 size) {
    std::ofstream out(path, std::ios::binary);
    std::string block(1024 * 1024, kFill);
    for (uint64 written = 0; written < size; written += block.size())
        out.write(block.data(),
                  static_cast<std::streamsize>(std::min<uint64>(block.size(), size - written)));
}

// Reads everything the other side sends until it closes: prefix, then
// bytes of the file's fill. The byte count, or -1 at the first byte that
// differs.
int64 Drain(BNetEndpoint& endpoint, const std::string& prefix = "") {
    std::vector<char> buffer(kPlainBlock);
    const std::vector<char> fill(kPlainBlock, kFill);
    uint64 received = 0;
    for (;;) {
        const int32 got = endpoint.Receive(buffer.data(), buffer.size());
        if (got <= 0)
            return static_cast<int64>(received);
        size_t at = 0;
        for (; at < static_cast<size_t>(got) && received < prefix.size(); at++, received++) {
            if (buffer[at] != prefix[received])
                return -1;
        }
        const size_t rest = static_cast<size_t>(got) - at;
        if (std::memcmp(buffer.data() + at, fill.data(), rest) != 0)
            return -1;
        received += rest;
    }
}

// A plain sender: accepts one connection and sends the file, read and sent
// in blocks of the given size; the seconds it took, or -1 when the file did
// not arrive whole.
double PlainSend(const std::string& path, uint64 size, size_t blockSize) {
    BNetEndpoint listener;
    listener.Bind(BNetAddress("127.0.0.1", 0));
    listener.Listen(1);
    const unsigned short port = listener.LocalAddr().Port();
    const auto start = std::chrono::steady_clock::now();
    std::thread sender([&] {
        std::unique_ptr<BNetEndpoint> connection(listener.Accept(-1));
        BFile file(path.c_str(), B_READ_ONLY);
        std::vector<char> block(blockSize);
        for (;;) {
            const ssize_t got = file.Read(block.data(), block.size());
            if (got <= 0 || connection->Send(block.data(), static_cast<size_t>(got)) < 0)
                break;
        }
    });
    BNetEndpoint client;
    client.Connect("127.0.0.1", port);
    const int64 received = Drain(client);
    const double seconds = Seconds(std::chrono::steady_clock::now() - start);
    sender.join();
    if (received != static_cast<int64>(size)) {
        std::fprintf(stderr, "plain sender: %lld of %llu bytes\n", static_cast<long long>(received),
                     static_cast<unsigned long long>(size));
        return -1;
    }
    return seconds;
}

// One GET from the program's listener; the seconds it took, or -1 when the
// file did not arrive whole.
double Fetch(unsigned short port, const std::string& peer, const std::string& name, uint64 size) {
    const auto start = std::chrono::steady_clock::now();
    BNetEndpoint client;
    client.Connect("127.0.0.1", port);
    char greeting;
    client.Receive(&greeting, 1);
    client.Send("GET", 3);
    const std::string request = peer + " \"" + name + "\" 0";
    client.Send(request.data(), request.size());
    const std::string sizeText = std::to_string(size);
    const int64 received = Drain(client, sizeText);
    const double seconds = Seconds(std::chrono::steady_clock::now() - start);
    return received == static_cast<int64>(size + sizeText.size()) ? seconds : -1;
}

} // namespace

int main(int argc, char** argv) {
    const uint64 megabytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
    const uint64 size = megabytes * 1024 * 1024;
    testing_support::TempDir dir;
    const std::string bigPath = dir / "Big.mp3";
    WriteFile(bigPath, size);

    auto* window = new LogWindow(BRect(50, 50, 550, 400), "Quaver", B_TITLED_WINDOW_LOOK,
                                 B_NORMAL_WINDOW_FEEL, 0, B_CURRENT_WORKSPACE);
    window->core->GetShare().Files().Announce("Share/Big.mp3", bigPath);
    Listener listener(window->core.get());
    if (listener.Bind(BNetAddress("127.0.0.1", 0)) != B_OK) {
        std::fprintf(stderr, "listener: cannot bind to 127.0.0.1\n");
        return 1;
    }
    // Every peer of this bench comes from 127.0.0.1, at once.
    listener.SetUnfinishedPerAddress(Listener::kMaxConnections);
    std::thread accepting([&] { listener.Run(); });

    std::vector<double> plains, programs, ratios;
    while (!bench::Settled(ratios)) {
        const double plain = PlainSend(bigPath, size, kPlainBlock);
        window->core->GetUploads().UploadPermits().Grant("bench", "Share/Big.mp3");
        const double served = Fetch(listener.Port(), "bench", "Share/Big.mp3", size);
        if (plain < 0 || served < 0) {
            std::printf("%s: incomplete or altered\n", plain < 0 ? "plain sender" : "served GET");
            return 1;
        }
        std::printf("round %zu: plain sender %.3f s, served GET %.3f s\n", ratios.size(), plain,
                    served);
        plains.push_back(plain);
        programs.push_back(served);
        ratios.push_back(plain / served);
    }
    const double mib = static_cast<double>(size) / (1024 * 1024);
    const bench::Spread plain = bench::RateSpread(mib, plains);
    const bench::Spread program = bench::RateSpread(mib, programs);
    const bench::Spread ratio = bench::SpreadOf(ratios);
    bench::PrintSpread("plain sender, 64 KiB blocks:", plain, "MiB/s");
    bench::PrintSpread("served GET:", program, "MiB/s");
    bench::PrintSpread("served / plain (target 0.80):", ratio, "");
    char result[256];
    std::snprintf(result, sizeof result,
                  "RESULT name=upload_throughput value=%.1f unit=MiB/s baseline=%.1f %s "
                  "target=ratio>=0.8",
                  program.median, plain.median, bench::RatioFields(ratio).c_str());

    // Twenty peers at once, each fetching a twentieth of the size.
    constexpr int kPeers = 20;
    const uint64 smallSize = std::max<uint64>(size / kPeers, 1024 * 1024);
    const std::string smallPath = dir / "Small.mp3";
    WriteFile(smallPath, smallSize);
    window->core->GetShare().Files().Announce("Share/Small.mp3", smallPath);
    std::vector<double> times(kPeers);
    std::vector<std::thread> peers;
    for (int i = 0; i < kPeers; i++) {
        const std::string name = "peer" + std::to_string(i);
        window->core->GetUploads().UploadPermits().Grant(name, "Share/Small.mp3");
        peers.emplace_back([&, i, name] {
            times[static_cast<size_t>(i)] =
                Fetch(listener.Port(), name, "Share/Small.mp3", smallSize);
        });
    }
    for (std::thread& peer : peers)
        peer.join();
    double slowest = 0, fastest = 1e9;
    int complete = 0;
    for (double t : times) {
        if (t < 0)
            continue;
        complete++;
        slowest = std::max(slowest, t);
        fastest = std::min(fastest, t);
    }
    const double smallMib = static_cast<double>(smallSize) / (1024 * 1024);
    std::printf("20 peers:       %d complete; per peer %.1f to %.1f MiB/s\n", complete,
                smallMib / slowest, smallMib / fastest);

    // Machine-readable line for tools/bench/run.py, only when every
    // transfer arrived whole.
    if (complete == kPeers)
        std::printf("%s\n", result);

    listener.Close();
    accepting.join();
    window->Lock();
    window->Quit();
    return complete == kPeers ? 0 : 1;
}
