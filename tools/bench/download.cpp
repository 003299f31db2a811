// Downloads 1 GiB from a loopback holder with the program's GET exchange and
// compares the throughput with a plain reader that does the same work by the
// shortest way: the same exchange, the same bytes written into a .part in
// the same folder in 64 KiB writes, renamed once whole. Both are timed from
// the connect to the renamed file, in the same rounds, taking turns at going
// first, each after the written pages of the last have gone to disk. A
// download that is not complete and byte-identical fails the benchmark, and
// so does a client whose peer goes quiet.
//   bench_download [megabytes]

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "kits/net/NetAddress.h"
#include "kits/net/NetEndpoint.h"
#include "kits/storage/File.h"
#include "testing/TestSupport.h"
#include "transfer/Download.h"
#include "windows/transfer/DesktopTransferWindows.h"

#include "Client.h"
#include "Measures.h"
#include "Rounds.h"

namespace {

using bench::MaxResidentKiB;
using bench::Seconds;

constexpr uint32 kLoopbackNumber = 127u + (1u << 24);
constexpr size_t kBlock = 64 * 1024;
constexpr char kFill = 'q';

// Serves one GET per connection, forever: greeting "1", the size, then the
// bytes from the offset asked for, from memory in 64 KiB sends.
class FastHolder {
public:
    explicit FastHolder(uint64 size) : size_(size), block_(kBlock, kFill) {
        listener_.Bind(BNetAddress("127.0.0.1", 0));
        listener_.Listen(4);
        thread_ = std::thread([this] { Run(); });
    }
    ~FastHolder() {
        listener_.Close();
        thread_.join();
    }
    unsigned short Port() const { return listener_.LocalAddr().Port(); }

private:
    void Run() {
        while (BNetEndpoint* connection = listener_.Accept(-1)) {
            connection->Send("1", 1);
            std::string request;
            char buffer[1024];
            // Whole once its two quotes and the offset's digits are there.
            while (request.find('"') == request.rfind('"') ||
                   !std::isdigit(static_cast<unsigned char>(request.back()))) {
                const int32 got = connection->Receive(buffer, sizeof buffer);
                if (got <= 0)
                    break;
                request.append(buffer, static_cast<size_t>(got));
            }
            const size_t quote = request.rfind('"');
            const uint64 offset = quote == std::string::npos
                                      ? 0
                                      : std::strtoull(request.c_str() + quote + 1, nullptr, 10);
            const std::string size = std::to_string(size_);
            connection->Send(size.data(), size.size());
            for (uint64 sent = std::min(offset, size_); sent < size_;) {
                const size_t n = static_cast<size_t>(std::min<uint64>(block_.size(), size_ - sent));
                if (connection->Send(block_.data(), n) < 0)
                    break;
                sent += n;
            }
            delete connection;
        }
    }

    uint64 size_;
    std::string block_;
    BNetEndpoint listener_;
    std::thread thread_;
};

// True when the file at path holds exactly size bytes of the holder's fill.
bool HoldsTheFill(const std::string& path, uint64 size) {
    std::error_code error;
    if (std::filesystem::file_size(path, error) != size || error)
        return false;
    std::ifstream in(path, std::ios::binary);
    std::vector<char> buffer(kBlock);
    const std::vector<char> fill(kBlock, kFill);
    for (uint64 left = size; left > 0;) {
        const size_t n = static_cast<size_t>(std::min<uint64>(left, kBlock));
        if (!in.read(buffer.data(), static_cast<std::streamsize>(n)) ||
            std::memcmp(buffer.data(), fill.data(), n) != 0)
            return false;
        left -= n;
    }
    return in.peek() == std::char_traits<char>::eof();
}

// Connects, asks like a downloader, reads everything in 64 KiB receives and
// writes it into directory/Plain.mp3.part, renamed to Plain.mp3 once whole;
// the seconds it took, or -1 when fewer bytes came (or nothing came within
// the client's time-out).
double PlainRead(unsigned short port, const std::string& directory, uint64 size) {
    const std::string part = directory + "/Plain.mp3.part";
    const std::string final = directory + "/Plain.mp3";
    const auto start = std::chrono::steady_clock::now();
    BNetEndpoint endpoint;
    if (!bench::AskForFile(endpoint, port, "bench", "Song.mp3"))
        return -1;
    BFile file(part.c_str(), B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE);
    std::vector<char> buffer(kBlock);
    const std::string sizeText = std::to_string(size);
    uint64 received = 0;
    // The size reply comes first and is not the file's.
    size_t replyLeft = sizeText.size();
    bool written = file.InitCheck() == B_OK;
    while (written && received < size + sizeText.size()) {
        const int32 got = bench::ReceiveWithin(endpoint, buffer.data(), buffer.size());
        if (got <= 0)
            break;
        received += static_cast<uint64>(got);
        const size_t skip = std::min(static_cast<size_t>(got), replyLeft);
        replyLeft -= skip;
        const size_t data = static_cast<size_t>(got) - skip;
        written = file.Write(buffer.data() + skip, data) == static_cast<ssize_t>(data);
    }
    file.Unset();
    std::error_code error;
    std::filesystem::rename(part, final, error);
    const double seconds = Seconds(std::chrono::steady_clock::now() - start);
    const bool whole =
        written && !error && received == size + sizeText.size() && HoldsTheFill(final, size);
    std::filesystem::remove(final, error);
    return whole ? seconds : -1;
}

// Writes what the last round wrote out to disk, so that no round pays for
// the one before it.
void Settle() {
    ::sync();
}

// Puts a .part of the download's first bytes (bytes of the fill) into
// directory, or none for bytes 0.
void PreparePart(const std::string& directory, uint64 bytes) {
    if (bytes == 0)
        return;
    std::ofstream part(directory + "/Song.mp3.part", std::ios::binary);
    const std::vector<char> fill(kBlock, kFill);
    for (uint64 written = 0; written < bytes;) {
        const size_t n = static_cast<size_t>(std::min<uint64>(kBlock, bytes - written));
        part.write(fill.data(), static_cast<std::streamsize>(n));
        written += n;
    }
}

// The program's download into directory, resuming a .part that is there;
// the seconds it took, or -1 when the file it wrote is not the holder's,
// whole.
double ProgramDownload(unsigned short port, const std::string& directory, uint64 size) {
    DesktopTransferWindows windows;
    Download::Options options;
    options.resultSize = size;
    const auto start = std::chrono::steady_clock::now();
    Download download(
        DownloadInfo{"holder", kLoopbackNumber, port, "C:\\Music\\Song.mp3"}, "bench", directory,
        [](const std::string& text, unsigned short) {
            std::fprintf(stderr, "log: %s\n", text.c_str());
        },
        &windows, std::move(options));
    download.Run();
    const double seconds = Seconds(std::chrono::steady_clock::now() - start);
    const bool whole = HoldsTheFill(download.TargetPath(), size);
    std::error_code error;
    std::filesystem::remove(download.TargetPath(), error);
    return whole ? seconds : -1;
}

} // namespace

