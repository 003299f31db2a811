#include "transfer/DownloadTryObserver.h"

void DownloadTryObserver::TransferChanged(const TransferEvent& event) {
    if (IsFinished(event.state) && event.state != TransferState::Complete)
        return;
    to.TransferChanged(event);
}
