#pragma once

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

    // Runs on the window thread: a row's Cancel stops that row's transfer.
    void MessageReceived(BMessage* message) override;

    // Any thread; takes the window's lock itself. Adds a row below the others.
    DownloadView* AddTransfer(const char* label, float total);
    // Any thread; takes the window's lock itself. Destroys finished rows and
    // closes the gaps they leave.
    void Refresh();

    BView* Container() const { return container; }

private:
    BView* container = nullptr;
    BScrollView* scrollView = nullptr;
};
