/*
 * Turns download events into rows in transfer windows. Each event is matched by its id in a map
 * under the observer's mutex, and the entry is copied out so that the mutex is free before any
 * window is locked. An unknown id may open a window; a known one has its row updated, by posted
 * message while it waits and under the window's lock once it runs. The final event removes the
 * entry, ends the row and asks the factory to close the window when idle.
 */
#include "windows/transfer/DownloadWindowObserver.h"

#include <string>
#include <vector>

#include "kits/interface/StatusBar.h"
#include "transfer/TransferCommands.h"
#include "transfer/TransferFigures.h"
#include "transfer/TransferWindowFactory.h"
#include "windows/transfer/DownloadView.h"
#include "windows/transfer/DownloadWindow.h"

DownloadWindowObserver::DownloadWindowObserver(TransferWindowFactory& windows,
                                               TransferCommands& commands)
    : windows(windows), commands(commands) {}

void DownloadWindowObserver::TransferChanged(const TransferEvent& event) {
    if (event.direction != TransferDirection::Down)
        return;
    Shown row;
    {
        std::lock_guard<std::mutex> hold(lock);
        const auto found = shown.find(event.id);
        if (found == shown.end()) {
            // A new request opens its window as it is queued; one that was
            // kept from an earlier run, or whose first word came later,
            // once its turn has come.
            const bool requested = event.state == TransferState::Queued && event.queuePlace < 0;
            const bool turn = event.state == TransferState::Asking ||
                              event.state == TransferState::Connecting ||
                              event.state == TransferState::WaitingForPush ||
                              event.state == TransferState::Transferring;
            // An event still flagged as from an earlier run opens nothing, whatever its state. An
            // end for an unknown id is ignored too, as there is no row to end.
            if (event.fromEarlierRun || !(requested || turn))
                return;
        } else {
            const bool ends = IsFinished(event.state);
            // Once set, running stays set for the entry's life, even if the download goes back to
            // waiting, and it decides how End reaches the row.
            if (!ends && event.state != TransferState::Queued &&
                event.state != TransferState::Asking &&
                event.state != TransferState::WaitingForPush)
                found->second.running = true;
            // Copied after running is updated and before the entry is erased, since erasing makes
            // the iterator invalid.
            row = found->second;
            if (ends)
                shown.erase(found);
        }
    }
    if (row.row == nullptr) {
        // Called without the mutex, because Open locks the window and takes the mutex itself
        // afterwards. A new row already reads "Queued", so a queued event needs nothing more.
        row = Open(event);
        // A window opened later than the request shows where it is now.
        if (row.row == nullptr || event.state == TransferState::Queued)
            return;
    }
    if (IsFinished(event.state)) {
        End(row, event);
        return;
    }
    switch (event.state) {
    case TransferState::Queued:
        // A queuePlace of 2 gives "Queued, 2 Ahead".
        DownloadWindow::PostRowFigures(row.messenger, row.row,
                                       "Queued, " + std::to_string(event.queuePlace) + " Ahead",
                                       false);
        break;
    case TransferState::Asking:
        DownloadWindow::PostRowFigures(row.messenger, row.row, "Asking " + event.user, false);
        break;
    case TransferState::WaitingForPush:
        // The push comes to this row: one window for the whole download.
        DownloadWindow::PostRowFigures(row.messenger, row.row,
                                       "Waiting For " + event.user + " To Push It", false);
        break;
    default:
        ShowRunning(row, event);
        break;
    }
}

DownloadWindowObserver::Shown DownloadWindowObserver::Open(const TransferEvent& event) {
    DownloadWindow* window = windows.OpenTransferWindow("Quaver Download");
    // Nothing is recorded here, so a later event for the same id that qualifies tries to open a
    // window again.
    if (window == nullptr)
        return Shown();
    Shown opened;
    opened.messenger = BMessenger(window);
    opened.window = window;
    opened.running =
        event.state == TransferState::Connecting || event.state == TransferState::Transferring;
    // The window is already on screen and may have been closed by now. Once locked it cannot go
    // away until Unlock, so the row gets its hook and text before a click on Cancel can be
    // handled.
    if (!opened.messenger.LockTarget())
        return Shown();
    const std::string label = "\"" + event.remoteName;
    opened.row = window->AddTransfer(label.c_str(), static_cast<float>(event.size));
    // The id is copied into the hook, as the event need not outlive this call.
    opened.row->SetCancelHook([this, id = event.id] { commands.Cancel(std::vector<uint64>{id}); });
    opened.row->SetFigures("Queued");
    window->Unlock();
    // Taken only after the window is unlocked: Cancel runs with the window locked, so holding both
    // locks in the other order here could deadlock.
    std::lock_guard<std::mutex> hold(lock);
    shown[event.id] = opened;
    return opened;
}

void DownloadWindowObserver::ShowRunning(const Shown& row, const TransferEvent& event) {
    if (!row.messenger.LockTarget())
        return;
    // A locked window does not prove that the row still exists, so HasRow comes first. A finished
    // row is left alone so that a late event cannot overwrite its closing text.
    if (row.window->HasRow(row.row) && !row.row->IsFinished()) {
        // A note while bytes move ("Continues From bob") leaves the figures.
        if (event.state == TransferState::Transferring) {
            BStatusBar* bar = row.row->StatusBar();
            // Set again with each event, since the size may differ from the one the row was opened
            // with.
            bar->SetMaxValue(static_cast<float>(event.size));
            bar->SetTo(static_cast<float>(event.done), nullptr,
                       FormatTransferPercent(event.done, event.size).c_str());
            row.row->SetFigures(
                FormatTransferFigures(event.done, event.size, event.bytesPerSecond));
        } else if (!event.reason.empty()) {
            row.row->SetFigures(event.reason);
        }
    }
    row.window->Unlock();
}

void DownloadWindowObserver::End(const Shown& row, const TransferEvent& event) {
    // A row that never ran had its lines posted, so its end is posted too and arrives after them.
    // The close request follows, by which time the row counts as finished.
    if (!row.running) {
        DownloadWindow::PostRowFigures(row.messenger, row.row, event.reason, true);
        windows.CloseWhenIdle(row.messenger);
        return;
    }
    if (row.messenger.LockTarget()) {
        if (row.window->HasRow(row.row) && !row.row->IsFinished()) {
            row.row->StatusBar()->SetTo(static_cast<float>(event.done), nullptr,
                                        FormatTransferPercent(event.done, event.size).c_str());
            // A reason replaces the figures; without one the final amounts are shown with a rate
            // of 0.
            row.row->SetFigures(event.reason.empty()
                                    ? FormatTransferFigures(event.done, event.size, 0)
                                    : event.reason);
            row.row->End();
        }
        row.window->Unlock();
    }
    // Asked for even when the lock failed or the row was gone, since the window decides for itself
    // whether it is idle.
    windows.CloseWhenIdle(row.messenger);
}
