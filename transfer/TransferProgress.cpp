#include "transfer/TransferProgress.h"

#include "kits/kernel/OS.h"
#include "transfer/TransferWindowFactory.h"

TransferProgress::TransferProgress(TransferWindowFactory* windows, const char* title,
                                   const char* label, float total)
    : total(total > 0 ? static_cast<uint64>(total) : 0) {
    if (windows != nullptr)
        own = windows->OpenTransferRow(title, label, total);
    if (own != nullptr)
        window = own->Window();
}

TransferProgress::TransferProgress(TransferObserver* observer, TransferEvent start)
    : observer(observer), event(std::move(start)), total(event.size), done(event.done),
      shown(event.done) {}

void TransferProgress::ReportTo(TransferObserver* reported, TransferEvent start) {
    observer = reported;
    event = std::move(start);
    if (observer != nullptr)
        Report();
}

void TransferProgress::Report() {
    event.size = total;
    event.done = done;
    observer->TransferChanged(event);
}

void TransferProgress::ShowRow() {
    event.size = total;
    event.done = done;
    own->TransferChanged(event);
}

TransferProgress::~TransferProgress() {
    End();
}

void TransferProgress::SetCancel(std::function<void()> cancel) {
    if (own != nullptr)
        own->SetCancel(std::move(cancel));
}

void TransferProgress::ClearCancel() {
    SetCancel({});
}

void TransferProgress::SetTotal(uint64 newTotal, uint64 already) {
    total = newTotal;
    done = already;
    shown = already;
    figures = TransferFigures();
    const bigtime_t now = system_time();
    figures.Sample(now, done);
    event.state = TransferState::Transferring;
    event.reason.clear();
    event.bytesPerSecond = 0;
    if (observer != nullptr)
        Report();
    if (own != nullptr)
        ShowRow();
    shownAt = now;
}

void TransferProgress::Add(float bytes) {
    done += static_cast<uint64>(bytes);
    if (own == nullptr && observer == nullptr)
        return;
    const bigtime_t now = system_time();
    if (now - shownAt >= kRefreshInterval || done >= total)
        Show(now);
}

void TransferProgress::Flush() {
    if ((own != nullptr || observer != nullptr) && done != shown)
        Show(system_time());
}

void TransferProgress::Show(bigtime_t now) {
    figures.Sample(now, done);
    shownAt = now;
    shown = done;
    event.state = TransferState::Transferring;
    event.reason.clear();
    event.bytesPerSecond = figures.Rate();
    if (observer != nullptr)
        Report();
    if (own != nullptr)
        ShowRow();
}

void TransferProgress::Say(const std::string& text) {
    event.reason = text;
    if (observer != nullptr)
        Report();
    if (own != nullptr)
        ShowRow();
}

void TransferProgress::End(const std::string& text) {
    if (ended)
        return;
    ended = true;
    const bool whole = text.empty() && total > 0 && done >= total;
    // A holder whose file is not the size its result said is asked
    // again: the transfer goes on under the same id.
    event.state = text == "Complete" || whole ? TransferState::Complete
                  : text == "Cancelled"       ? TransferState::Cancelled
                  : text == "Size Changed"    ? TransferState::Retrying
                                              : TransferState::Failed;
    event.reason = text;
    event.bytesPerSecond = 0;
    if (observer != nullptr)
        Report();
    if (own == nullptr)
        return;
    own->SetCancel({});
    ShowRow();
    own.reset();
}
