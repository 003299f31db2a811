#pragma once

#include <string>
#include <string_view>

#include "server/LogSink.h"
#include "transfer/Download.h"
#include "transfer/TransferEvent.h"
#include "transfer/TransferTimeouts.h"

class BandwidthLimit;
class Listener;
class SharedFiles;
class TransferDescriptors;
class TransferObserver;
class TransferPermits;
class TransferWindowFactory;

// What downloads, uploads and the listener need from the client that runs
// them: the settings they read, the shared-file record and the permits, the
// server notices, and the transfer windows. Every method may run on any
// thread unless it says otherwise.
class TransferHost : public LogSink {
public:
    // The files peers may fetch.
    virtual SharedFiles& Shared() = 0;
    // Uploads acknowledged with 608, each good for one GET from its requester.
    virtual TransferPermits& UploadPermits() = 0;
    // Push requests sent with 500, each good for one SEND from its holder.
    virtual TransferPermits& PushPermits() = 0;
    virtual std::string UserName() = 0;
    virtual std::string DownloadPath() = 0;
    // The data port setting as a number; 0 means firewalled.
    virtual int DataPort() = 0;
    // Sends the server an empty frame of type (218, 219, 220, 221).
    virtual void NotifyServer(unsigned short type) = 0;
    virtual TransferWindowFactory* TransferWindows() = 0;
    // Where the transfers the workers run on their own (served files,
    // pushed files arriving) are reported; null for nowhere.
    virtual TransferObserver* TransferEvents() { return nullptr; }
    // Runs on a serving thread as holder begins to push fileName: when a
    // download waits for that push, it takes the push over. start is then
    // that download's event (its id, holder and name) and the result the
    // observers to report the push to, as the download's own progress;
    // null when no download waits for it.
    virtual TransferObserver* ClaimPush(std::string_view holder, std::string_view fileName,
                                        TransferEvent* start) {
        (void)holder;
        (void)fileName;
        (void)start;
        return nullptr;
    }
    virtual TransferTimeouts Timeouts() = 0;
    // What every download together, and every upload together, may take
    // per second; none when null.
    virtual BandwidthLimit* DownloadLimit() { return nullptr; }
    virtual BandwidthLimit* UploadLimit() { return nullptr; }
    // The share of the descriptor limit every transfer counts against;
    // none when null.
    virtual TransferDescriptors* Descriptors() { return nullptr; }

    // A file begins to go out to a peer (a served GET or a push), and has
    // ended; the client counts them against its upload slots.
    virtual void UploadStarted() = 0;
    virtual void UploadEnded() = 0;

    // Runs on a download thread: the download begins, and may be cancelled
    // by the client until DownloadEnded.
    virtual void DownloadStarted(Download* download) = 0;
    // Runs on a download thread as its download ends with result (null: the
    // acknowledgement could not be read): its place is free.
    virtual void DownloadEnded(Download* download, Download::Result result) = 0;

    // Runs on the listener thread once it listens: lets the client close the
    // listener when it shuts down. False when it is shutting down already;
    // the listener thread then ends at once.
    [[nodiscard]] virtual bool AttachListener(Listener* listener) = 0;
    // Runs on the listener thread as it ends.
    virtual void DetachListener(Listener* listener) = 0;
};
