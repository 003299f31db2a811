#include "core/ClientCore.h"

#include "settings/Preferences.h"

ClientCore::ClientCore(Preferences& prefs, Seams seams, BLooper* owner)
    : prefs(prefs), seams(seams), log(seams.log), session(prefs, log, seams.registration, owner),
      search(session, seams.results), share(session, prefs, log, owner),
      people(session, prefs, log, seams.people), uploads(session, share, prefs, *this, log, owner),
      downloads(session, uploads, *this, log, owner) {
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
    ApplyLimits();
}

void ClientCore::ApplyLimits() {
    downloadLimit.SetRate(uint64(prefs.GetDownloadLimit()) * 1024);
    uploadLimit.SetRate(uint64(prefs.GetUploadLimit()) * 1024);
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

void ClientCore::LogMessage(const char* text, unsigned short kind) {
    log.LogMessage(text, kind);
}

TransferObserver* ClientCore::ClaimPush(std::string_view holder, std::string_view fileName,
                                        TransferEvent* start) {
    return downloads.ClaimPush(holder, fileName, start);
}

TransferTimeouts ClientCore::Timeouts() {
    std::lock_guard<std::mutex> hold(timeoutsLock);
    return timeouts;
}

void ClientCore::SetTimeouts(const TransferTimeouts& changed) {
    std::lock_guard<std::mutex> hold(timeoutsLock);
    timeouts = changed;
}

std::string ClientCore::UserName() {
    const char* user = prefs.GetUser();
    return user != nullptr ? user : "";
}

std::string ClientCore::DownloadPath() {
    const char* path = prefs.GetDownloadPath();
    return path != nullptr ? path : "";
}

int ClientCore::DataPort() {
    return prefs.GetDataPort();
}

void ClientCore::NotifyServer(unsigned short type) {
    session.SendNow(type, nullptr, 0);
}
