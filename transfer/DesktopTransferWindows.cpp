#include "transfer/DesktopTransferWindows.h"

#include "kits/app/AppDefs.h"
#include "transfer/DownloadWindow.h"

DownloadWindow* DesktopTransferWindows::OpenTransferWindow(const char* title) {
    auto* window = new DownloadWindow(BRect(100, 100, 400, 200), title, B_DOCUMENT_WINDOW_LOOK,
                                      B_NORMAL_WINDOW_FEEL, B_NOT_RESIZABLE, B_CURRENT_WORKSPACE);
    window->Show();
    return window;
}
