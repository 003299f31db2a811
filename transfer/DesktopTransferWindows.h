#pragma once

#include "transfer/TransferWindowFactory.h"

// The program's transfer windows: each opens at 100,100 to 400,200.
class DesktopTransferWindows : public TransferWindowFactory {
public:
    // Any thread.
    DownloadWindow* OpenTransferWindow(const char* title) override;
};
