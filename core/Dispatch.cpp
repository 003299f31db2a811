// ClientCore::ActOnMessage: what the client does with each server message.

#include <memory>
#include <string>

#include "QuaverVersion.h"
#include "core/ClientCore.h"
#include "core/RegistrationPrompt.h"
#include "search/SearchResultsSink.h"
#include "server/MessageTypes.h"
#include "server/Napster.h"
#include "server/ServerProtocol.h"
#include "settings/Preferences.h"
#include "transfer/PeerProtocol.h"

void ClientCore::ActOnMessage(unsigned short type, unsigned short length, char* payload) {
    AssertIncomingThread();
    std::unique_ptr<char[]> owned(payload);
    switch (type) {
    case MT_LOGIN_ACK:
        LogMessage("Login completed", LOG_STATUS);
        LoginAcknowledged();
        if (newUserLoginSent)
            settingsLoaded = true;
        outbox.Open();
        if (seams.results != nullptr)
            seams.results->ConnectionChanged(true);
        SendHotlist();
        ShareMP3s();
        if (seams.results != nullptr)
            seams.results->UnlockFind();
        break;
    case MT_NICK_FREE:
        if (Napster* connection = napster.load()) {
            connection->FirstLogin(prefs.GetUser(), prefs.GetPassword(), prefs.GetPort(),
                                   "Quaver v" QUAVER_NEXT_VERSION, prefs.GetConnection(),
                                   prefs.GetEmail());
            newUserLoginSent = true;
        }
        break;
    case MT_NICK_TAKEN:
        if (seams.registration != nullptr)
            seams.registration->AskForRegistration(
                "The Username you provided has been taken\nPlease choose another one.");
        break;
    case MT_NICK_INVALID:
        LogMessage("The nick requested is invalid", LOG_ERROR);
        if (seams.registration != nullptr)
            seams.registration->AskForRegistration(
                "The Username you provided is invalid\nPlease choose another one.");
        break;
    case MT_SEARCH:
        break;
    case MT_SEARCH_RESULT:
        // Outside a search or beyond its maximum a result is dropped here,
        // so that a flood costs nothing further on.
        if (seams.results != nullptr && searchCount.Admit())
            seams.results->AddResult(owned.get());
        break;
    case MT_SEARCH_END:
        searchCount.End();
        if (seams.results != nullptr)
            seams.results->UnlockFind();
        break;
    case MT_DOWNLOAD_INFO:
        NewDownload(owned.release(), length);
        break;
    case MT_DOWNLOAD_ERROR:
        RefuseDownload(owned.get());
        break;
    case MT_UPLOAD_REQUEST:
        BeginUpload(owned.get());
        break;
    case MT_PUSH_INFO:
        BeginPush(owned.get());
        break;
    case MT_QUEUE_FULL:
        if (const std::optional<QueueFull> full = ParseQueueFull(owned.get()))
            LogMessage((full->holder + " Is Busy: " + full->fileName + " Queued There").c_str(),
                       LOG_STATUS);
        break;
    case MT_SERVER_ERROR:
        if (length != 0)
            ServerError(owned.get());
        break;
    case MT_SERVER_TEXT:
        LogMessage(owned.get(), LOG_STATUS);
        break;
    case MT_SERVER_STATS:
        if (const auto line = FormatServerStats(owned.get())) {
            LogMessage(line->c_str(), LOG_STATUS);
            break;
        }
        [[fallthrough]];
    default:
        if (ActOnPeopleMessage(type, owned.get()))
            break;
        if (length != 0) {
            const std::string line = "[" + std::to_string(type) + "]" + owned.get();
            LogMessage(line.c_str(), LOG_ERROR);
        }
        break;
    }
}
