#pragma once

#include <map>
#include <mutex>

#include "kits/app/Messenger.h"
#include "transfer/TransferEvent.h"

class DownloadView;
class DownloadWindow;
class TransferCommands;
class TransferWindowFactory;

// Shows each download the downloads service reports in a "Quaver Download"
// window of its own, one row per request: opened when the request is
// queued ("Queued", "Queued, 2 Ahead", "Asking bob"), taken over by the
// download's bar and figures, and ended with the text of its end; the
// window closes itself once its rows have ended. The row's Cancel asks
// commands to cancel the transfer by its id. A download kept from an
// earlier run gets its window only when its turn comes (it is asked for or
// runs); until then it is only in the Transfers list.
class DownloadWindowObserver : public TransferObserver {
public:
    // windows and commands must outlive the observer.
    DownloadWindowObserver(TransferWindowFactory& windows, TransferCommands& commands);
    DownloadWindowObserver(const DownloadWindowObserver&) = delete;
    DownloadWindowObserver& operator=(const DownloadWindowObserver&) = delete;

    // Any thread. Never waits for a window lock while holding its own.
    void TransferChanged(const TransferEvent& event) override;

private:
    // One request's row; the window's pointer is touched only while its
    // messenger holds the lock.
    struct Shown {
        BMessenger messenger;
        DownloadWindow* window = nullptr;
        DownloadView* row = nullptr;
        // The download's own bar and figures show in the row now.
        bool running = false;
    };

    // Opens the window and row of a request; what it opened (no row when
    // no window opened).
    Shown Open(const TransferEvent& event);
    // Applies a running download's event to its row.
    void ShowRunning(const Shown& shown, const TransferEvent& event);
    // Ends the row with the event's text.
    void End(const Shown& shown, const TransferEvent& event);

    TransferWindowFactory& windows;
    TransferCommands& commands;
    std::mutex lock;
    std::map<uint64, Shown> shown;
};
