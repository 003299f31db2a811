// Share scan benchmark: generates a tree of MP3 files (a quarter of them
// behind a 500 KB tag), scans and announces it to a loopback listener, and
// compares the wall time with two references measured in the same rounds:
// MD5 over the same byte ranges on as many threads as the scan analyses
// with (the scan's own overhead, judged), and on one thread (the speed-up a
// user sees, shown only).
//
//   bench_share_scan [files] [workers]
//   (defaults: 2000 files, one analysing thread per core up to 8)

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "kits/net/NetAddress.h"
#include "kits/net/NetEndpoint.h"
#include "kits/storage/Directory.h"
#include "kits/storage/File.h"
#include "server/MessageTypes.h"
#include "server/Napster.h"
#include "sharing/MD5.h"
#include "sharing/MP3Header.h"
#include "sharing/ShareScanner.h"
#include "testing/TestSupport.h"

#include "Client.h"
#include "Frames.h"
#include "Measures.h"
#include "NapsterSink.h"
#include "Rounds.h"

namespace {

using bench::NapsterSink;
using bench::Seconds;

using Clock = std::chrono::steady_clock;

constexpr size_t kFileSize = 1000000;
constexpr size_t kTagSize = 500 * 1024;
constexpr size_t kFilesPerDirectory = 100;

struct GeneratedFile {
    std::string path;
    size_t headerOffset;
};

std::vector<GeneratedFile> Generate(const std::string& share, size_t count) {
    std::vector<GeneratedFile> files;
    std::vector<unsigned char> bytes(kFileSize);
    uint32_t x = 12345;
    for (size_t i = 0; i < count; i++) {
        const std::string dir = share + "/Artist" + std::to_string(i / kFilesPerDirectory);
        std::filesystem::create_directories(dir);
        const bool tagged = i % 4 == 0;
        const size_t header = tagged ? kTagSize : 0;
        for (auto& b : bytes) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            b = static_cast<unsigned char>(x >> 24);
        }
        if (tagged) {
            // An ID3v2 tag whose body holds no frame sync at all.
            std::fill(bytes.begin(), bytes.begin() + kTagSize, 0);
            const unsigned char id3[] = {'I', 'D', '3', 4, 0, 0, 0x1F, 0x3F, 0x7F, 0x76};
            std::copy(std::begin(id3), std::end(id3), bytes.begin());
        }
        const unsigned char frame[] = {0xFF, 0xFB, 0x90, 0x64};
        std::copy(std::begin(frame), std::end(frame),
                  bytes.begin() + static_cast<std::ptrdiff_t>(header));
        const std::string path = dir + "/Track " + std::to_string(i) + ".mp3";
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), kFileSize);
        files.push_back({path, header});
    }
    return files;
}

// The digest of one file's range, read as the scan reads it.
std::string RangeDigest(const GeneratedFile& f, std::vector<unsigned char>& buffer) {
    BFile file(f.path.c_str(), B_READ_ONLY);
    const ssize_t got =
        file.ReadAt(static_cast<off_t>(f.headerOffset + 4), buffer.data(), buffer.size());
    MD5Context context;
    MD5Init(&context);
    MD5Update(&context, buffer.data(), got > 0 ? static_cast<unsigned int>(got) : 0);
    unsigned char digest[16];
    MD5Final(digest, &context);
    return DigestToHex(digest);
}

// The references: every file's digest range read and hashed, the files
// shared out one at a time among threads.
std::vector<std::string> ReferenceDigests(const std::vector<GeneratedFile>& files,
                                          unsigned threads) {
    std::vector<std::string> digests(files.size());
    std::atomic<size_t> next{0};
    auto work = [&] {
        std::vector<unsigned char> buffer(kDigestWindow);
        for (size_t i; (i = next.fetch_add(1)) < files.size();)
            digests[i] = RangeDigest(files[i], buffer);
    };
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; t++)
        pool.emplace_back(work);
    work();
    for (std::thread& thread : pool)
        thread.join();
    return digests;
}

// Reads frames from one connection until it has seen expected frames of
// type 100; keeps their payloads.
class Listener {
public:
    Listener() {
        endpoint.Bind(BNetAddress("127.0.0.1", 0));
        endpoint.Listen();
        port = endpoint.LocalAddr().Port();
    }
    void Start(size_t expected) {
        payloads.clear();
        finished = false;
        reader = std::thread([this, expected] { Run(expected); });
    }
    // Returns when every frame arrived or the connection ended.
    void Wait() { reader.join(); }

