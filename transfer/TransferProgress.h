#pragma once

#include <functional>
#include <memory>
#include <string>

#include "kits/app/Messenger.h"
#include "kits/support/SupportDefs.h"
#include "transfer/TransferEvent.h"
#include "transfer/TransferFigures.h"
#include "transfer/TransferRowObserver.h"

class TransferWindowFactory;

// A worker's report of its transfer's progress: the size, the bytes done,
// the rate and the texts below the bar, at most a few times a second
// whatever the speed. It either reports them as TransferEvents to an
// observer (the service's, keyed by the transfer's id), or to a transfer
// window's row of its own that the window side opened (TransferRowObserver),
// or to both. The user may close that window while the transfer runs; the
// row then does nothing.
// Runs on the worker thread that moves the transfer's bytes (or, before a
// worker has it, on the thread that made it).
class TransferProgress {
public:
    // How often the row shows new figures at most.
    static constexpr bigtime_t kRefreshInterval = 250'000;

    // Asks windows for a window titled title with one row; without a
    // factory, or when it opens none, the row's calls do nothing.
    TransferProgress(TransferWindowFactory* windows, const char* title, const char* label,
                     float total);
    // Reports to observer (which must outlive this), each event a copy of
    // start (its id, direction, user, names and state) brought up to date.
    // A cancel hook is not kept: the observer's window cancels through the
    // service, by id.
    TransferProgress(TransferObserver* observer, TransferEvent start);
    // Ends the row when End was not called.
    ~TransferProgress();
    TransferProgress(const TransferProgress&) = delete;
    TransferProgress& operator=(const TransferProgress&) = delete;

    // Reports to observer as well (null: to nobody), from now on, each event
    // a copy of start brought up to date; start is reported at once. Call
    // it before the first change.
    void ReportTo(TransferObserver* observer, TransferEvent start);
    // What the own row's Cancel button does, until ClearCancel. It runs on
    // the window's thread with the window locked.
    void SetCancel(std::function<void()> cancel);
    void ClearCancel();
    // The transfer's size is now known to be total, of which done bytes are
    // there already (a resumed download).
    void SetTotal(uint64 total, uint64 done = 0);
    // Advances the row by bytes; shown once kRefreshInterval has passed
    // since the row last changed, or when the last byte is done.
    void Add(float bytes);
    // Shows what Add has counted and not yet shown.
    void Flush();
    // A line of its own below the bar instead of the figures ("Queued").
    void Say(const std::string& text);
    // Where the transfer's file is kept now (its .part, then its final
    // name): reported with the next event.
    void SetLocalPath(const std::string& path) { event.localPath = path; }
    // The transfer has ended: the row shows text below its bar, stops
    // answering Cancel and counts as finished; the window closes itself
    // once all its rows have ended. Reported, "Complete" is the state
    // Complete (as is no text once every byte is done), "Cancelled"
    // Cancelled, and any other text Failed, with text as the reason.
    void End(const std::string& text = std::string());
    // Served and pushed files, downloads: both end the row as End does.
    void RemoveRow() { End(); }
    void CloseWindow() { End(); }

    // The own row's window; invalid when there is none.
    BMessenger Messenger() const { return window; }
    uint64 Done() const { return done; }

private:
    void Show(bigtime_t now);
    // Sends the event as it stands now to the observer.
    void Report();
    // Shows the event as it stands now in the own row.
    void ShowRow();

    TransferObserver* observer = nullptr;
    TransferEvent event;
    // The own row until its transfer has ended.
    std::unique_ptr<TransferRowObserver> own;
    BMessenger window;
    uint64 total = 0;
    uint64 done = 0;
    uint64 shown = 0;
    bigtime_t shownAt = 0;
    bool ended = false;
    TransferFigures figures;
};
