#pragma once

#include <functional>
#include <memory>

#include "kits/app/Messenger.h"
#include "kits/kernel/OS.h"
#include "search/SearchCommands.h"
#include "settings/SettingsCommands.h"

class BHandler;
class ClientCore;
class DesktopTransferWindows;
class DownloadWindowObserver;
class LogWindow;
class PeopleDesk;
class TransferObserver;
class TransfersDesk;
class Preferences;

// The program as it is put together at start: the settings store (read
// here), the client and the window-side observers of its services (the
// transfer windows, the people desk), all made around the main window, which
// shows the log and the menus and hands its commands on. It orders the end:
// the people windows first, then the client. The main window must stay
// until Shutdown; the program outlives it.
class Program : public SettingsCommands, public SearchCommands {
public:
    // Runs on the thread that makes the main window, before it is shown;
    // hands the parts to view (LogWindow::Attach).
    explicit Program(LogWindow& view);
    ~Program() override;
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Runs on the main window's thread as it quits: closes the people
    // windows, waiting for each thread with wait, then shuts the client
    // down. Later calls only shut down again, which does nothing.
    void Shutdown(const std::function<void(thread_id)>& wait);

    // SettingsCommands; any thread: the client does what a saved form asks
    // (registering, following a changed shared folder, the limits) on its
    // owner's thread, the main window's looper, through a handler of the
    // program's own there; the Server menu's Connect To follows.
    void SettingsSaved() override;
    // SearchCommands; any thread: handed to the client, for the windows
    // made before it (the people desk's browse windows).
    void Find(const std::string& query) override;
    void Get(const std::string& request, const std::string& resultLine,
             const std::vector<std::string>& otherResultLines) override;

    // The Transfers window's desk, for the main window's commands.
    TransfersDesk& Transfers() { return *transfers; }

private:
    // In the order they are made; each goes after those below it.
    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<DesktopTransferWindows> transferWindows;
    std::unique_ptr<PeopleDesk> people;
    std::unique_ptr<DownloadWindowObserver> downloadWindows;
    std::unique_ptr<TransfersDesk> transfers;
    std::unique_ptr<ClientCore> core;
    // On the main window's looper: the commands the client runs on its
    // owner's thread.
    std::unique_ptr<BHandler> ownerCommands;
    BMessenger ownerMessenger;
};
