#include "app/Program.h"

#include <string>

#include "app/LogWindow.h"
#include "app/PeopleDesk.h"
#include "app/TransfersDesk.h"
#include "core/ClientCore.h"
#include "kits/app/Handler.h"
#include "kits/app/Message.h"
#include "kits/interface/Desktop.h"
#include "settings/Preferences.h"
#include "windows/transfer/DesktopTransferWindows.h"
#include "windows/transfer/DownloadWindowObserver.h"

namespace {

// What a saved form asks of the client, run on the client's owner's thread
// (the main window's looper, where Register and the share's SettingsSaved
// join threads); then the main window's server list follows.
class OwnerCommands : public BHandler {
public:
    static constexpr uint32 kSettingsSaved = 'QVss';

    OwnerCommands(ClientCore& core, LogWindow& view)
        : BHandler("Owner Commands"), core(core), view(view) {}

    // Runs on the main window's thread.
    void MessageReceived(BMessage* message) override {
        if (message->what != kSettingsSaved) {
            BHandler::MessageReceived(message);
            return;
        }
        core.GetSession().Register();
        core.GetShare().SettingsSaved();
        view.FillConnectTo();
        core.ApplyLimits();
    }

private:
    ClientCore& core;
    LogWindow& view;
};

} // namespace

Program::Program(LogWindow& window) {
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
    core = std::make_unique<ClientCore>(*prefs, seams, &window);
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
    ownerCommands = std::make_unique<OwnerCommands>(*core, window);
    window.AddHandler(ownerCommands.get());
    ownerMessenger = BMessenger(ownerCommands.get(), &window);
    window.Attach(*this, *prefs, *core, *people);
}

Program::~Program() {
    // The client's threads first: they report to everything else here.
    core->Shutdown();
    core.reset();
}

void Program::Shutdown(const std::function<void(thread_id)>& wait) {
    // The Transfers window shows the client's transfers: it goes first.
    if (const thread_id list = transfers->CloseList(); list > 0)
        wait(list);
    // The people windows ask the desk and the client: they go before both.
    for (const thread_id thread : people->CloseWindows())
        wait(thread);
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
    (void)ownerMessenger.SendMessage(OwnerCommands::kSettingsSaved);
}
