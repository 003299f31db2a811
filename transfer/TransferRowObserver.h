#pragma once

#include <functional>

#include "kits/app/Messenger.h"
#include "transfer/TransferEvent.h"

// A transfer window's row that a worker reports to, one transfer of its
// own: the window side shows each event the worker tells it (the bar, the
// figures or a line of text) and ends the row at the transfer's end (a
// finished state, or Retrying). Every call runs on the worker's thread and
// does nothing once the user has closed the window.
class TransferRowObserver : public TransferObserver {
public:
    // What the row's Cancel button does (runs on the window's thread with
    // the window locked); an empty function: nothing. Returns once a
    // Cancel under way has run.
    virtual void SetCancel(std::function<void()> cancel) = 0;
    // The row's window; invalid once it has gone.
    virtual BMessenger Window() const = 0;
};
