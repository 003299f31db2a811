#pragma once

#include <mutex>
#include <string>
#include <string_view>

#include "transfer/BandwidthLimit.h"
#include "transfer/TransferDescriptors.h"
#include "transfer/TransferHost.h"

class Preferences;
class Session;
class Share;
class Uploads;

// What the transfer workers (downloads, uploads, the listener, pushes) run
// with, answered by the service that owns each answer: the share's files,
// the uploads' permits, slots, observers and listener, the session's
// notices to the server, the settings. It holds what belongs to every
// transfer alike: the time-outs, the two bandwidth limits and the share of
// descriptors. A download's start and end, and the push a download waits
// for, go to the downloads once SetDownloads names them.
class TransferServices : public TransferHost {
public:
    // The downloads' part of the host; the downloads service implements it.
    class DownloadSide {
    public:
        // Runs on a download thread: see TransferHost.
        virtual void DownloadStarted(Download* download) = 0;
        virtual void DownloadEnded(Download* download, Download::Result result) = 0;
        // Any thread (a serving thread's): see TransferHost::ClaimPush.
        virtual TransferObserver* ClaimPush(std::string_view holder, std::string_view fileName,
                                            TransferEvent* start) = 0;

    protected:
        ~DownloadSide() = default;
    };

    // Everything given must outlive the host; uploads may still be under
    // construction (it is only asked once the workers run). windows may be
    // null.
    TransferServices(Session& session, Share& share, Uploads& uploads, Preferences& prefs,
                     LogSink& log, TransferWindowFactory* windows);
    TransferServices(const TransferServices&) = delete;
    TransferServices& operator=(const TransferServices&) = delete;

    // Before any download runs or the listener starts; side must outlive
    // the host. Until then a download's start and end go nowhere and no
    // push is claimed.
    void SetDownloads(DownloadSide* side) { downloads = side; }
    // Any thread; tests shorten the time-outs with this.
    void SetTimeouts(const TransferTimeouts& changed);
    // Any thread: the settings' upload and download limits hold from now on,
    // for the running transfers too.
    void ApplyLimits();

    // TransferHost; any thread.
    void LogMessage(const char* text, unsigned short kind) override;
    SharedFiles& Shared() override;
    TransferPermits& UploadPermits() override;
    TransferPermits& PushPermits() override;
    std::string UserName() override;
    std::string DownloadPath() override;
    int DataPort() override;
    void NotifyServer(unsigned short type) override;
    TransferWindowFactory* TransferWindows() override { return windows; }
    TransferObserver* TransferEvents() override;
    TransferObserver* ClaimPush(std::string_view holder, std::string_view fileName,
                                TransferEvent* start) override;
    TransferTimeouts Timeouts() override;
    BandwidthLimit* DownloadLimit() override { return &downloadLimit; }
    BandwidthLimit* UploadLimit() override { return &uploadLimit; }
    TransferDescriptors* Descriptors() override { return &descriptors; }
    void UploadStarted() override;
    void UploadEnded() override;
    void DownloadStarted(Download* download) override;
    void DownloadEnded(Download* download, Download::Result result) override;
    [[nodiscard]] bool AttachListener(Listener* listener) override;
    void DetachListener(Listener* listener) override;

private:
    Session& session;
    Share& share;
    Uploads& uploads;
    Preferences& prefs;
    LogSink& log;
    TransferWindowFactory* windows;
    DownloadSide* downloads = nullptr;
    // Shared by every transfer of their direction; no limit until the
    // settings say one.
    BandwidthLimit downloadLimit;
    BandwidthLimit uploadLimit;
    // What the transfers of every kind may hold open; tests lower it.
    TransferDescriptors descriptors;
    std::mutex timeoutsLock;
    TransferTimeouts timeouts;
};
