#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "kits/app/Messenger.h"
#include "kits/kernel/OS.h"
#include "kits/kernel/Thread.h"
#include "search/SearchCommands.h"
#include "settings/SettingsCommands.h"

class ClientCore;
class ClientLooper;
class DesktopTransferWindows;
class DownloadWindowObserver;
class LogWindow;
class PeopleDesk;
class ServerCommands;
class TransferObserver;
class TransfersDesk;
class Preferences;

// The program as it is put together at start: the settings store (read
// here), the client on a looper of its own and the window-side observers of
// its services (the transfer windows, the people desk), all made around the
// main window, which shows the log and the menus and hands its commands on.
// It orders the end: the Transfers list and the people windows first, then
// the client, then its looper's thread. The main window must stay until
// Shutdown; the program outlives it.
class Program : public SettingsCommands, public SearchCommands {
public:
    // Runs on the thread that makes the main window, before it is shown;
    // hands the parts to view (LogWindow::Attach). The downloads are kept in
    // the file at transferState, and those it holds from the last run come
    // back (shown at once, asked for once logged in); an empty path keeps
    // nothing.
    explicit Program(LogWindow& view, const std::string& transferState = {});
    ~Program() override;
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Runs on the main window's thread as it quits: closes the Transfers
    // list and the people windows, then ends the client's looper, after
    // whose last command the client shuts down on that looper's thread,
    // waiting with wait for each of those threads. Later calls only wait
    // again, which returns at once.
    void Shutdown(const std::function<void(thread_id)>& wait);

    // SettingsCommands; any thread: the client does what a saved form asks
    // (registering, following a changed shared folder, the limits) on its
    // looper, and the main window's Server menu's Connect To follows.
    void SettingsSaved() override;
    // SearchCommands; any thread: handed to the client, for the windows
    // made before it (the people desk's browse windows).
    void Find(const std::string& query) override;
    void Get(const std::string& request, const std::string& resultLine,
             const std::vector<std::string>& otherResultLines) override;

    // Runs on the thread that made the program, as the main window is shown
    // (again, it does nothing): the client's looper runs its commands from
    // now on. Until then the program's creator stands for its thread.
    void StartClient();

    // The Transfers window's desk, for the main window's commands.
    TransfersDesk& Transfers() { return *transfers; }
    // What the Server and MP3's menus ask of the client; any thread.
    ServerCommands& Server();

private:
    // Any thread: the client's looper ends after the commands posted before,
    // the client shuts down on its thread, and wait waits for that thread.
    // A looper that never ran runs now, only to end.
    void StopClient(const std::function<void(thread_id)>& wait);
    // clientLock held: starts clientThread unless it runs.
    void RunClientLocked();

    // In the order they are made; each goes after those below it.
    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<DesktopTransferWindows> transferWindows;
    std::unique_ptr<PeopleDesk> people;
    std::unique_ptr<DownloadWindowObserver> downloadWindows;
    std::unique_ptr<TransfersDesk> transfers;
    // The client's owner: its services' commands run on its thread.
    std::unique_ptr<ClientLooper> clientLooper;
    std::unique_ptr<ClientCore> core;
    // The main window, told when the settings were saved.
    BMessenger view;
    // Guards the start of clientThread against the end of the client.
    std::mutex clientLock;
    bool clientStopped = false;
    // Runs on "Client Looper": drives the client's looper until it quits,
    // then shuts the client down.
    ::Thread clientThread;
};
