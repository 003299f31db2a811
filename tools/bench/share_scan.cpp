// Share scan benchmark: generates a tree of MP3 files (a quarter of them
// behind a 500 KB tag), scans and announces it to a loopback listener, and
// prints the wall time as a ratio to a single-threaded MD5 over the same
// byte ranges, measured in the same run.
//
//   bench_share_scan [files] [rounds] [workers]
//   (defaults: 2000 files, 3 rounds, one analysing thread per core up to 8)

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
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

namespace {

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
        std::copy(std::begin(frame), std::end(frame), bytes.begin() + header);
        const std::string path = dir + "/Track " + std::to_string(i) + ".mp3";
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), kFileSize);
        files.push_back({path, header});
    }
    return files;
}

// The baseline: each file's digest range read and hashed on one thread.
std::vector<std::string> ReferenceDigests(const std::vector<GeneratedFile>& files) {
    std::vector<std::string> digests;
    std::vector<unsigned char> buffer(kDigestWindow);
    for (const GeneratedFile& f : files) {
        BFile file(f.path.c_str(), B_READ_ONLY);
        const ssize_t got =
            file.ReadAt(static_cast<off_t>(f.headerOffset + 4), buffer.data(), buffer.size());
        MD5Context context;
        MD5Init(&context);
        MD5Update(&context, buffer.data(), got > 0 ? static_cast<unsigned int>(got) : 0);
        unsigned char digest[16];
        MD5Final(digest, &context);
        digests.push_back(DigestToHex(digest));
    }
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
            const int32 got = connection->Receive(chunk, sizeof chunk);
            if (got <= 0)
                break;
            pending.append(chunk, static_cast<size_t>(got));
            size_t at = 0;
            while (pending.size() - at >= 4) {
                const auto* h = reinterpret_cast<const unsigned char*>(pending.data() + at);
                const size_t length = h[0] | h[1] << 8;
                const unsigned type = h[2] | h[3] << 8;
                if (pending.size() - at < 4 + length)
                    break;
                if (type == MT_SHARE_FILE)
                    payloads.push_back(pending.substr(at + 4, length));
                at += 4 + length;
            }
            pending.erase(0, at);
        }
        lastFrame = Clock::now();
        finished = true;
        delete connection;
    }

    std::thread reader;
};

class NapsterSink : public ShareScanSink {
public:
    explicit NapsterSink(Napster& napster) : napster(napster) {}
    void Trace(const char*) override {}
    void Log(const char*, unsigned short) override {}
    void EnterSubdirectory() override {}
    void Announce(const std::string& text) override {
        (void)napster.SendFrame(MT_SHARE_FILE, text.data(), text.size());
    }

private:
    Napster& napster;
};

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

} // namespace

int main(int argc, char** argv) {
    const size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 2000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    const unsigned workers = argc > 3 ? static_cast<unsigned>(std::atoi(argv[3])) : 0;

    testing_support::TempDir dir;
    setenv("HOME", dir.Path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    const std::string share = dir / "Music";
    std::printf("generating %zu files of %zu bytes in %s\n", count, kFileSize, share.c_str());
    const std::vector<GeneratedFile> files = Generate(share, count);

    double bestReference = 1e9, bestScan = 1e9;
    bool correct = true;
    for (int round = 0; round < rounds; round++) {
        const Clock::time_point referenceStart = Clock::now();
        const std::vector<std::string> digests = ReferenceDigests(files);
        const double reference = Seconds(Clock::now() - referenceStart);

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
            std::fprintf(stderr, "round %d: %zu announcements do not match the %zu digests\n",
                         round, announced.size(), expected.size());
            correct = false;
        }
        std::printf("round %d: reference MD5 %.3f s, scan and announce %.3f s\n", round, reference,
                    scan);
        bestReference = std::min(bestReference, reference);
        bestScan = std::min(bestScan, scan);
    }
    std::printf("share scan / single-threaded MD5 of the same ranges: %.2f (target at most 1.2)\n",
                bestScan / bestReference);
    // Machine-readable line for tools/bench/run.py.
    std::printf("RESULT name=share_scan value=%.3f unit=s baseline=%.3f ratio=%.2f "
                "target=ratio<=1.2\n",
                bestScan, bestReference, bestScan / bestReference);
    return correct ? 0 : 1;
}
