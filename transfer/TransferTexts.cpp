#include "transfer/TransferTexts.h"

#include <algorithm>
#include <cstdio>

#include "transfer/DigestCheck.h"

std::string_view TransferFileName(std::string_view remoteName) {
    const size_t separator = remoteName.find_last_of("/\\");
    if (separator == std::string_view::npos || separator + 1 == remoteName.size())
        return remoteName;
    return remoteName.substr(separator + 1);
}

const char* TransferDirectionText(TransferDirection direction) {
    return direction == TransferDirection::Down ? "Down" : "Up";
}

std::string TransferStateText(TransferState state, const std::string& reason, int32 retryIn,
                              int32 queuePlace) {
    switch (state) {
    case TransferState::Queued:
        return "Queued";
    case TransferState::Asking:
        return "Asking";
    case TransferState::Connecting:
        return "Connecting";
    case TransferState::WaitingForPush:
        return "Waiting For Push";
    case TransferState::RemotelyQueued:
        return queuePlace >= 0 ? "Remotely Queued, place " + std::to_string(queuePlace)
                               : std::string("Remotely Queued");
    case TransferState::Transferring:
        return "Transferring";
    case TransferState::Stalled:
        return "Stalled";
    case TransferState::Paused:
        return "Paused";
    case TransferState::Retrying:
        return "Retrying In " + TransferTimeText(std::max<int32>(0, retryIn));
    case TransferState::Complete:
        // A file that is not the one announced says so; other notes go to
        // the tool tip.
        return reason == kDigestDiffers ? "Complete: " + reason : std::string("Complete");
    case TransferState::Failed:
        return reason.empty() ? std::string("Failed") : "Failed: " + reason;
    case TransferState::Cancelled:
        return "Cancelled";
    }
    return std::string();
}

std::string TransferBytesText(uint64 bytes) {
    constexpr double kKilo = 1024;
    char text[32];
    const double value = static_cast<double>(bytes);
    if (bytes < 1024)
        std::snprintf(text, sizeof text, "%llu B", static_cast<unsigned long long>(bytes));
    else if (value < kKilo * kKilo)
        std::snprintf(text, sizeof text, "%.1f KB", value / kKilo);
    else if (value < kKilo * kKilo * kKilo)
        std::snprintf(text, sizeof text, "%.1f MB", value / (kKilo * kKilo));
    else
        std::snprintf(text, sizeof text, "%.2f GB", value / (kKilo * kKilo * kKilo));
    return text;
}

std::string TransferDoneText(uint64 done, uint64 size) {
    if (size == 0)
        return TransferBytesText(done);
    return TransferBytesText(done) + " of " + TransferBytesText(size);
}

std::string TransferRateText(double bytesPerSecond) {
    return TransferBytesText(bytesPerSecond > 0 ? static_cast<uint64>(bytesPerSecond) : 0) + "/s";
}

std::string TransferTimeText(int64 seconds) {
    if (seconds < 0)
        return "\u2013";
    const auto whole = static_cast<unsigned long long>(seconds);
    char text[32];
    if (whole >= 3600)
        std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", whole / 3600, whole / 60 % 60,
                      whole % 60);
    else
        std::snprintf(text, sizeof text, "%llu:%02llu", whole / 60, whole % 60);
    return text;
}

std::string QuitAlertText(int32 downloads, int32 uploads) {
    auto count = [](int32 n, const char* one) {
        return std::to_string(n) + " " + one + (n == 1 ? "" : "s");
    };
    std::string running;
    if (downloads > 0 && uploads > 0)
        running = count(downloads, "download") + " and " + count(uploads, "upload") + " are";
    else if (downloads > 0)
        running = count(downloads, "download") + (downloads == 1 ? " is" : " are");
    else
        running = count(uploads, "upload") + (uploads == 1 ? " is" : " are");
    std::string text = running + " running.";
    if (downloads > 0)
        text += " Unfinished downloads keep their .part files and go on from there next time.";
    return text + "\n\nQuit anyway?";
}

int32 TransferPercent(uint64 done, uint64 size) {
    if (size == 0)
        return 0;
    if (done >= size)
        return 100;
    return static_cast<int32>(static_cast<double>(done) * 100 / static_cast<double>(size));
}
