// The README's picture: Quaver logged in to the test network, a search for
// "Demo Band" with its results, and a transfer window, rendered with the Qt
// renderer (offscreen) and saved as one PNG of a desktop.
//
//   QT_QPA_PLATFORM=offscreen quaver_readme_screenshot docs/quaver.png

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "app/Commands.h"
#include "app/LogWindow.h"
#include "kits/app/AppDefs.h"
#include "kits/app/Application.h"
#include "kits/app/Message.h"
#include "kits/app/Messenger.h"
#include "kits/interface/Button.h"
#include "kits/interface/ListView.h"
#include "kits/interface/TextControl.h"
#include "kits/interface/TextView.h"
#include "kits/interface/UserInput.h"
#include "kits/kernel/OS.h"
#include "kits/render/qt/Screenshot.h"
#include "testing/TestNetwork.h"
#include "testing/TestSupport.h"
#include "transfer/TransferProgress.h"
#include "windows/search/FindWindow.h"
#include "windows/transfer/DesktopTransferWindows.h"

namespace {

using kits::qt::ProcessEventsUntil;

bool LogHas(LogWindow* window, const BMessenger& messenger, const std::string& text) {
    if (!messenger.LockTarget())
        return false;
    const bool found = window->LogText().find(text) != std::string::npos;
    window->Unlock();
    return found;
}

int Fail(const char* what) {
    std::fprintf(stderr, "readme screenshot: %s\n", what);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    const std::string out = argc > 1 ? argv[1] : "docs/quaver.png";
    testing_support::TempDir home;
    setenv("HOME", home.Path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home.Path() / ".config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home.Path() / ".cache").c_str(), 1);

    testing_support::TestNetwork network;
    if (!network.IsRunning())
        return Fail("the test network did not start");
    testing_support::TestPeerOptions alice;
    alice.nick = "alice";
    alice.shareDir = (home.Path() / "alice").string();
    alice.generate = 4;
    testing_support::TestPeerOptions bob = alice;
    bob.nick = "bob";
    bob.shareDir = (home.Path() / "bob").string();
    bob.dataPort = 0;
    bob.firstSong = 4;
    if (!network.AddPeer(alice) || !network.AddPeer(bob))
        return Fail("the peers did not log in");

    std::filesystem::create_directories(home.Path() / ".config");
    std::filesystem::create_directories(home.Path() / "Downloads");
    std::filesystem::create_directories(home.Path() / "Music");
    std::ofstream(home.Path() / ".config" / "Quaver.prefs", std::ios::binary)
        << "USER=demo_user\nPASSWORD=secret\nPORT=6699\nCONNECTION=8\nEMAIL=demo@example.org\n"
        << "SHAREDIR=" << (home.Path() / "Music").string()
        << "\nDLPATH=" << (home.Path() / "Downloads").string()
        << "\nINDEX=127.0.0.1:" << network.IndexPort() << "\n.";

    BApplication app("application/x-vnd.Fernhill-Quaver-screenshot");
    auto* window = new LogWindow(BRect(24, 40, 623, 379), "Quaver", B_DOCUMENT_WINDOW_LOOK,
                                 B_NORMAL_WINDOW_FEEL, 0, B_CURRENT_WORKSPACE);
    const BMessenger main(window);
    window->Show();
    (void)main.SendMessage(MSG_CONNECT);
    if (!ProcessEventsUntil([&] { return LogHas(window, main, "Server: "); }))
        return Fail("no login");

    (void)main.SendMessage(MSG_SHOW_FIND);
    FindWindow* find = nullptr;
    auto opened = [&] {
        if (!main.LockTarget())
            return false;
        find = window->ShownSearchWindow();
        window->Unlock();
        return find != nullptr;
    };
    if (!ProcessEventsUntil(opened))
        return Fail("no search window");
    const BMessenger search(find);
    if (search.LockTarget()) {
        find->MoveTo(300, 250);
        find->ResizeTo(799, 439);
        find->Unlock();
    }
    if (search.LockTarget()) {
        find->artistField->SetText("Demo Band");
        find->Unlock();
    }
    (void)kits::SimulateClick(find->findButton);
    auto rows = [&] {
        if (!search.LockTarget())
            return 0;
        const int32 count = find->resultList->CountItems();
        find->Unlock();
        return static_cast<int>(count);
    };
    if (!ProcessEventsUntil([&] { return rows() >= 3; }))
        return Fail("no results");
    (void)kits::SimulateSelectRow(find->resultList, 1);

    DesktopTransferWindows windows;
    TransferProgress progress(&windows, "Quaver Download", "\"C:\\Music\\Demo Band - Encore.mp3",
                              5194368.0f);
    progress.Add(2204672.0f);
    BLooper* transferLooper = nullptr;
    progress.Messenger().Target(&transferLooper);
    auto* transfer = dynamic_cast<BWindow*>(transferLooper);
    if (transfer == nullptr)
        return Fail("no transfer window");
    if (progress.Messenger().LockTarget()) {
        transfer->MoveTo(660, 90);
        transfer->Unlock();
    }

    const bool saved = kits::qt::SaveDesktopScreenshot({window, find, transfer}, out.c_str());
    progress.CloseWindow();
    (void)search.SendMessage(B_QUIT_REQUESTED);
    const thread_id mainThread = window->Thread();
    (void)main.SendMessage(B_QUIT_REQUESTED);
    status_t ignored = B_OK;
    (void)wait_for_thread(mainThread, &ignored);
    if (!saved)
        return Fail("the picture could not be saved");
    std::printf("%s\n", out.c_str());
    return 0;
}
