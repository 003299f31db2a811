#pragma once

#include <functional>

#include "kits/app/Messenger.h"

class DownloadView;
class DownloadWindow;
class TransferWindowFactory;

// A worker's hold on its transfer window. The user may close the window
// while the transfer runs; every call then does nothing, because the window
// is reached through a messenger that fails cleanly once it is gone.
// Runs on the worker thread that moves the transfer's bytes.
class TransferProgress {
public:
    // Opens a window titled title through windows, with one row; without a
    // factory, or when it opens none, every call does nothing.
    TransferProgress(TransferWindowFactory* windows, const char* title, const char* label,
                     float total);

    // What the row's Cancel button does, until ClearCancel.
    void SetCancel(std::function<void()> cancel);
    void ClearCancel();
    // Advances the row by bytes.
    void Add(float bytes);
    // Marks the row finished and removes it; the window stays open, empty.
    void RemoveRow();
    // Asks the window to close.
    void CloseWindow();

    BMessenger Messenger() const { return messenger; }

private:
    DownloadWindow* window = nullptr; // touched only while its lock is held
    DownloadView* row = nullptr;
    BMessenger messenger;
};
