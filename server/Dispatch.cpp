#include <memory>
#include <string>

#include "app/Commands.h"
#include "app/LogWindow.h"
#include "kits/app/Message.h"
#include "kits/interface/Alert.h"
#include "server/MessageTypes.h"
#include "server/Napster.h"
#include "settings/Preferences.h"

namespace {

// Runs on the incoming thread, which waits until the user dismisses it.
void ShowNickAlert(const char* text) {
    BAlert* alert =
        new BAlert("Nick Taken", text, "OK", nullptr, nullptr, B_WIDTH_AS_USUAL, B_INFO_ALERT);
    (void)alert->Go();
}

} // namespace

void LogWindow::ActOnMessage(unsigned short type, unsigned short length, char* payload) {
    std::unique_ptr<char[]> owned(payload);
    switch (type) {
    case MT_LOGIN_ACK:
        LogMessage("Login completed", LOG_STATUS);
        if (newUserLoginSent)
            settingsLoaded = true;
        outbox.Open();
        ShareMP3s();
        PostToSearchWindow(BMessage(MSG_UNLOCK_FIND));
        break;
    case MT_NICK_FREE:
        if (Napster* connection = napster.load()) {
            connection->FirstLogin(prefs->GetUser(), prefs->GetPassword(), prefs->GetPort(),
                                   "Quaver v0.5", prefs->GetConnection(), prefs->GetEmail());
            newUserLoginSent = true;
        }
        break;
    case MT_NICK_TAKEN:
        ShowNickAlert("The Username you provided has been taken\nPlease choose another one.");
        ShowPrefsWindow("Registration");
        break;
    case MT_NICK_INVALID:
        LogMessage("The nick requested was already taken", LOG_ERROR);
        ShowNickAlert("The Username you provided is invalid\nPlease choose another one.");
        ShowPrefsWindow("Registration");
        break;
    case MT_SEARCH:
        break;
    case MT_SEARCH_RESULT: {
        BMessage result(MSG_ADD_RESULT);
        result.AddString("result", owned.get());
        PostToSearchWindow(result);
        break;
    }
    case MT_SEARCH_END:
        PostToSearchWindow(BMessage(MSG_UNLOCK_FIND));
        break;
    case MT_DOWNLOAD_INFO:
        NewDownload(owned.release(), length);
        break;
    case MT_UPLOAD_REQUEST:
        BeginUpload(owned.get());
        break;
    case MT_SERVER_TEXT:
        LogMessage(owned.get(), LOG_STATUS);
        break;
    default:
        if (length != 0) {
            const std::string line = "[" + std::to_string(type) + "]" + owned.get();
            LogMessage(line.c_str(), LOG_ERROR);
        }
        break;
    }
}
