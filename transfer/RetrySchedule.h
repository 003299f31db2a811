#pragma once

#include <string>

#include "kits/support/SupportDefs.h"

// Why a download ended before its last byte, as far as deciding whether to
// try it again goes.
enum class FailureCause {
    NotOnline,         // the server answered 206, or said the holder is not online
    ConnectRefused,    // the holder's data port refused the connection
    ConnectTimedOut,   // the holder did not accept in time
    Stalled,           // the holder sent nothing for the stall time
    HolderClosed,      // the holder ended the connection before the last byte
    NoSizeReply,       // the holder did not answer the request with a size
    QueueFull,         // the holder's upload slots are full (620)
    ServerGone,        // the server connection ended while the download waited
    HolderFileShorter, // the holder's file is shorter than the .part
    DiskFull,          // the .part could not be written: no room
    ReadOnly,          // the download folder or the .part cannot be written
    NameUnstorable,    // the remote name makes no file name here
};

// True when the cause can pass by itself, so that the download is tried
// again later; false when trying again would fail the same way.
bool FailureCanPass(FailureCause cause);

// Seconds to wait before try number tries + 1, after tries failures (at
// least 1): 30 s, then 1, 2, 5 and 10 minutes, then every 30 minutes.
int32 RetryDelaySeconds(uint32 tries);

// "Retrying In m:ss" for a wait of seconds (minutes grow past 59).
std::string RetryingText(int32 seconds);

// The row's words for a cause, as "Failed: <why>" or a row shows it.
std::string FailureText(FailureCause cause);

// The wait before a remotely queued download is asked again when the holder
// states none.
inline constexpr int32 kRemoteQueueWaitSeconds = 60;
