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

TransferProgress::TransferProgress(TransferWindowFactory* windows, const BMessenger& target,
                                   DownloadView* adopted)
    : windows(windows), messenger(target) {
    if (!messenger.LockTarget())
        return;
    BLooper* looper = nullptr;
    messenger.Target(&looper);
    window = static_cast<DownloadWindow*>(looper);
    if (window->HasRow(adopted) && !adopted->IsFinished()) {
        row = adopted;
        total = static_cast<uint64>(row->Total());
    }
    window->Unlock();
}

TransferProgress::~TransferProgress() {
    End();
}

void TransferProgress::SetCancel(std::function<void()> cancel) {
    if (row != nullptr && messenger.LockTarget()) {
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
    if (row == nullptr)
        return;
    const bigtime_t now = system_time();
    if (now - shownAt >= kRefreshInterval || done >= total)
        Show(now);
}

void TransferProgress::Flush() {
    if (row != nullptr && done != shown)
        Show(system_time());
}

void TransferProgress::Show(bigtime_t now) {
    figures.Sample(now, done);
    shownAt = now;
    shown = done;
    if (messenger.LockTarget()) {
        row->StatusBar()->SetTo(static_cast<float>(done), nullptr,
                                FormatTransferPercent(done, total).c_str());
        row->SetFigures(FormatTransferFigures(done, total, figures.Rate()));
        window->Unlock();
    }
}

void TransferProgress::Say(const std::string& text) {
    if (row != nullptr && messenger.LockTarget()) {
        row->SetFigures(text);
        window->Unlock();
    }
}

void TransferProgress::End(const std::string& text) {
    if (ended)
        return;
    ended = true;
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
