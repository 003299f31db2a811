/*
 * Passes a worker's events on to one row of a window that the user may close at any moment. Access
 * to the row goes first through the messenger's lock, which fails when the window is gone, and
 * then through HasRow, because the row can go while the window lives. The first ending event sets
 * ended, after which further events and cancel hooks are ignored.
 */
#include "windows/transfer/TransferRowWindow.h"

#include <utility>

#include "kits/interface/StatusBar.h"
#include "transfer/TransferFigures.h"
#include "transfer/TransferWindowFactory.h"
#include "windows/transfer/DownloadView.h"
#include "windows/transfer/DownloadWindow.h"

std::unique_ptr<TransferRowObserver> TransferRowWindow::Open(TransferWindowFactory& windows,
                                                             const char* title, const char* label,
                                                             float total) {
    DownloadWindow* window = windows.OpenTransferWindow(title);
    if (window == nullptr)
        return nullptr;
    const BMessenger messenger(window);
    DownloadView* row = nullptr;
    // If the window is already gone, row stays null. The caller still gets an observer, whose
    // calls then return at once.
    if (messenger.LockTarget()) {
        row = window->AddTransfer(label, total);
        window->Unlock();
    }
    return std::make_unique<TransferRowWindow>(windows, window, row);
}

TransferRowWindow::TransferRowWindow(TransferWindowFactory& windows, DownloadWindow* window,
                                     DownloadView* row)
    : windows(windows), window(window), row(row), messenger(window) {}

void TransferRowWindow::SetCancel(std::function<void()> cancel) {
    // The lock is tried last, so none of these early returns leaves the window locked.
    if (ended || row == nullptr || !messenger.LockTarget())
        return;
    if (window->HasRow(row))
        row->SetCancelHook(std::move(cancel));
    window->Unlock();
}

void TransferRowWindow::TransferChanged(const TransferEvent& event) {
    if (ended || row == nullptr)
        return;
    // Retrying ends this row too, although it isn't a finished state.
    const bool ends = IsFinished(event.state) || event.state == TransferState::Retrying;
    if (messenger.LockTarget()) {
        if (window->HasRow(row)) {
            BStatusBar* bar = row->StatusBar();
            if (ends) {
                bar->SetTo(static_cast<float>(event.done), nullptr,
                           FormatTransferPercent(event.done, event.size).c_str());
                row->SetFigures(event.reason.empty()
                                    ? FormatTransferFigures(event.done, event.size, 0)
                                    : event.reason);
                row->End();
            } else if (!event.reason.empty()) {
                row->SetFigures(event.reason);
            } else {
                // The maximum goes in before the value, since the bar limits a value to its
                // maximum and the size may differ from the total the row was opened with.
                bar->SetMaxValue(static_cast<float>(event.size));
                bar->SetTo(static_cast<float>(event.done), nullptr,
                           FormatTransferPercent(event.done, event.size).c_str());
                row->SetFigures(
                    FormatTransferFigures(event.done, event.size, event.bytesPerSecond));
            }
        }
        window->Unlock();
    }
    // Runs whether or not the window could be locked, and after the lock is released, so the
    // ending is recorded even when the user has closed the window.
    if (ends) {
        ended = true;
        windows.CloseWhenIdle(messenger);
    }
}
