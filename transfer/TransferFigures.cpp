#include "transfer/TransferFigures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr uint64_t kKilobyte = 1024;
constexpr uint64_t kMegabyte = 1024 * 1024;

std::string Duration(double seconds) {
    const uint64_t whole = static_cast<uint64_t>(std::ceil(seconds));
    char text[32];
    if (whole >= 3600)
        std::snprintf(text, sizeof text, "%llu:%02llu:%02llu",
                      static_cast<unsigned long long>(whole / 3600),
                      static_cast<unsigned long long>(whole / 60 % 60),
                      static_cast<unsigned long long>(whole % 60));
    else
        std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(whole / 60),
                      static_cast<unsigned long long>(whole % 60));
    return text;
}

} // namespace

std::string FormatTransferSize(uint64_t bytes) {
    char text[32];
    if (bytes < kMegabyte)
        std::snprintf(text, sizeof text, "%llu KB",
                      static_cast<unsigned long long>((bytes + kKilobyte - 1) / kKilobyte));
    else
        std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / kMegabyte);
    return text;
}

std::string FormatTransferFigures(uint64_t done, uint64_t total, double bytesPerSecond) {
    std::string doneText = FormatTransferSize(done);
    const std::string totalText = FormatTransferSize(total);
    const std::string unit = totalText.substr(totalText.size() - 3);
    if (doneText.ends_with(unit))
        doneText.resize(doneText.size() - unit.size());
    std::string text = doneText + " of " + totalText;
    if (bytesPerSecond > 0 && done < total) {
        text += ", " + FormatTransferSize(static_cast<uint64_t>(bytesPerSecond)) + "/s";
        text += ", " + Duration(static_cast<double>(total - done) / bytesPerSecond) + " left";
    }
    return text;
}

std::string FormatTransferPercent(uint64_t done, uint64_t total) {
    const uint64_t percent =
        total == 0 ? 100 : static_cast<uint64_t>(std::min(1.0, double(done) / double(total)) * 100);
    return std::to_string(percent) + "%";
}
void TransferFigures::Sample(bigtime_t now, uint64_t done) {
    times[next] = now;
    counts[next] = done;
    next = (next + 1) % kSamples;
    if (kept < kSamples)
        kept++;
}

double TransferFigures::Rate() const {
    if (kept < 2)
        return 0;
    const int newest = (next + kSamples - 1) % kSamples;
    const int oldest = (next + kSamples - kept) % kSamples;
    const bigtime_t span = times[newest] - times[oldest];
    if (span <= 0 || counts[newest] < counts[oldest])
        return 0;
    return static_cast<double>(counts[newest] - counts[oldest]) * 1e6 / static_cast<double>(span);
}
