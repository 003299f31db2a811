#pragma once

#include <string>

#include "kits/interface/Window.h"
#include "kits/support/SupportDefs.h"

class BBox;
class BMessage;
class BStringView;
struct WhoisInfo;

// What the server says about one user, titled "Who Is <nick>": one labelled
// row each for the level, the time online, the channels, the status, the
// files shared, the downloads and uploads, the line speed and the client.
// Until the answer comes the rows are empty and a line says it is asked
// for; MSG_WHOIS_ANSWER fills them (a later one updates them) and
// MSG_WHOIS_OFFLINE says the user is not online.
class WhoisWindow : public BWindow {
public:
    WhoisWindow(BRect frame, const char* nick);
    ~WhoisWindow() override;

    // "Who Is <nick>".
    static std::string TitleFor(const char* nick);
    static constexpr const char* kAskingText = "Asking the server...";
    static std::string OfflineText(const std::string& nick);
    // The message that carries info to the window.
    static BMessage AnswerMessage(const WhoisInfo& info);

    // Runs on the window thread.
    void MessageReceived(BMessage* message) override;

    // The value shown beside label ("Level:"), or null. Window locked.
    const char* ValueOf(const char* label) const;

    // The rows, in order.
    static constexpr const char* kLabels[] = {
        "Level:",     "Online for:", "Channels:",   "Status:", "Files shared:",
        "Downloads:", "Uploads:",    "Line speed:", "Client:",
    };
    static constexpr size_t kRowCount = sizeof(kLabels) / sizeof(kLabels[0]);

private:
    // Window thread.
    void ShowAnswer(BMessage* message);

    const std::string nick;
    BBox* coveringView = nullptr;
    BStringView* stateLine = nullptr;
    BStringView* labels[kRowCount] = {};
    BStringView* values[kRowCount] = {};
};
