#include "transfer/TransferProgress.h"

#include "kits/app/AppDefs.h"
#include "kits/app/Message.h"
#include "transfer/DownloadView.h"
#include "transfer/DownloadWindow.h"

TransferProgress::TransferProgress(const char* title, const char* label, float total) {
    window = new DownloadWindow(BRect(100, 100, 400, 200), title, B_DOCUMENT_WINDOW_LOOK,
                                B_NORMAL_WINDOW_FEEL, B_NOT_RESIZABLE, B_CURRENT_WORKSPACE);
    messenger = BMessenger(window);
    window->Show();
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
    messenger.SendMessage(B_QUIT_REQUESTED);
}
