#include "app/Quaver.h"

#include "app/Commands.h"
#include "app/LogWindow.h"
#include "app/Program.h"
#include "kits/app/Message.h"
#include "kits/support/Trace.h"
#include "transfer/TransferStateFile.h"

Quaver::Quaver() : BApplication(kSignature) {
    logWindow = new LogWindow(BRect(100, 100, 600, 400), "Quaver", B_DOCUMENT_WINDOW_LOOK,
                              B_NORMAL_WINDOW_FEEL, 0, B_CURRENT_WORKSPACE, LogWindow::ViewOnly{});
    program = std::make_unique<Program>(*logWindow);
    logWindowMessenger = BMessenger(logWindow);
    logWindow->KeepTransfers(TransferStatePath());
    logWindow->Show();
}

// The main window has gone by now (main waits for its thread): its program
// was shut down as it quit.
Quaver::~Quaver() = default;

void Quaver::MessageReceived(BMessage* message) {
    trace_text("App Message!\n");
    if (message->what == MSG_FIND_CLOSED) {
        (void)logWindowMessenger.SendMessage(MSG_FIND_CLOSED);
        trace_text("Find_Close sent.\n");
    }
    std::fflush(stdout);
}
