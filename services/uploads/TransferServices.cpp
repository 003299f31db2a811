/*
 * Gives the transfer workers one host to ask and passes each question to the service or setting
 * that holds the answer. Only the limits, time-outs and descriptor count live here. Calls about
 * downloads depend on the downloads pointer and do nothing, or return null, while it is unset.
 */
#include "services/uploads/TransferServices.h"

#include "services/session/Session.h"
#include "services/share/Share.h"
#include "services/uploads/Uploads.h"
#include "settings/Preferences.h"

TransferServices::TransferServices(Session& session, Share& share, Uploads& uploads,
                                   Preferences& prefs, LogSink& log, TransferWindowFactory* windows)
    : session(session), share(share), uploads(uploads), prefs(prefs), log(log), windows(windows) {
    // Sets both rates from the settings before any transfer can ask for a limit.
    ApplyLimits();
}

void TransferServices::SetTimeouts(const TransferTimeouts& changed) {
    std::lock_guard<std::mutex> hold(timeoutsLock);
    timeouts = changed;
}

// Returns a copy made under the lock, so a caller never sees time-outs half replaced by
// SetTimeouts.
TransferTimeouts TransferServices::Timeouts() {
    std::lock_guard<std::mutex> hold(timeoutsLock);
    return timeouts;
}

void TransferServices::ApplyLimits() {
    // The setting counts units of 1024, so 64 gives a rate of 65536. Widening to uint64 comes
    // before the multiplication, which keeps a setting such as 4194304 from overflowing 32 bits.
    downloadLimit.SetRate(uint64(prefs.GetDownloadLimit()) * 1024);
    uploadLimit.SetRate(uint64(prefs.GetUploadLimit()) * 1024);
}

void TransferServices::LogMessage(const char* text, unsigned short kind) {
    log.LogMessage(text, kind);
}

SharedFiles& TransferServices::Shared() {
    return share.Files();
}

TransferPermits& TransferServices::UploadPermits() {
    return uploads.UploadPermits();
}

TransferPermits& TransferServices::PushPermits() {
    return uploads.PushPermits();
}

// An unset name comes back as an empty string, since building a std::string from null is not
// allowed.
std::string TransferServices::UserName() {
    const char* user = prefs.GetUser();
    return user != nullptr ? user : "";
}

std::string TransferServices::DownloadPath() {
    const char* path = prefs.GetDownloadPath();
    return path != nullptr ? path : "";
}

int TransferServices::DataPort() {
    return prefs.GetDataPort();
}

void TransferServices::NotifyServer(unsigned short type) {
    // The message is its type alone, with no payload.
    session.SendNow(type, nullptr, 0);
}

TransferObserver* TransferServices::TransferEvents() {
    return uploads.Observers();
}

TransferObserver* TransferServices::ClaimPush(std::string_view holder, std::string_view fileName,
                                              TransferEvent* start) {
    // Null tells the caller that no download claimed the push.
    return downloads != nullptr ? downloads->ClaimPush(holder, fileName, start) : nullptr;
}

void TransferServices::UploadStarted() {
    uploads.UploadStarted();
}

void TransferServices::UploadEnded() {
    uploads.UploadEnded();
}

void TransferServices::DownloadStarted(Download* download) {
    if (downloads != nullptr)
        downloads->DownloadStarted(download);
}

void TransferServices::DownloadEnded(Download* download, Download::Result result) {
    if (downloads != nullptr)
        downloads->DownloadEnded(download, result);
}

bool TransferServices::AttachListener(Listener* listener) {
    return uploads.AttachListener(listener);
}

void TransferServices::DetachListener(Listener* listener) {
    uploads.DetachListener(listener);
}
