#include "transfer/TransferProgress.h"

#include "kits/app/AppDefs.h"
#include "kits/app/Message.h"
#include "transfer/DownloadView.h"
#include "transfer/DownloadWindow.h"
#include "transfer/TransferWindowFactory.h"

TransferProgress::TransferProgress(TransferWindowFactory* windows, const char* title,
                                   const char* label, float total) {
    window = windows != nullptr ? windows->OpenTransferWindow(title) : nullptr;
    if (window == nullptr)
        return;
    messenger = BMessenger(window);
    if (messenger.LockTarget()) {
        row = window->AddTransfer(label, total);
        window->Unlock();
    }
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

void TransferProgress::Add(float bytes) {
    if (row != nullptr && messenger.LockTarget()) {
        row->AddBytesReceived(bytes);
        window->Unlock();
    }
}

void TransferProgress::RemoveRow() {
    if (row != nullptr && messenger.LockTarget()) {
        row->SetCancelHook({});
        row->SetFinished(true);
        window->Refresh();
        row = nullptr;
        window->Unlock();
    }
}

void TransferProgress::CloseWindow() {
    if (row != nullptr && messenger.LockTarget()) {
        row->SetCancelHook({});
        window->Unlock();
    }
    row = nullptr;
    if (window != nullptr)
        messenger.SendMessage(B_QUIT_REQUESTED);
}
