#pragma once

#include "kits/support/SupportDefs.h"

// How long peer transfers wait, in microseconds. Tests shorten them.
struct TransferTimeouts {
    // A transfer that moves no byte for this long ends.
    bigtime_t stall = 120'000'000;
    // A peer's request must be whole this long after its connection was
    // accepted.
    bigtime_t requestDeadline = 10'000'000;
    // A downloader that a push connects to must greet and answer within this.
    bigtime_t pushAnswer = 30'000'000;
    // Refused requests from one address are summed up in one log line at
    // most this often.
    bigtime_t refusalSummary = 60'000'000;
};
