#include "app/Program.h"

#include <string>

#include "app/LogWindow.h"
#include "app/PeopleDesk.h"
#include "core/ClientCore.h"
#include "settings/Preferences.h"
#include "settings/SettingsMessages.h"
#include "windows/transfer/DesktopTransferWindows.h"
#include "windows/transfer/DownloadWindowObserver.h"

Program::Program(LogWindow& window) : view(&window) {
    prefs = std::make_unique<Preferences>(this);
    transferWindows = std::make_unique<DesktopTransferWindows>();
    people = std::make_unique<PeopleDesk>(
        *prefs, &window, [this](const std::string& payload, unsigned short type) {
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
    core->GetSession().AddConnectionObserver(&window);
    core->GetSession().AddConnectionObserver(people.get());
    core->GetSession().SetRegistered(prefs->InitPreferences());
    core->ApplyLimits();
    window.Attach(*this, *prefs, *core, *people);
}

Program::~Program() {
    // The client's threads first: they report to everything else here.
    core->Shutdown();
    core.reset();
}

void Program::Shutdown(const std::function<void(thread_id)>& wait) {
    // The people windows post to the main window: they go before it does.
    for (const thread_id thread : people->CloseWindows())
        wait(thread);
    core->Shutdown();
}

void Program::SettingsSaved() {
    (void)view.SendMessage(MSG_REGISTER);
}
