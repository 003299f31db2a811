#include "app/Program.h"

#include <string>
#include <utility>

#include "app/ClientLooper.h"
#include "app/LogWindow.h"
#include "app/PeopleDesk.h"
#include "app/TransfersDesk.h"
#include "core/ClientCore.h"
#include "kits/app/AppDefs.h"
#include "kits/app/Message.h"
#include "kits/interface/Desktop.h"
#include "settings/Preferences.h"
#include "windows/transfer/DesktopTransferWindows.h"
#include "windows/transfer/DownloadWindowObserver.h"

Program::Program(LogWindow& window, const std::string& transferState) {
    prefs = std::make_unique<Preferences>(this);
    // A window for each transfer while the settings ask for them.
    transferWindows = std::make_unique<DesktopTransferWindows>(
        DesktopTransferWindows::kCloseDelay, [this] { return prefs->GetTransferWindows(); });
    people = std::make_unique<PeopleDesk>(
        *prefs, *this, [this](const std::string& payload, unsigned short type) {
            core->GetSession().QueueServerMessage(payload.c_str(), type);
        });
    ClientCore::Seams seams;
    seams.people = people.get();
    seams.log = &window;
    seams.results = &window;
    seams.registration = &window;
    seams.transferWindows = transferWindows.get();
    clientLooper = std::make_unique<ClientLooper>();
    core = std::make_unique<ClientCore>(*prefs, seams, clientLooper.get());
    clientLooper->Serve(*core);
    downloadWindows =
        std::make_unique<DownloadWindowObserver>(*transferWindows, core->GetDownloads());
    core->GetDownloads().AddObserver(downloadWindows.get());
    TransfersDesk::Settings transferSettings;
    transferSettings.openListByItself = [this] { return prefs->GetOpenTransfersList(); };
    transferSettings.notify = [this] { return prefs->GetTransferNotices(); };
    transferSettings.downloadFolder = [this] { return std::string(prefs->GetDownloadPath()); };
    transfers = std::make_unique<TransfersDesk>(core->GetDownloads(), kits::SystemDesktop(),
                                                BMessenger(&window), transferSettings);
    core->GetDownloads().AddObserver(&transfers->Feed());
    core->GetDownloads().AddObserver(&transfers->Notices());
    // Served files and pushes no download waited for.
    core->GetUploads().AddObserver(&transfers->Feed());
    core->GetUploads().AddObserver(&transfers->Notices());
    core->GetSession().AddConnectionObserver(&window);
    core->GetSession().AddConnectionObserver(people.get());
    core->GetSession().SetRegistered(prefs->InitPreferences());
    core->ApplyLimits();
    view = BMessenger(&window);
    window.Attach(*this, *prefs, *core, *people);
    // Before the looper runs its creator stands for its thread.
    core->GetDownloads().KeepIn(transferState);
}

void Program::StartClient() {
    std::lock_guard<std::mutex> hold(clientLock);
    if (!clientStopped)
        RunClientLocked();
}

void Program::RunClientLocked() {
    if (clientThread.Joinable())
        return;
    (void)clientThread.Start(
        ClientLooper::kThreadName,
        [this] {
            while (clientLooper->DispatchMessages(B_INFINITE_TIMEOUT)) {
            }
            // On the looper's thread still, once no command can come.
            core->Shutdown();
        },
        B_NORMAL_PRIORITY);
}

Program::~Program() {
    // The client's threads first: they report to everything else here.
    // StopClient joins the looper's thread itself.
    StopClient([](thread_id) {});
    core.reset();
}

ServerCommands& Program::Server() {
    return *clientLooper;
}

void Program::Shutdown(const std::function<void(thread_id)>& wait) {
    // The Transfers window shows the client's transfers: it goes first.
    if (const thread_id list = transfers->CloseList(); list > 0)
        wait(list);
    // The people windows ask the desk and the client: they go before both.
    for (const thread_id thread : people->CloseWindows())
        wait(thread);
    StopClient(wait);
}

void Program::StopClient(const std::function<void(thread_id)>& wait) {
    (void)clientLooper->PostMessage(B_QUIT_REQUESTED);
    {
        // A looper that never ran runs now, to its end and the client's.
        std::lock_guard<std::mutex> hold(clientLock);
        if (!std::exchange(clientStopped, true))
            RunClientLocked();
    }
    if (const thread_id thread = clientThread.Id(); thread > 0)
        wait(thread);
    clientThread.Join();
    // Done already, unless no thread could be made for the looper.
    core->Shutdown();
}

void Program::Find(const std::string& query) {
    core->Find(query);
}

void Program::Get(const std::string& request, const std::string& resultLine,
                  const std::vector<std::string>& otherResultLines) {
    core->Get(request, resultLine, otherResultLines);
}

void Program::SettingsSaved() {
    clientLooper->SettingsSaved();
    (void)view.SendMessage(LogWindow::kSettingsSaved);
}
