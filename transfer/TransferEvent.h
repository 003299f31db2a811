#pragma once

#include <string>

#include "kits/support/SupportDefs.h"

// What a transfer looks like to whoever shows it: the downloads and uploads
// services send one of these for every change of a transfer they run, keyed
// by the transfer's id, and windows observe them. Nothing here names a window.

enum class TransferDirection { Down, Up };

enum class TransferState {
    Queued,         // waiting for a free download place
    Asking,         // the server is asked for the holder (203 sent)
    Connecting,     // connecting to the holder or to the downloader
    WaitingForPush, // a push was asked for (500); the holder should connect
    RemotelyQueued, // the holder's queue is full (620)
    Transferring,   // bytes move
    Stalled,        // no byte for a while
    Paused,         // the user paused it
    Retrying,       // failed for a reason that can pass; tried again later
    Complete,
    Failed,    // reason says why
    Cancelled, // the user cancelled it
};

// True for the states a transfer does not leave by itself.
constexpr bool IsFinished(TransferState state) {
    return state == TransferState::Complete || state == TransferState::Failed ||
           state == TransferState::Cancelled;
}

struct TransferEvent {
    // Unique within a run; the same for every event of one transfer.
    uint64 id = 0;
    TransferDirection direction = TransferDirection::Down;
    TransferState state = TransferState::Queued;
    // The holder of a download, the peer fetching an upload.
    std::string user;
    // The name as the holder announced it (the full remote path).
    std::string remoteName;
    // Where the file is kept on this machine (final name or its .part).
    std::string localPath;
    // Bytes in all, 0 while unknown; bytes done (with a resumed part's).
    uint64 size = 0;
    uint64 done = 0;
    // Bytes per second over the last few seconds; 0 when nothing arrives.
    double bytesPerSecond = 0;
    // Failed: why; otherwise a note for the row (which source it continues
    // from, that the digest matched). Empty when there is none.
    std::string reason;
    // Retrying: seconds until the next try; RemotelyQueued: the place in the
    // holder's queue when it said one. -1 when there is none.
    int32 retryInSeconds = -1;
    int32 queuePlace = -1;
    // A download kept from an earlier run that has not run in this one: it
    // shows in the list, but no window of its own opens for it yet.
    bool fromEarlierRun = false;
};

// Observes transfers. Called on whichever thread changed the transfer (a
// download thread, the incoming thread, a timer); an observer must not block
// and must not call back into the service that called it.
class TransferObserver {
public:
    virtual ~TransferObserver() = default;
    virtual void TransferChanged(const TransferEvent& event) = 0;
};
