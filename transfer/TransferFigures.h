#pragma once

#include <cstdint>
#include <string>

#include "kits/support/SupportDefs.h"

// What a transfer row says below its bar: the bytes done of the size, the
// current rate and the time left, e.g. "1.5 of 4.0 MB, 512 KB/s, 0:05 left"
// (one unit when both sizes share it, "512 KB of 4.0 MB" otherwise). Without
// a rate, or once every byte is done, the rate and the time left are left out.
std::string FormatTransferFigures(uint64_t done, uint64_t total, double bytesPerSecond);

// The share done as the bar's trailing text: "37%"; "100%" for an empty file.
std::string FormatTransferPercent(uint64_t done, uint64_t total);

// A size as the rows show it: "0 KB" to "1023 KB" (rounded up from the first
// byte), then "1.0 MB", "12.3 MB"...
std::string FormatTransferSize(uint64_t bytes);

// The current rate of one transfer, measured over the last second or two.
// Runs on the thread that moves the transfer's bytes.
class TransferFigures {
public:
    // The transfer has done bytes at time now (microseconds).
    void Sample(bigtime_t now, uint64_t done);
    // Bytes per second over the samples kept; 0 until two samples lie
    // apart in time.
    double Rate() const;

private:
    static constexpr int kSamples = 8;
    bigtime_t times[kSamples] = {};
    uint64_t counts[kSamples] = {};
    int next = 0;
    int kept = 0;
};
