// Large-share benchmark: the digest cache, scaling and memory of share scans.
//
// 1. A share of 20,000 files is scanned and announced to a loopback
//    listener: first with no cache (every file read), then again as a
//    re-login would, from the cache file the first scan left, loaded anew
//    each round. Target: the median cached scan takes at most 0.05 of the
//    median first scan.
// 2. Cold scans of 5,000 and of 20,000 files (the first scans above): the
//    time per file of the larger at most 1.2 times that of the smaller.
// 3. A scan of 100,000 small files, cold and then cached, in a child
//    process: its peak resident memory under 100 MB.
//
// The files are sparse: a frame header and 4 KB of noise, then a hole up to
// their size, so that the bench writes little to the disk while every scan
// still digests the full 299,008-byte window of each file. Before each cold
// scan the files are dropped from the system's cache, so that their data
// comes from the disk; a real share, all data and no holes, makes the cold
// scans slower still and the cached one no slower.
//
//   bench_share_cache [files] [small files]   (defaults: 20000 100000)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "kits/net/NetAddress.h"
#include "kits/net/NetEndpoint.h"
#include "kits/storage/Directory.h"
#include "server/MessageTypes.h"
#include "server/Napster.h"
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

constexpr size_t kFilesPerDirectory = 100;
constexpr size_t kSparseSize = 4 * 1024 * 1024;
constexpr size_t kNoise = 4096;
// Cold scans of each share: each reads every file from the disk.
constexpr size_t kColdRounds = 3;
// The cold scan's time per file may grow this much from a quarter of the
// share to the whole.
constexpr double kScalingTarget = 1.2;

// count files below share/<part>/Artist<n>/, parts of partSize files each.
void Generate(const std::string& share, size_t count, size_t partSize, size_t fileSize) {
    std::vector<unsigned char> bytes(std::min(fileSize, kNoise));
    uint32_t x = 12345;
    for (size_t i = 0; i < count; i++) {
        const std::string dir = share + "/Part" + std::to_string(i / partSize) + "/Artist" +
                                std::to_string(i % partSize / kFilesPerDirectory);
        if (i % kFilesPerDirectory == 0)
            std::filesystem::create_directories(dir);
        for (auto& b : bytes) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            b = static_cast<unsigned char>(x >> 24);
        }
        const unsigned char frame[] = {0xFF, 0xFB, 0x90, 0x64};
        std::copy(std::begin(frame), std::end(frame), bytes.begin());
        const std::string path = dir + "/Track " + std::to_string(i) + ".mp3";
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size()) ||
            ftruncate(fd, static_cast<off_t>(fileSize)) != 0) {
            std::perror(path.c_str());
            std::exit(1);
        }
        close(fd);
    }
}

// Makes every file below root cold: written out, then dropped from the
// system's cache, so that a scan reads it from the disk as after a reboot.
void DropFromCache(const std::string& root) {
    sync();
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file())
            continue;
        const int fd = open(entry.path().c_str(), O_RDONLY);
        if (fd >= 0) {
            (void)posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
            close(fd);
        }
    }
}

// Counts the frames of type 100 that arrive on one connection.
class Listener {
public:
    Listener() {
        endpoint.Bind(BNetAddress("127.0.0.1", 0));
        endpoint.Listen();
        port = endpoint.LocalAddr().Port();
        reader = std::thread([this] { Run(); });
    }
    // Returns once the writer closed its end; the frames received.
    size_t Wait() {
        reader.join();
        return frames;
    }

    unsigned short port = 0;

private:
    // Runs on the listener's thread.
    void Run() {
        BNetEndpoint* connection = endpoint.Accept(30000);
        if (connection == nullptr)
            return;
        std::string pending;
        char chunk[65536];
        for (;;) {
            const int32 got = bench::ReceiveWithin(*connection, chunk, sizeof chunk);
            if (got <= 0)
                break;
            pending.append(chunk, static_cast<size_t>(got));
            bench::TakeFrames(pending, [this](unsigned type, std::string_view) {
                if (type == MT_SHARE_FILE)
                    frames++;
            });
        }
        delete connection;
    }

    BNetEndpoint endpoint;
    std::thread reader;
    size_t frames = 0;
};

struct Timed {
    double seconds = 0;
    ShareScanSummary summary;
    size_t frames = 0;
};

// One scan of root, announced to a loopback listener, timed from the start
// of the scan to its end (every frame written).
Timed ScanToListener(const std::string& root, const std::string& cacheFile) {
    Listener listener;
    Napster napster;
    napster.Connect("127.0.0.1", listener.port);
    if (!napster.connected) {
        std::fprintf(stderr, "could not connect to the loopback listener\n");
        std::exit(1);
    }
    NapsterSink sink(napster);
    Timed timed;
    const Clock::time_point start = Clock::now();
    {
        BDirectory directory(root.c_str());
        ShareScanner scanner(sink);
        scanner.UseCache(cacheFile);
        timed.summary = scanner.Scan(&directory);
    }
    timed.seconds = Seconds(Clock::now() - start);
    napster.endpoint.Close();
    timed.frames = listener.Wait();
    return timed;
}

class CountingSink : public ShareScanSink {
public:
    void Trace(const char*) override {}
    void Log(const char*, unsigned short) override {}
    void EnterSubdirectory() override {}
    void Announce(const std::string&) override { announced++; }
    size_t announced = 0;
};

