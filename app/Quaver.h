#pragma once

#include <memory>

#include "kits/app/Application.h"
#include "kits/app/Messenger.h"
#include "kits/kernel/OS.h"

class LogWindow;
class Program;

// The application object: puts the program together around its main
// window (Program), shows the window, and keeps the program until the
// application goes, after the main window.
class Quaver : public BApplication {
public:
    static constexpr const char* kSignature = "application/x-vnd.Fernhill-Quaver";

    Quaver();
    ~Quaver() override;

    // Runs on the application thread.
    void MessageReceived(BMessage* message) override;
    // Runs on the application thread. A quit asked of the application (the
    // Ctrl+Q of any window) goes through the main window, which asks about
    // running transfers and ends the program; only the main window's own
    // request, once it has agreed, quits the application.
    bool QuitRequested() override;

    // Any thread: the main window, made with the application, and a
    // messenger to it. The window deletes itself when it quits: its pointer
    // is for use with it locked (through the messenger) or before the
    // application runs; messages go through the messenger, which fails
    // cleanly once the window has gone.
    LogWindow* MainWindow() const { return logWindow; }
    BMessenger MainWindowMessenger() const { return logWindowMessenger; }

private:
    LogWindow* logWindow = nullptr;
    BMessenger logWindowMessenger;
    std::unique_ptr<Program> program;
    thread_id mainWindowThread = -1;
};
