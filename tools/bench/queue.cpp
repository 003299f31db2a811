// The download queue's costs.
//
// download_limit: a 64 MiB download from a loopback holder under a download
// limit of 4 MiB/s; the rate achieved over the whole download (connect
// included) against the cap must lie between 0.95 and 1.0.
//
// state_file_write: the kept queue of 5,000 downloads formatted and written
// atomically (temporary file, sync, rename) against writing the same bytes
// to a new file and syncing it, in the same rounds.
//   bench_queue [megabytes]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "kits/net/NetAddress.h"
#include "kits/net/NetEndpoint.h"
#include "kits/storage/File.h"
#include "testing/TestSupport.h"
#include "transfer/BandwidthLimit.h"
#include "transfer/Download.h"
#include "transfer/TransferStateFile.h"

#include "Measures.h"
#include "Rounds.h"

namespace {

using bench::Seconds;

constexpr uint32 kLoopbackNumber = 127u + (1u << 24);
constexpr size_t kBlock = 64 * 1024;

// Serves one GET of size bytes, then ends.
class Holder {
public:
    explicit Holder(uint64 size) : size_(size) {
        listener_.Bind(BNetAddress("127.0.0.1", 0));
        listener_.Listen(1);
        thread_ = std::thread([this] { Run(); });
    }
    ~Holder() {
        listener_.Close();
        thread_.join();
    }
    unsigned short Port() const { return listener_.LocalAddr().Port(); }

private:
    void Run() {
        BNetEndpoint* connection = listener_.Accept(30000);
        if (connection == nullptr)
            return;
        connection->Send("1", 1);
        std::string request;
        char buffer[1024];
        while (request.find('"') == request.rfind('"') || request.back() < '0' ||
               request.back() > '9') {
            const int32 got = connection->Receive(buffer, sizeof buffer);
            if (got <= 0)
                break;
            request.append(buffer, static_cast<size_t>(got));
        }
        const std::string size = std::to_string(size_);
        connection->Send(size.data(), size.size());
        const std::string block(kBlock, 'q');
        for (uint64 sent = 0; sent < size_;) {
            const size_t n = static_cast<size_t>(std::min<uint64>(kBlock, size_ - sent));
            if (connection->Send(block.data(), n) < 0)
                break;
            sent += n;
        }
        delete connection;
    }

