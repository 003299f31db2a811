#pragma once

#include "transfer/TransferEvent.h"

class DownloadPlan;

// Passes the events of the tries of downloads on to an observer, except how
// a try ended when it did not complete: a try that failed or was ended is
// no end of the download, which may be retried, go on from another source,
// be paused or fail for good. The downloads service reports what it became
// once the try has ended. An event without a note of its own carries the
// plan's note for its download ("Continues From bob"). Any thread, as the
// observer it passes to.
class DownloadTryObserver : public TransferObserver {
public:
    // to and plan must outlive this.
    DownloadTryObserver(TransferObserver& to, const DownloadPlan& plan) : to(to), plan(plan) {}

    void TransferChanged(const TransferEvent& event) override;

private:
    TransferObserver& to;
    const DownloadPlan& plan;
};
