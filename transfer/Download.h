#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

#include "kits/app/Messenger.h"
#include "kits/net/NetEndpoint.h"
#include "kits/support/SupportDefs.h"
#include "transfer/PeerProtocol.h"

class TransferHost;
class TransferWindowFactory;

// Downloads that may run at once.
inline constexpr int32 kMaxDownloads = 2;

// One download with a GET exchange: connect to the holder, ask for the file,
// read the size reply and write the data into a new file of the download
// directory, with its progress in a "Quaver Download" window.
class Download {
public:
    // Writes one log line of the given kind (LOG_STATUS, LOG_ERROR). Any thread.
    using LogLine = std::function<void(const std::string& text, unsigned short kind)>;

    // The progress window comes from windows (none when null).
    Download(DownloadInfo info, std::string user, std::string downloadPath, LogLine log,
             TransferWindowFactory* windows);

    // Runs on the download thread; returns when the transfer has ended.
    void Run();
    // Any thread: ends the transfer by closing its connection; what has
    // arrived stays.
    void Cancel();

    // The path the data went to; empty when no file was created. Read it
    // once Run has returned.
    const std::string& TargetPath() const { return targetPath; }
    // The progress window, once there is one. Any thread.
    BMessenger ProgressWindow() const;

private:
    // True when the size reply was read; first holds the first data byte,
    // or -1 when the connection ended right after the digits.
    bool ReadSize(uint64& size, int& first);
    void Fetch(uint64 size, int first);

    DownloadInfo info;
    std::string user;
    std::string downloadPath;
    LogLine log;
    TransferWindowFactory* windows;
    std::atomic<bool> cancelled{false};
    BNetEndpoint endpoint;
    std::string targetPath;
    mutable std::mutex windowLock;
    BMessenger window;
};

// Thread body of "Downloading Thread". start is a heap DownloadStart, taken
// over. Returns 0.
int32 DownloadLoop(void* start);

// What a download thread starts from: the client that runs it, which waits
// for the thread before it goes, and its own copy of the acknowledgement.
struct DownloadStart {
    TransferHost* host;
    std::string acknowledgement;
};