    uint64 size_;
    BNetEndpoint listener_;
    std::thread thread_;
};

std::vector<KeptTransfer> Queue(const std::string& folder, size_t count) {
    std::vector<KeptTransfer> entries(count);
    for (size_t i = 0; i < count; i++) {
        KeptTransfer& entry = entries[i];
        entry.state = i % 5 == 0 ? KeptState::Running : KeptState::Queued;
        entry.size = 4'000'000 + i;
        entry.digest = "0123456789abcdef0123456789abcdef";
        entry.holder = "holder" + std::to_string(i % 97);
        const std::string name = "Artist " + std::to_string(i) + " - A Song Of Some Length.mp3";
        entry.remoteName = "C:\\Music\\Collection\\" + name;
        entry.localPath = folder + "/" + name + ".part";
    }
    return entries;
}

// A new file of bytes, synced: what any write of the queue costs at least.
bool PlainWrite(const std::string& path, const std::string& bytes) {
    std::error_code error;
    std::filesystem::remove(path, error);
    BFile out(path.c_str(), B_WRITE_ONLY | B_CREATE_FILE | B_FAIL_IF_EXISTS, 0600);
    return out.Write(bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
           out.Sync() == B_OK;
}

} // namespace

int main(int argc, char** argv) {
    const uint64 megabytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 64;
    const uint64 size = megabytes * 1024 * 1024;
    testing_support::TempDir dir;

    // The limit.
    const uint64 cap = 4 * 1024 * 1024;
    Holder holder(size);
    // The clock starts with the limit: whatever the bucket gathers before
    // the first receive counts against the rate.
    const auto start = std::chrono::steady_clock::now();
    BandwidthLimit limit(cap, start);
    Download::Options options;
    options.resultSize = size;
    options.limit = &limit;
    Download download(
        DownloadInfo{"holder", kLoopbackNumber, holder.Port(), "C:\\Music\\Song.mp3"}, "bench",
        dir.Path().string(),
        [](const std::string& text, unsigned short) {
            std::fprintf(stderr, "log: %s\n", text.c_str());
        },
        nullptr, std::move(options));
    const Download::Result result = download.Run();
    const double seconds = Seconds(std::chrono::steady_clock::now() - start);
    std::error_code error;
    if (result != Download::Result::Complete ||
        std::filesystem::file_size(download.TargetPath(), error) != size) {
        std::printf("limited download: incomplete\n");
        return 1;
    }
    std::filesystem::remove(download.TargetPath(), error);
    const double achieved = static_cast<double>(size) / seconds;
    const double share = achieved / static_cast<double>(cap);
    std::printf("limited download: %.0f MiB in %.2f s, %.3f MiB/s under a cap of %.3f MiB/s "
                "(%.4f of it; target 0.95 to 1.0)\n",
                static_cast<double>(megabytes), seconds, achieved / 1048576.0, cap / 1048576.0,
                share);
    std::printf("RESULT name=download_limit value=%.3f unit=MiB/s baseline=%.3f ratio=%.4f "
                "target=ratio>=0.95\n",
                achieved / 1048576.0, cap / 1048576.0, share);
    std::printf("RESULT name=download_limit_over value=%.3f unit=MiB/s baseline=%.3f ratio=%.4f "
                "target=ratio<=1.0\n",
                achieved / 1048576.0, cap / 1048576.0, share);

    // The state file.
    const std::string folder = dir.Path().string();
    const std::vector<KeptTransfer> queue = Queue(folder, 5000);
    const std::string kept = dir / "state/quaver/transfers";
    const std::string plain = dir / "plain";
    const std::string bytes = FormatTransferState(queue);
    // A synced write takes as long as the disk, shared with whatever else
    // the machine writes, lets it: the two take turns at going first, and
    // the rounds are more than the other measures take.
    std::vector<double> ours, theirs, ratios, formatting;
    for (size_t round = 0; !bench::Settled(ratios, 31, 61); round++) {
        double written = 0;
        double plainSeconds = 0;
        for (int turn = 0; turn < 2; turn++) {
            const auto t0 = std::chrono::steady_clock::now();
            if ((turn == 0) == (round % 2 == 0)) {
                const std::string formatted = FormatTransferState(queue);
                formatting.push_back(Seconds(std::chrono::steady_clock::now() - t0));
                if (!WriteFileAtomically(kept, formatted)) {
                    std::printf("state file: not written\n");
                    return 1;
                }
                written = Seconds(std::chrono::steady_clock::now() - t0);
            } else {
                if (!PlainWrite(plain, bytes)) {
                    std::printf("plain write failed\n");
                    return 1;
                }
                plainSeconds = Seconds(std::chrono::steady_clock::now() - t0);
            }
        }
        ours.push_back(written);
        theirs.push_back(plainSeconds);
        ratios.push_back(written / plainSeconds);
        std::printf("round %zu: %zu bytes, state file %.2f ms, plain write %.2f ms\n",
                    ratios.size(), bytes.size(), written * 1000, plainSeconds * 1000);
    }
    const bench::Spread ratio = bench::SpreadOf(ratios);
    bench::PrintSpread("state file / plain write (target 2):", ratio, "");
    std::vector<double> formattingMs;
    for (const double seconds : formatting)
        formattingMs.push_back(seconds * 1000);
    bench::PrintSpread("of the state file, its formatting:", bench::SpreadOf(formattingMs), "ms");
    std::printf("RESULT name=state_file_write value=%.2f unit=ms baseline=%.2f %s "
                "target=ratio<=2\n",
                bench::Median(ours) * 1000, bench::Median(theirs) * 1000,
                bench::RatioFields(ratio).c_str());
    return 0;
}
