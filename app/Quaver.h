#pragma once

#include "kits/app/Application.h"
#include "kits/app/Messenger.h"

class LogWindow;

// The application object: creates and shows the main window.
class Quaver : public BApplication {
public:
    static constexpr const char* kSignature = "application/x-vnd.Fernhill-Quaver";

    Quaver();

    // Runs on the application thread.
    void MessageReceived(BMessage* message) override;

    // The main window; it deletes itself when it quits, so messages reach
    // it through logWindowMessenger, which fails cleanly once it has gone.
    LogWindow* logWindow = nullptr;
    BMessenger logWindowMessenger;
};
