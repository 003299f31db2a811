#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "kits/app/Messenger.h"
#include "kits/net/NetEndpoint.h"
#include "kits/support/SupportDefs.h"
#include "transfer/DigestCheck.h"
#include "transfer/FreshFile.h"
#include "transfer/PeerProtocol.h"
#include "transfer/RetrySchedule.h"
#include "transfer/TransferProgress.h"

class BandwidthLimit;
class TransferHost;
class TransferProgress;
class TransferWindowFactory;

// Downloads that may run at once.
inline constexpr int32 kMaxDownloads = 2;

// One download with a GET exchange: connect to the holder, ask for the file
// (from the length of a .part left by an earlier try, when it fits), read
// the size reply and write the data into "<name>.part" in the download
// directory, renamed to its name once every byte has arrived, with its
// progress in a "Quaver Download" window.
class Download {
public:
    // Writes one log line of the given kind (LOG_STATUS, LOG_ERROR). Any thread.
    using LogLine = std::function<void(const std::string& text, unsigned short kind)>;

    enum class Result {
        Complete,    // every byte arrived; the file has its final name
        Failed,      // ended early, cancelled, or never began; a .part may stay
        SizeChanged, // the holder's size is not the result's: the .part was
                     // left alone and nothing was stored; ask again, afresh
    };

    struct Options {
        // The file's size as the search result gave it. A .part of this
        // file is resumed only when the holder then reports the same size.
        std::optional<uint64> resultSize;
        // False: never resume, always start a new .part.
        bool mayResume = true;
        // How long the holder may take to accept the connection.
        bigtime_t connectTimeout = 30'000'000;
        // How long the holder may stay silent once connected.
        bigtime_t stallTimeout = 120'000'000;
        // Sends the server an empty frame of this type (218, 219).
        std::function<void(unsigned short type)> notify;
        // The request of the client's that this download serves.
        uint64 requestId = 0;
        // The row this download shows in; opened by the download when null.
        std::unique_ptr<TransferProgress> progress;
        // The .part an earlier run or an earlier source of this download
        // wrote: resumed from its real length instead of a fresh name.
        std::optional<std::string> keptPart;
        // The digest the holder announced; a completed file is checked
        // against it with digestOf unless it is empty or zeros.
        std::string announcedDigest;
        FileDigester digestOf;
        // Shared by every download: the bytes per second they may take
        // together. None when null.
        BandwidthLimit* limit = nullptr;
        // Told the .part's path once it is open, before the holder is asked.
        // Runs on the download thread.
        std::function<void(const std::string& partPath)> partOpened;
    };

    // The progress window comes from windows (none when null).
    Download(DownloadInfo info, std::string user, std::string downloadPath, LogLine log,
             TransferWindowFactory* windows, Options options);
    Download(DownloadInfo info, std::string user, std::string downloadPath, LogLine log,
             TransferWindowFactory* windows);
    ~Download();

    // Runs on the download thread; returns when the transfer has ended.
    Result Run();
    // Any thread: ends the transfer by closing its connection; what has
    // arrived stays in the .part.
    void Cancel();

    // The path the data went to: the final name once complete, the .part
    // otherwise; empty when no file was opened. Read it once Run has returned.
    const std::string& TargetPath() const { return targetPath; }
    uint64 RequestId() const { return options.requestId; }
    // Why the download failed, when it did for a reason other than a
    // cancel. Read it once Run has returned.
    std::optional<FailureCause> Cause() const { return cause; }
    // The completed file against the announced digest.
    DigestVerdict Verdict() const { return verdict; }
    // Bytes in the file when Run returned (the .part's or the final file's).
    uint64 BytesKept() const { return kept; }
    // The progress window, once there is one. Any thread.
    BMessenger ProgressWindow() const;

private:
    // True when the size reply was read; first holds the first data byte,
    // or -1 when the connection ended right after the digits.
    bool ReadSize(uint64& size, int& first);
    Result Fetch(BFile& file, PartFile& part, uint64 size, int first);
    void EnsureProgress(float total);
    // Removes a .part made for this download (in this run or, kept, in an
    // earlier one) that holds nothing.
    void DropEmptyPart(const PartFile& part);
    // Opens the .part to write to: the kept one when there is one and it
    // can be resumed, else the next free name.
    PartFile OpenPart(const std::string& directory, const std::string& localName, BFile& file,
                      status_t& opened);
    Result Fail(FailureCause why);

    DownloadInfo info;
    std::string user;
    std::string downloadPath;
    LogLine log;
    TransferWindowFactory* windows;
    Options options;
    std::atomic<bool> cancelled{false};
    BNetEndpoint endpoint;
    std::string targetPath;
    std::optional<FailureCause> cause;
    DigestVerdict verdict = DigestVerdict::NotChecked;
    uint64 kept = 0;
    mutable std::mutex windowLock;
    BMessenger window;
};

// What a download thread starts from: the client that runs it, which waits
// for the thread before it goes, and its own copy of the acknowledgement.
struct DownloadStart {
    TransferHost* host;
    std::string acknowledgement;
    Download::Options options;
};

// Runs on "Downloading Thread": the download start describes, to its end.
void DownloadLoop(DownloadStart start);
