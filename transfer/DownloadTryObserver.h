#pragma once

#include "transfer/TransferEvent.h"

// Passes the events of one try of a download on to an observer, except how
// the try ended when it did not complete: a try that failed or was ended is
// no end of the download, which may be retried, go on from another source,
// be paused or fail for good. The downloads service reports what it became
// once the try has ended. Any thread, as the observer it passes to.
class DownloadTryObserver : public TransferObserver {
public:
    // to must outlive this.
    explicit DownloadTryObserver(TransferObserver& to) : to(to) {}

    void TransferChanged(const TransferEvent& event) override;

private:
    TransferObserver& to;
};
