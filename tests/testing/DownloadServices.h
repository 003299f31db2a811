#pragma once

// The downloads service over a session the test made, with what it stands
// on (the uploads, the share, the transfer workers' host) composed as the
// client composes them. No owner looper.

#include "services/downloads/Downloads.h"
#include "testing/UploadServices.h"

namespace testing_support {

class DownloadServices : public UploadServices {
public:
    // session, prefs, log and windows (null for none) must outlive the
    // services. Before the session's first Connect.
    DownloadServices(Session& session, Preferences& prefs, LogSink& log,
                     TransferWindowFactory* windows = nullptr)
        : UploadServices(session, prefs, log, windows),
          downloads(session, uploads, transfers, log, nullptr) {
        transfers.SetDownloads(&downloads);
    }
    ~DownloadServices() { Stop(); }
    DownloadServices(const DownloadServices&) = delete;
    DownloadServices& operator=(const DownloadServices&) = delete;

    // As the client's Shutdown: the connection, the listener and the
    // pushes, then every download, waiting for their threads. Later calls
    // do nothing.
    void Stop() {
        UploadServices::Stop();
        downloads.Stop();
    }

    Downloads downloads;
};

} // namespace testing_support
