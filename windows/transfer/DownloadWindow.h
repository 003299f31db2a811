#pragma once

#include <string>

#include "kits/app/Messenger.h"
#include "kits/interface/Window.h"

class BScrollView;
class BView;
class DownloadView;

// A transfer's progress window: a scrolling column of rows, one per
// transfer. Workers reach it through a BMessenger, since the user may close
// it while its transfer runs.
class DownloadWindow : public BWindow {
public:
    DownloadWindow(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags,
                   uint32 workspace);
    ~DownloadWindow() override;

    // The size of a frame (right minus left, bottom minus top) that shows
    // one row whole, its figures and Cancel included, with the scroll bars
    // beside it.
    static BRect PreferredSize();

    // Runs on the window thread: a row's Cancel stops that row's transfer;
    // MSG_ROW_FIGURES sets a row's line; MSG_CLOSE_IF_IDLE closes the window
    // when no row of it is running.
    void MessageReceived(BMessage* message) override;

    // Any thread; takes the window's lock itself. Adds a row below the others.
    DownloadView* AddTransfer(const char* label, float total);
    // Any thread; takes the window's lock itself. Destroys finished rows and
    // closes the gaps they leave.
    void Refresh();

    // True when every row has finished (or there is none). The caller holds
    // the window's lock.
    bool Idle() const;

    // True when row is one of this window's rows. The caller holds the lock.
    bool HasRow(const DownloadView* row) const;

    BView* Container() const { return container; }

    // Any thread, without waiting for the window's lock: sets row's figures
    // line to text and, when ended, ends the row (it no longer answers Cancel).
    static void PostRowFigures(const BMessenger& window, const DownloadView* row,
                               const std::string& text, bool ended);

private:
    BView* container = nullptr;
    BScrollView* scrollView = nullptr;
};
