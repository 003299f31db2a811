#pragma once

class DownloadWindow;

// Opens the windows that show transfers' progress.
class TransferWindowFactory {
public:
    virtual ~TransferWindowFactory() = default;

    // Any thread: a new transfer window with this title, shown; null for
    // none (the transfer then runs without a window).
    virtual DownloadWindow* OpenTransferWindow(const char* title) = 0;
};
