#pragma once

#include <memory>

#include "kits/app/Messenger.h"
#include "kits/support/SupportDefs.h"
#include "transfer/TransferRowObserver.h"

class DownloadWindow;

// Sent to a transfer window when its rows may all have ended: it closes
// when none of them is still running.
enum : uint32 { MSG_CLOSE_IF_IDLE = 'QVci' };

// Opens the windows that show transfers' progress.
class TransferWindowFactory {
public:
    virtual ~TransferWindowFactory() = default;

    // Any thread: a new transfer window with this title, shown; null for
    // none (the transfer then runs without a window).
    virtual DownloadWindow* OpenTransferWindow(const char* title) = 0;
    // Any thread: a new transfer window with this title and one row, with
    // label, for a transfer of total bytes; null for none.
    virtual std::unique_ptr<TransferRowObserver>
    OpenTransferRow(const char* title, const char* label, float total) = 0;

    // Any thread: a row of window has ended. The window closes once no row
    // of it runs; here at once, in the program's windows a few seconds later.
    virtual void CloseWhenIdle(const BMessenger& window) {
        (void)window.SendMessage(MSG_CLOSE_IF_IDLE);
    }
};
