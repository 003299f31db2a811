#include "transfer/TransferProgress.h"

#include "kits/interface/StatusBar.h"
#include "kits/kernel/OS.h"
#include "transfer/TransferWindowFactory.h"
#include "windows/transfer/DownloadView.h"
#include "windows/transfer/DownloadWindow.h"

TransferProgress::TransferProgress(TransferWindowFactory* windows, const char* title,
                                   const char* label, float total)
    : windows(windows), total(total > 0 ? static_cast<uint64>(total) : 0) {
    window = windows != nullptr ? windows->OpenTransferWindow(title) : nullptr;
    if (window == nullptr)
        return;
    messenger = BMessenger(window);
    if (messenger.LockTarget()) {
        row = window->AddTransfer(label, total);
        window->Unlock();
    }
}

TransferProgress::TransferProgress(TransferObserver* observer, TransferEvent start)
    : observer(observer), event(std::move(start)), total(event.size) {}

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

TransferProgress::~TransferProgress() {
    End();
}

void TransferProgress::SetCancel(std::function<void()> cancel) {
    if (observer == nullptr && row != nullptr && messenger.LockTarget()) {
        row->SetCancelHook(std::move(cancel));
        window->Unlock();
    }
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
    if (observer != nullptr) {
        event.state = TransferState::Transferring;
        event.reason.clear();
        event.bytesPerSecond = 0;
        Report();
    }
    if (row != nullptr && messenger.LockTarget()) {
        row->StatusBar()->SetMaxValue(static_cast<float>(total));
        row->StatusBar()->SetTo(static_cast<float>(done), nullptr,
                                FormatTransferPercent(done, total).c_str());
        row->SetFigures(FormatTransferFigures(done, total, 0));
        window->Unlock();
    }
    shownAt = now;
}

void TransferProgress::Add(float bytes) {
    done += static_cast<uint64>(bytes);
    if (row == nullptr && observer == nullptr)
        return;
    const bigtime_t now = system_time();
    if (now - shownAt >= kRefreshInterval || done >= total)
        Show(now);
}

void TransferProgress::Flush() {
    if ((row != nullptr || observer != nullptr) && done != shown)
        Show(system_time());
}

void TransferProgress::Show(bigtime_t now) {
    figures.Sample(now, done);
    shownAt = now;
    shown = done;
    if (observer != nullptr) {
        event.state = TransferState::Transferring;
        event.reason.clear();
        event.bytesPerSecond = figures.Rate();
        Report();
    }
    if (row != nullptr && messenger.LockTarget()) {
        row->StatusBar()->SetTo(static_cast<float>(done), nullptr,
                                FormatTransferPercent(done, total).c_str());
        row->SetFigures(FormatTransferFigures(done, total, figures.Rate()));
        window->Unlock();
    }
}

void TransferProgress::Say(const std::string& text) {
    if (observer != nullptr) {
        event.reason = text;
        Report();
    }
    if (row != nullptr && messenger.LockTarget()) {
        row->SetFigures(text);
        window->Unlock();
    }
}

void TransferProgress::End(const std::string& text) {
    if (ended)
        return;
    ended = true;
    if (observer != nullptr) {
        const bool whole = text.empty() && total > 0 && done >= total;
        // A holder whose file is not the size its result said is asked
        // again: the transfer goes on under the same id.
        event.state = text == "Complete" || whole ? TransferState::Complete
                      : text == "Cancelled"       ? TransferState::Cancelled
                      : text == "Size Changed"    ? TransferState::Retrying
                                                  : TransferState::Failed;
        event.reason = text;
        event.bytesPerSecond = 0;
        Report();
    }
    if (row == nullptr)
        return;
    if (messenger.LockTarget()) {
        row->SetCancelHook({});
        row->StatusBar()->SetTo(static_cast<float>(done), nullptr,
                                FormatTransferPercent(done, total).c_str());
        row->SetFigures(text.empty() ? FormatTransferFigures(done, total, 0) : text);
        row->SetFinished(true);
        window->Unlock();
    }
    row = nullptr;
    windows->CloseWhenIdle(messenger);
}
