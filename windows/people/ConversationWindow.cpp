/*
 * Holds what the windows for one user and for a channel share: the covering view, the log, the
 * entry line and the connection state. A derived constructor must call AddConversation, which
 * creates chatLog, and AddSendLine, which creates messageField, before WentOffline or
 * TakeLineToSend runs. A line the user sends passes through TakeLineToSend, which hands it back
 * only while online.
 */
#include "windows/people/ConversationWindow.h"

#include <ctime>

#include "kits/app/Message.h"
#include "kits/interface/Box.h"
#include "kits/interface/Button.h"
#include "kits/interface/TextControl.h"
#include "kits/interface/TextView.h"
#include "people/PeopleTexts.h"
#include "windows/common/CoveringView.h"
#include "windows/people/ChatLog.h"
#include "windows/people/ConversationParts.h"
#include "windows/people/PeopleColors.h"

ConversationWindow::ConversationWindow(BRect frame, const char* title, const char* ownNick,
                                       PeopleCommands& commands)
    : BWindow(frame, title, B_DOCUMENT_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, 0, B_CURRENT_WORKSPACE),
      ownNick(ownNick != nullptr ? ownNick : ""), commands(commands) {
    coveringView = AddCoveringView(this);
}

ConversationWindow::~ConversationWindow() = default;

void ConversationWindow::AddConversation(BRect textFrame, ConversationStore* store,
                                         ConversationStore::Kind kind, const std::string& name,
                                         bool startOnline) {
    conversation = AddConversationView(coveringView, textFrame);
    chatLog = std::make_unique<ChatLog>(conversation, kMaxLines);
    chatLog->Keep(store, kind, name, kEarlierLineColor);
    // online starts true, so a window opened online adds no notice here, while one opened offline
    // gets the notice below the earlier lines.
    ShowConnectionChange(*chatLog, online, startOnline);
}

void ConversationWindow::AddSendLine(float right, uint32 command) {
    const BRect bounds = Bounds();
    // With right 400 the field ends at 300 and the button spans 310 to 390.
    messageField = AddMessageField(
        coveringView, BRect(10, bounds.bottom - 32, right - 100, bounds.bottom - 10), command);
    sendButton =
        new BButton(BRect(right - 90, bounds.bottom - 32, right - 10, bounds.bottom - 10),
                    "cmdSend", "Send", new BMessage(command), B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM);
    coveringView->AddChild(sendButton);
}

bool ConversationWindow::WentOffline(BMessage* message) {
    bool connected = false;
    // The change is logged before connected is tested, so coming back online is also noted
    // although the result is then false.
    return message->FindBool("connected", &connected) == B_OK &&
           ShowConnectionChange(*chatLog, online, connected) && !connected;
}

std::string ConversationWindow::TakeLineToSend() {
    if (!online) {
        // Sending an empty field while offline adds no notice.
        if (*messageField->Text() != '\0')
            chatLog->AddLine(FormatChatNotice(TimeStamp(std::time(nullptr)), kNotSentNotice),
                             kNoticeLineColor, false);
        return {};
    }
    return TakeOwnLine(messageField, *chatLog, ownNick);
}
