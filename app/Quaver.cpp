#include "app/Quaver.h"

#include "app/Commands.h"
#include "app/LogWindow.h"
#include "app/Program.h"
#include "kits/app/Message.h"
#include "kits/kernel/OS.h"
#include "kits/support/Trace.h"
#include "transfer/TransferStateFile.h"

Quaver::Quaver() : BApplication(kSignature) {
    logWindow = new LogWindow(BRect(100, 100, 600, 400), "Quaver", B_DOCUMENT_WINDOW_LOOK,
                              B_NORMAL_WINDOW_FEEL, 0, B_CURRENT_WORKSPACE, LogWindow::ViewOnly{});
    program = std::make_unique<Program>(*logWindow, TransferStatePath());
    logWindowMessenger = BMessenger(logWindow);
    logWindow->Show();
    mainWindowThread = logWindow->Thread();
}

Quaver::~Quaver() {
    // The program goes only once the main window has: it was shut down as
    // the window quit, but the window's end may still be under way.
    status_t ignored = B_OK;
    (void)wait_for_thread(mainWindowThread, &ignored);
}

bool Quaver::QuitRequested() {
    const BMessage* request = CurrentMessage();
    if (request != nullptr && request->GetBool(kMainWindowAgreed, false))
        return true;
    // Once the main window has gone, nothing is left to ask.
    return logWindowMessenger.SendMessage(B_QUIT_REQUESTED) != B_OK;
}

void Quaver::MessageReceived(BMessage* message) {
    trace_text("App Message!\n");
    if (message->what == MSG_FIND_CLOSED) {
        (void)logWindowMessenger.SendMessage(MSG_FIND_CLOSED);
        trace_text("Find_Close sent.\n");
    }
    std::fflush(stdout);
}
