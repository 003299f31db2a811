#include "core/ClientCore.h"

#include "settings/Preferences.h"

ClientCore::ClientCore(Preferences& prefs, Seams seams, BLooper* owner)
    : log(seams.log), session(prefs, log, seams.registration, owner),
      search(session, seams.results), share(session, prefs, log, owner),
      people(session, prefs, log, seams.people),
      transfers(session, share, uploads, prefs, log, seams.transferWindows),
      uploads(session, share, prefs, transfers, log, owner),
      downloads(session, uploads, transfers, log, owner) {
    transfers.SetDownloads(&downloads);
    Session::Steps steps;
    steps.loopsStarted = [this] { uploads.StartListener(); };
    steps.loggedIn = [this] {
        people.SendHotlist();
        share.ShareMP3s();
        search.LoginCompleted();
    };
    steps.loopsJoined = [this] { share.JoinRescan(); };
    session.SetSteps(std::move(steps));
    search.WatchResults([this](const char* line) { downloads.SawResult(line); });
}

ClientCore::~ClientCore() {
    Shutdown();
}

void ClientCore::Shutdown() {
    if (shutDown)
        return;
    shutDown = true;
    session.Shutdown();
    uploads.Stop();
    downloads.Stop();
}

void ClientCore::Get(const std::string& /*request*/, const std::string& resultLine,
                     const std::vector<std::string>& otherResultLines) {
    // The other holders of the same file become the download's sources.
    (void)downloads.Request(resultLine, otherResultLines);
}
