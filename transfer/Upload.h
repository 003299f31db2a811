#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "transfer/RetrySchedule.h"

class BFile;
class BNetEndpoint;
class TransferHost;

// How a file sent to a peer, or received from one, ended.
enum class TransferOutcome {
    Complete,   // every byte went out, or came in and was stored
    Incomplete, // the transfer began and ended early
    Stalled,    // the transfer began and then moved no byte for the stall time-out
    NoFile,     // the file could not be opened or created: nothing was moved
    BeyondSize  // the peer asked for an offset past the file's end: nothing was sent
};

// Serves a GET for the shared file announced as name from offset on: the
// whole file's size as decimal text, then the data from offset on (see
// SendFileData). NoFile, with "Could not open ..." logged, the connection
// closed and nothing sent, when name is not a file the last share scan
// announced or it cannot be opened; BeyondSize, with the connection closed
// and nothing sent, when offset lies past the file's end. Runs on a serving
// thread.
[[nodiscard]] TransferOutcome SendAFile(TransferHost* host, BNetEndpoint* connection,
                                        const char* name, uint32_t offset = 0);

// Sends file's bytes from offset to size on connection in blocks of 64 KiB,
// between the server notices 220 and 221, with a "Quaver Upload" window
// whose row is labelled label; counts as one upload of the host while it
// runs. A send that can move no byte for the host's stall time-out ends it.
// Complete exactly when every byte went out. Runs on the thread that serves
// or pushes the file.
[[nodiscard]] TransferOutcome SendFileData(TransferHost* host, BNetEndpoint* connection,
                                           BFile& file, uint64_t offset, uint64_t size,
                                           const char* label);

// Receives a file the peer on connection pushes into "<name>.part" in the
// download directory, named after the last component of name, with an
// "Upload From User" window: answers with the offset it wants (the length of
// a .part an earlier push of the same size left, else "0"), receives up to
// size and renames the .part once every byte is there. Complete when the
// whole size arrived, was written and renamed, with "Download Of <name>
// Complete: <path>" logged; NoFile, with one line logged and nothing sent,
// when no file could be opened; otherwise what arrived is kept in the .part
// and a line says so. A peer that sends nothing for the host's stall
// time-out ends it. Runs on a serving thread.
// A push that a download waits for (the host's ClaimPush for peer) reports
// as that download; any other shows in a window of its own.
[[nodiscard]] TransferOutcome UploadFromUser(TransferHost* host, BNetEndpoint* connection,
                                             const char* name, unsigned long size,
                                             const char* peer = "");

// Why a pushed file that UploadFromUser did not receive whole ended, from the
// reason its row ended with.
FailureCause PushFailure(std::string_view endReason);

// The error line for a transfer that moved nothing for stall microseconds:
// towards says "To" for a file going out and "From" for one coming in.
std::string StalledLine(const std::string& fileName, const char* towards, const std::string& peer,
                        long long stall);

// A span of microseconds for a log line: "120 Seconds", "0.3 Seconds".
std::string SecondsText(long long microseconds);