    BNetEndpoint endpoint;
    unsigned short port = 0;
    std::vector<std::string> payloads;
    std::atomic<bool> finished{false};
    Clock::time_point lastFrame;

private:
    void Run(size_t expected) {
        BNetEndpoint* connection = endpoint.Accept(30000);
        if (connection == nullptr)
            return;
        std::string pending;
        char chunk[65536];
        while (payloads.size() < expected) {
            const int32 got = bench::ReceiveWithin(*connection, chunk, sizeof chunk);
            if (got <= 0)
                break;
            pending.append(chunk, static_cast<size_t>(got));
            bench::TakeFrames(pending, [this](unsigned type, std::string_view payload) {
                if (type == MT_SHARE_FILE)
                    payloads.emplace_back(payload);
            });
        }
        lastFrame = Clock::now();
        finished = true;
        delete connection;
    }

    std::thread reader;
};

} // namespace

int main(int argc, char** argv) {
    const size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 2000;
    unsigned workers = argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : 0;
    // Both sides use as many threads.
    if (workers == 0)
        workers = ShareScanner::DefaultWorkers();

    testing_support::TempDir dir;
    setenv("HOME", dir.Path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    const std::string share = dir / "Music";
    std::printf("generating %zu files of %zu bytes in %s; %u analysing threads\n", count, kFileSize,
                share.c_str(), workers);
    const std::vector<GeneratedFile> files = Generate(share, count);

    std::vector<double> scans, parallels, singles, overhead, speedup;
    while (!bench::Settled(overhead)) {
        const size_t round = scans.size();
        Clock::time_point start = Clock::now();
        const std::vector<std::string> digests = ReferenceDigests(files, workers);
        const double parallel = Seconds(Clock::now() - start);
        start = Clock::now();
        const std::vector<std::string> singleDigests = ReferenceDigests(files, 1);
        const double single = Seconds(Clock::now() - start);
        if (singleDigests != digests) {
            std::fprintf(stderr, "the references disagree\n");
            return 1;
        }

        Listener listener;
        listener.Start(count);
        Napster napster;
        napster.Connect("127.0.0.1", listener.port);
        if (!napster.connected) {
            std::fprintf(stderr, "could not connect to the loopback listener\n");
            return 1;
        }
        NapsterSink sink(napster);
        const Clock::time_point scanStart = Clock::now();
        {
            BDirectory directory(share.c_str());
            ShareScanner scanner(sink, workers);
            scanner.Scan(&directory);
        }
        listener.Wait();
        const double scan = Seconds(listener.lastFrame - scanStart);
        napster.endpoint.Close();

        // Every announcement carries the digest of its file's range.
        std::vector<std::string> announced;
        for (const std::string& p : listener.payloads)
            announced.push_back(p.substr(p.find('"', 1) + 2, 32));
        std::vector<std::string> expected = digests;
        std::sort(announced.begin(), announced.end());
        std::sort(expected.begin(), expected.end());
        if (announced != expected) {
            std::fprintf(stderr, "round %zu: %zu announcements do not match the %zu digests\n",
                         round, announced.size(), expected.size());
            return 1;
        }
        std::printf(
            "round %zu: MD5 on %u threads %.3f s, on one %.3f s, scan and announce %.3f s\n", round,
            workers, parallel, single, scan);
        scans.push_back(scan);
        parallels.push_back(parallel);
        singles.push_back(single);
        overhead.push_back(scan / parallel);
        speedup.push_back(scan / single);
    }
    const bench::Spread scan = bench::SpreadOf(scans);
    const bench::Spread parallel = bench::SpreadOf(parallels);
    const bench::Spread single = bench::SpreadOf(singles);
    bench::PrintSpread("scan and announce:", scan, "s");
    bench::PrintSpread("MD5 of the ranges, same threads:", parallel, "s");
    bench::PrintSpread("MD5 of the ranges, one thread:", single, "s");
    bench::PrintSpread("scan / same-thread MD5:", bench::SpreadOf(overhead), "");
    bench::PrintSpread("scan / one-thread MD5:", bench::SpreadOf(speedup), "");
    // Machine-readable lines for tools/bench/run.py.
    std::printf("RESULT name=share_scan value=%.3f unit=s baseline=%.3f %s target=ratio<=1.2 "
                "equal_work=1\n",
                scan.median, parallel.median,
                bench::RatioFields(bench::SpreadOf(overhead)).c_str());
    // The scan on every thread beats MD5 on one: what the threads are for.
    std::printf("RESULT name=share_scan_speedup value=%.3f unit=s baseline=%.3f %s "
                "target=ratio<=1.0\n",
                scan.median, single.median, bench::RatioFields(bench::SpreadOf(speedup)).c_str());
    return 0;
}
