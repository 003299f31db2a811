#include <memory>

#include "app/LogWindow.h"
#include "app/Quaver.h"
#include "kits/kernel/OS.h"
#include "kits/support/Trace.h"

// --verbose (or QUAVER_VERBOSE) prints the program's traces; without it
// the terminal sees only real failures.
int main(int argc, char** argv) {
    set_tracing_from_arguments(argc, argv);
    const auto quaver = std::make_unique<Quaver>();
    const thread_id mainWindowThread = quaver->MainWindow()->Thread();
    quaver->Run();
    // The main window asks the application to quit before it has finished
    // quitting itself; let it end its loops before the program goes.
    status_t ignored = B_OK;
    (void)wait_for_thread(mainWindowThread, &ignored);
    return 0;
}
