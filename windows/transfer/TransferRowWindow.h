#pragma once

#include <memory>

#include "kits/app/Messenger.h"
#include "transfer/TransferRowObserver.h"

class DownloadView;
class DownloadWindow;
class TransferWindowFactory;

// A transfer window of its own with one row, which shows what its worker
// reports: Transferring events as the bar and the figures (done of size,
// percent, rate, time left), a reason as the line below the bar, and at a
// finished state (or Retrying) the row's end, after which the window
// closes itself once none of its rows runs. Every call runs on the worker's
// thread and takes the window's lock for a moment; none does anything once
// the user has closed the window.
class TransferRowWindow : public TransferRowObserver {
public:
    // A window titled title from windows (which must outlive the row) with
    // a row labelled label for total bytes; null when windows opens none.
    static std::unique_ptr<TransferRowObserver>
    Open(TransferWindowFactory& windows, const char* title, const char* label, float total);

    TransferRowWindow(TransferWindowFactory& windows, DownloadWindow* window, DownloadView* row);
    TransferRowWindow(const TransferRowWindow&) = delete;
    TransferRowWindow& operator=(const TransferRowWindow&) = delete;

    void TransferChanged(const TransferEvent& event) override;
    void SetCancel(std::function<void()> cancel) override;
    BMessenger Window() const override { return messenger; }

private:
    TransferWindowFactory& windows;
    // Touched only while messenger holds the window's lock.
    DownloadWindow* window;
    DownloadView* row;
    const BMessenger messenger;
    bool ended = false;
};