// The child of part 3: a cold scan, then a cached one.
int MemoryChild(const std::string& share, const std::string& cacheFile, size_t expected) {
    for (int round = 0; round < 2; round++) {
        CountingSink sink;
        BDirectory directory(share.c_str());
        ShareScanner scanner(sink);
        scanner.UseCache(cacheFile);
        const ShareScanSummary summary = scanner.Scan(&directory);
        if (sink.announced != expected || (round == 1 && summary.analysed != 0)) {
            std::fprintf(stderr, "memory scan %d: %zu announced, %zu read\n", round, sink.announced,
                         summary.analysed);
            return 1;
        }
    }
    return 0;
}

// Peak resident memory of the child in MB, or a negative number.
double MeasureChild(const char* self, const std::string& share, const std::string& cacheFile,
                    size_t expected) {
    const pid_t child = fork();
    if (child == 0) {
        const std::string count = std::to_string(expected);
        execl("/proc/self/exe", self, "--memory-child", share.c_str(), cacheFile.c_str(),
              count.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    struct rusage usage;
    if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return -1;
    return static_cast<double>(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--memory-child") == 0)
        return MemoryChild(argv[2], argv[3], std::strtoul(argv[4], nullptr, 10));

    const size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 20000;
    const size_t smallCount = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 100000;
    const size_t quarter = std::max<size_t>(count / 4, 1);

    testing_support::TempDir dir;
    setenv("HOME", dir.Path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
    const std::string cacheFile = dir / "cache/quaver/share-digests";
    bool correct = true;

    // Parts 1 and 2. The cold scans are a few rounds, each with the cache
    // file removed and the files dropped from the system's cache; the cached
    // re-login is at least kMinRounds rounds, each loading the cache file the
    // last cold scan left, until the median of its ratio settles.
    const std::string share = dir / "Music";
    std::printf("generating %zu sparse files of %zu bytes\n", count, kSparseSize);
    Generate(share, count, quarter, kSparseSize);
    struct Check {
        const char* name;
        const Timed& timed;
        size_t files;
        size_t read;
    };
    const auto checked = [&correct](const Check& c, size_t round) {
        std::printf("round %zu, %s scan: %zu files announced (%zu frames), %zu read, %.3f s\n",
                    round, c.name, c.timed.summary.announced, c.timed.frames,
                    c.timed.summary.analysed, c.timed.seconds);
        if (c.timed.summary.announced != c.files || c.timed.frames != c.files ||
            c.timed.summary.analysed != c.read)
            correct = false;
        return c.timed.seconds;
    };
    std::vector<double> firsts, smalls, scaling;
    // The cold rounds go on until the spread of the scaling ratio lies on
    // one side of its target, so that the median is not judged on a spread
    // that straddles it (or until kMaxRounds).
    const auto decided = [&scaling] {
        if (scaling.size() < kColdRounds)
            return false;
        if (scaling.size() >= bench::kMaxRounds)
            return true;
        const bench::Spread spread = bench::SpreadOf(scaling);
        return spread.max <= kScalingTarget || spread.min > kScalingTarget;
    };
    for (size_t round = 0; !decided(); round++) {
        // The smaller share is one part of the larger: a folder of its own,
        // so that the cache of the one is not used for the other.
        std::filesystem::remove(cacheFile);
        DropFromCache(share);
        const double small = checked(
            {"smaller", ScanToListener(share + "/Part0", cacheFile), quarter, quarter}, round);
        std::filesystem::remove(cacheFile);
        DropFromCache(share);
        const double first =
            checked({"first", ScanToListener(share, cacheFile), count, count}, round);
        smalls.push_back(small);
        firsts.push_back(first);
        scaling.push_back((first / double(count)) / (small / double(quarter)));
    }
    const bench::Spread first = bench::SpreadOf(firsts);
    std::vector<double> cacheds, ratios;
    while (!bench::Settled(ratios)) {
        const double cached =
            checked({"cached", ScanToListener(share, cacheFile), count, 0}, cacheds.size());
        cacheds.push_back(cached);
        ratios.push_back(cached / first.median);
    }
    const bench::Spread cached = bench::SpreadOf(cacheds);
    const bench::Spread small = bench::SpreadOf(smalls);
    bench::PrintSpread("first scan (cold):", first, "s");
    bench::PrintSpread("cached re-login scan:", cached, "s");
    bench::PrintSpread("cached / median first:", bench::SpreadOf(ratios), "");
    bench::PrintSpread("smaller scan (cold):", small, "s");
    std::printf("RESULT name=share_cached_rescan value=%.3f unit=s baseline=%.3f %s "
                "target=ratio<=0.05\n",
                cached.median, first.median, bench::RatioFields(bench::SpreadOf(ratios)).c_str());
    std::printf("RESULT name=share_scan_scaling value=%.1f unit=us/file baseline=%.1f %s "
                "target=ratio<=%.1f\n",
                first.median / double(count) * 1e6, small.median / double(quarter) * 1e6,
                bench::RatioFields(bench::SpreadOf(scaling)).c_str(), kScalingTarget);
    std::filesystem::remove_all(share);
    std::filesystem::remove(cacheFile);

    // Part 3.
    const std::string many = dir / "Many";
    std::printf("generating %zu small files\n", smallCount);
    Generate(many, smallCount, smallCount, 2048);
    const double megabytes = MeasureChild(argv[0], many, cacheFile, smallCount);
    if (megabytes < 0) {
        std::fprintf(stderr, "the memory scan failed\n");
        correct = false;
    }
    std::printf("peak memory of a cold and a cached scan of %zu files: %.1f MB\n", smallCount,
                megabytes);
    std::printf("RESULT name=share_scan_memory value=%.1f unit=MB target=value<100\n", megabytes);
    return correct ? 0 : 1;
}
