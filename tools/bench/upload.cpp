// Serves a 1 GiB shared file to a loopback peer with the program's listener
// and GET handling, and compares the throughput with a plain sender that
// does the same work by the shortest way, in the same rounds: listening
// before the round starts, it takes the connection on a thread of its own,
// greets, reads the GET, opens the file and sends the size and the file in
// 64 KiB blocks. Both are timed from the client's connect to its last byte.
// Then serves 20 peers at once. A transfer that is not whole and
// byte-identical fails the benchmark, and so does a client whose peer goes
// quiet.
//   bench_upload [megabytes]

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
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

#include "Client.h"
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
// differs or when nothing came within the client's time-out.
int64 Drain(BNetEndpoint& endpoint, const std::string& prefix = "") {
    std::vector<char> buffer(kPlainBlock);
    const std::vector<char> fill(kPlainBlock, kFill);
    uint64 received = 0;
    for (;;) {
        const int32 got = bench::ReceiveWithin(endpoint, buffer.data(), buffer.size());
        if (got < 0)
            return -1;
        if (got == 0)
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

// One GET as a downloader makes it, timed from the connect to the last
// byte; the seconds it took, or -1 when the file did not arrive whole.
double Fetch(unsigned short port, const std::string& peer, const std::string& name, uint64 size) {
    const auto start = std::chrono::steady_clock::now();
    BNetEndpoint client;
    if (!bench::AskForFile(client, port, peer, name))
        return -1;
    const std::string sizeText = std::to_string(size);
    const int64 received = Drain(client, sizeText);
    const double seconds = Seconds(std::chrono::steady_clock::now() - start);
    return received == static_cast<int64>(size + sizeText.size()) ? seconds : -1;
}

// The plain sender: listens on 127.0.0.1 from its construction, and serves
// each connection on a thread of its own as the program does, by the
// shortest way: the greeting, the GET read whole, the file opened, its size
// and its bytes in blocks of 64 KiB.
class PlainSender {
public:
    PlainSender(std::string path, uint64 size) : path_(std::move(path)), size_(size) {
        listener_.Bind(BNetAddress("127.0.0.1", 0));
        listener_.Listen(4);
        accepting_ = std::thread([this] {
            while (BNetEndpoint* connection = listener_.Accept(-1))
                serving_.emplace_back([this, connection] { Serve(connection); });
        });
    }
    ~PlainSender() {
        listener_.Close();
        accepting_.join();
        for (std::thread& thread : serving_)
            thread.join();
    }
    unsigned short Port() const { return listener_.LocalAddr().Port(); }

private:
    void Serve(BNetEndpoint* accepted) {
        std::unique_ptr<BNetEndpoint> connection(accepted);
        (void)connection->SetSendTimeout(bench::kClientWait);
        if (connection->Send("1", 1) != 1)
            return;
        // Whole once its two quotes and the offset's digits are there.
        std::string request;
        char text[1024];
        while (request.find('"') == request.rfind('"') ||
               !std::isdigit(static_cast<unsigned char>(request.back()))) {
            const int32 got = bench::ReceiveWithin(*connection, text, sizeof text);
            if (got <= 0)
                return;
            request.append(text, static_cast<size_t>(got));
        }
        BFile file(path_.c_str(), B_READ_ONLY);
        const std::string sizeText = std::to_string(size_);
        if (connection->Send(sizeText.data(), sizeText.size()) < 0)
            return;
        std::vector<char> block(kPlainBlock);
        for (;;) {
            const ssize_t got = file.Read(block.data(), block.size());
            if (got <= 0 || connection->Send(block.data(), static_cast<size_t>(got)) < 0)
                break;
        }
    }

    const std::string path_;
    const uint64 size_;
    BNetEndpoint listener_;
    std::thread accepting_;
    std::vector<std::thread> serving_;
};

} // namespace

int main(int argc, char** argv) {
    const uint64 megabytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
    const uint64 size = megabytes * 1024 * 1024;
    testing_support::TempDir dir;
    const std::string bigPath = dir / "Big.mp3";
    WriteFile(bigPath, size);

    auto* window = new LogWindow(BRect(50, 50, 550, 400), "Quaver", B_TITLED_WINDOW_LOOK,
                                 B_NORMAL_WINDOW_FEEL, 0, B_CURRENT_WORKSPACE);
    window->Client().GetShare().Files().Announce("Share/Big.mp3", bigPath);
    Listener listener(&window->Client().GetTransfers());
    if (listener.Bind(BNetAddress("127.0.0.1", 0)) != B_OK) {
        std::fprintf(stderr, "listener: cannot bind to 127.0.0.1\n");
        return 1;
    }
    // Every peer of this bench comes from 127.0.0.1, at once.
    listener.SetUnfinishedPerAddress(Listener::kMaxConnections);
    std::thread accepting([&] { listener.Run(); });

    PlainSender plainSender(bigPath, size);
    std::vector<double> plains, programs, ratios;
    while (!bench::Settled(ratios)) {
        // The two take turns at going first.
        double plain = 0, served = 0;
        for (int turn = 0; turn < 2; turn++) {
            if ((turn == 0) == (ratios.size() % 2 == 0)) {
                plain = Fetch(plainSender.Port(), "bench", "Share/Big.mp3", size);
            } else {
                window->Client().GetUploads().UploadPermits().Grant("bench", "Share/Big.mp3");
                served = Fetch(listener.Port(), "bench", "Share/Big.mp3", size);
            }
        }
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
                  "target=ratio>=0.8 equal_work=1",
                  program.median, plain.median, bench::RatioFields(ratio).c_str());

    // Twenty peers at once, each fetching a twentieth of the size.
    constexpr int kPeers = 20;
    const uint64 smallSize = std::max<uint64>(size / kPeers, 1024 * 1024);
    const std::string smallPath = dir / "Small.mp3";
    WriteFile(smallPath, smallSize);
    window->Client().GetShare().Files().Announce("Share/Small.mp3", smallPath);
    std::vector<double> times(kPeers);
    std::vector<std::thread> peers;
    for (int i = 0; i < kPeers; i++) {
        const std::string name = "peer" + std::to_string(i);
        window->Client().GetUploads().UploadPermits().Grant(name, "Share/Small.mp3");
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