int main(int argc, char** argv) {
    const uint64 megabytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
    const uint64 size = megabytes * 1024 * 1024;
    testing_support::TempDir dir;
    FastHolder holder(size);

    std::vector<double> plains, programs, ratios;
    long residentBefore = 0, residentAfter = 0;
    const std::string folder = dir.Path().string();
    while (!bench::Settled(ratios)) {
        // The two take turns at going first.
        const bool plainFirst = ratios.size() % 2 == 0;
        double plain = 0, program = 0;
        for (int turn = 0; turn < 2; turn++) {
            Settle();
            if ((turn == 0) == plainFirst) {
                plain = PlainRead(holder.Port(), folder, size);
            } else {
                // The peak before any download, however many rounds follow.
                if (ratios.empty())
                    residentBefore = MaxResidentKiB();
                program = ProgramDownload(holder.Port(), folder, size);
                residentAfter = MaxResidentKiB();
            }
        }
        if (plain < 0 || program < 0) {
            std::printf("%s\n", plain < 0 ? "plain reader: incomplete or timed out"
                                          : "download: incomplete or not byte-identical");
            return 1;
        }
        std::printf("round %zu: plain reader %.3f s, download %.3f s\n", ratios.size(), plain,
                    program);
        plains.push_back(plain);
        programs.push_back(program);
        ratios.push_back(plain / program);
    }

    // A download resumed from half its size, against whole ones: the same
    // download, each side after the written pages have gone to disk, taking
    // turns at going first.
    std::vector<double> resumedRatios;
    for (size_t i = 0; !bench::Settled(resumedRatios); i++) {
        double resumed = 0, whole = 0;
        for (int turn = 0; turn < 2; turn++) {
            const bool resume = (turn == 0) == (i % 2 == 0);
            const uint64 from = resume ? size / 2 : 0;
            PreparePart(folder, from);
            Settle();
            (resume ? resumed : whole) = ProgramDownload(holder.Port(), folder, size);
        }
        if (resumed < 0 || whole < 0) {
            std::printf("resumed download: incomplete or not byte-identical\n");
            return 1;
        }
        std::printf("round %zu: resumed from 50%% %.3f s, whole %.3f s\n", i, resumed, whole);
        resumedRatios.push_back(resumed / whole);
    }
    const bench::Spread resumedRatio = bench::SpreadOf(resumedRatios);

    const double mib = static_cast<double>(size) / (1024 * 1024);
    const bench::Spread plain = bench::RateSpread(mib, plains);
    const bench::Spread program = bench::RateSpread(mib, programs);
    const bench::Spread ratio = bench::SpreadOf(ratios);
    bench::PrintSpread("plain reader:", plain, "MiB/s");
    bench::PrintSpread("download:", program, "MiB/s");
    bench::PrintSpread("download / plain (target 0.90):", ratio, "");
    std::printf("peak memory:    %ld KiB before the download, %ld KiB after\n", residentBefore,
                residentAfter);
    // Machine-readable lines for tools/bench/run.py; memory in MiB.
    std::printf("RESULT name=download_throughput value=%.1f unit=MiB/s baseline=%.1f %s "
                "target=ratio>=0.9 equal_work=1\n",
                program.median, plain.median, bench::RatioFields(ratio).c_str());
    std::printf("RESULT name=download_memory value=%.1f unit=MiB baseline=%.1f "
                "target=growth<=64\n",
                residentAfter / 1024.0, residentBefore / 1024.0);
    bench::PrintSpread("resumed / whole (target 0.60):", resumedRatio, "");
    std::printf("RESULT name=download_resume value=%.2f unit=ratio %s target=ratio<=0.6\n",
                resumedRatio.median, bench::RatioFields(resumedRatio).c_str());
    return 0;
}
