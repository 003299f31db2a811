#pragma once

#include <string>
#include <string_view>

#include "kits/support/SupportDefs.h"
#include "transfer/TransferEvent.h"

// The texts of the transfers list, one function per cell.

// The last component of a remote name, whichever separator its holder uses
// ("C:\Music\a.mp3" and "music/a.mp3" both give "a.mp3"); a name that ends
// in a separator, or has none, whole.
std::string_view TransferFileName(std::string_view remoteName);

// "Down" or "Up".
const char* TransferDirectionText(TransferDirection direction);

// The state in a word or two: "Queued", "Waiting For Push", "Retrying In
// 1:05" (retryIn seconds, never below 0:00), "Remotely Queued" (", place 3"
// when the holder said), "Failed: " and the reason ("Failed" without one),
// "Complete: Differs From The Announced File" when the digest check says so.
std::string TransferStateText(TransferState state, const std::string& reason, int32 retryIn,
                              int32 queuePlace);

// A byte count in human units: "512 B", "12.5 KB", "3.4 MB", "1.20 GB".
std::string TransferBytesText(uint64 bytes);

// Bytes done of the size: "1.5 MB of 4.0 MB"; the bytes done alone while
// the size is unknown (0).
std::string TransferDoneText(uint64 done, uint64 size);

// "512 KB/s"; "0 B/s" when nothing arrives.
std::string TransferRateText(double bytesPerSecond);

// Seconds as "0:05", "12:34" or "1:02:03"; a negative count as "\u2013"
// (unknown).
std::string TransferTimeText(int64 seconds);

// What the quit alert says while transfers run: "2 downloads and 1 upload
// are running." and that unfinished downloads keep their .part files.
std::string QuitAlertText(int32 downloads, int32 uploads);

// The share done in percent, 0 to 100; 0 while the size is unknown (0).
int32 TransferPercent(uint64 done, uint64 size);
