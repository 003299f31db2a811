#pragma once

// A host of their own for tests of the transfer workers alone: a share, the
// permits, the settings and limits the test sets, and a log it keeps.
// Nothing reaches a server or a service. Any thread, but the test sets its
// fields before the workers run.

#include <string>
#include <utility>

#include "testing/LogRecorder.h"
#include "transfer/BandwidthLimit.h"
#include "transfer/SharedFiles.h"
#include "transfer/TransferHost.h"
#include "transfer/TransferPermits.h"

namespace testing_support {

class TestTransferHost : public TransferHost {
public:
    explicit TestTransferHost(std::string downloadPath = std::string())
        : downloadPath(std::move(downloadPath)) {}

    void LogMessage(const char* text, unsigned short kind) override { log.LogMessage(text, kind); }
    SharedFiles& Shared() override { return shared; }
    TransferPermits& UploadPermits() override { return uploadPermits; }
    TransferPermits& PushPermits() override { return pushPermits; }
    std::string UserName() override { return userName; }
    std::string DownloadPath() override { return downloadPath; }
    int DataPort() override { return 0; }
    void NotifyServer(unsigned short /*type*/) override {}
    TransferWindowFactory* TransferWindows() override { return nullptr; }
    TransferTimeouts Timeouts() override { return timeouts; }
    BandwidthLimit* DownloadLimit() override { return &downloadLimit; }
    BandwidthLimit* UploadLimit() override { return &uploadLimit; }
    void UploadStarted() override {}
    void UploadEnded() override {}
    void DownloadStarted(Download*) override {}
    void DownloadEnded(Download*, Download::Result) override {}
    // No listener is closed by this host: one that asks ends at once.
    bool AttachListener(Listener*) override { return false; }
    void DetachListener(Listener*) override {}

    std::string userName = "alice";
    std::string downloadPath;
    TransferTimeouts timeouts;
    LogRecorder log;
    SharedFiles shared;
    TransferPermits uploadPermits;
    TransferPermits pushPermits;
    // No limit until the test sets a rate.
    BandwidthLimit downloadLimit;
    BandwidthLimit uploadLimit;
};

} // namespace testing_support
