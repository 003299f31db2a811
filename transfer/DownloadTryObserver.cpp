#include "transfer/DownloadTryObserver.h"

#include <optional>

#include "kits/kernel/OS.h"
#include "transfer/DownloadPlan.h"

void DownloadTryObserver::TransferChanged(const TransferEvent& event) {
    if (IsFinished(event.state) && event.state != TransferState::Complete)
        return;
    if (!event.reason.empty() || event.state == TransferState::Complete) {
        to.TransferChanged(event);
        return;
    }
    TransferEvent noted = event;
    if (const std::optional<TransferEvent> planned = plan.Event(event.id, system_time()))
        noted.reason = planned->reason;
    to.TransferChanged(noted);
}
