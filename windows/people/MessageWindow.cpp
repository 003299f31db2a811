#include "windows/people/MessageWindow.h"

#include <ctime>

#include "kits/app/Message.h"
#include "kits/interface/Box.h"
#include "kits/interface/Button.h"
#include "kits/interface/TextControl.h"
#include "kits/interface/TextView.h"
#include "people/PeopleCommands.h"
#include "people/PeopleMessages.h"
#include "people/PeopleTexts.h"
#include "search/SearchMessages.h"
#include "windows/common/CoveringView.h"
#include "windows/people/ChatLog.h"
#include "windows/people/ConversationParts.h"
#include "windows/people/PeopleColors.h"

namespace {

// Sent by the field (Enter) and the Send button.
constexpr uint32 kSendLine = 'PEsl';

} // namespace

MessageWindow::MessageWindow(BRect frame, const char* nick, const char* ownNick,
                             PeopleCommands& commands, ConversationStore* store, bool online)
    : BWindow(frame, TitleFor(nick).c_str(), B_DOCUMENT_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, 0,
              B_CURRENT_WORKSPACE),
      nick(nick != nullptr ? nick : ""), ownNick(ownNick != nullptr ? ownNick : ""),
      commands(commands), online(true) {
    const BRect bounds = Bounds();
    coveringView = AddCoveringView(this);

    const BRect textFrame(10, 10, bounds.right - 10 - 14, bounds.bottom - 50);
    conversation = AddConversationView(coveringView, textFrame);
    chatLog = std::make_unique<ChatLog>(conversation, kMaxLines);
    chatLog->Keep(store, ConversationStore::Kind::User, this->nick, kEarlierLineColor);
    ShowConnectionChange(*chatLog, this->online, online);

    messageField = AddMessageField(
        coveringView, BRect(10, bounds.bottom - 32, bounds.right - 100, bounds.bottom - 10),
        kSendLine);
    sendButton = new BButton(
        BRect(bounds.right - 90, bounds.bottom - 32, bounds.right - 10, bounds.bottom - 10),
        "cmdSend", "Send", new BMessage(kSendLine), B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM);
    coveringView->AddChild(sendButton);
    messageField->MakeFocus(true);
}

MessageWindow::~MessageWindow() = default;

std::string MessageWindow::TitleFor(const char* nick) {
    return std::string("Message ") + ShownText(nick != nullptr ? nick : "");
}

void MessageWindow::MessageReceived(BMessage* message) {
    switch (message->what) {
    case kSendLine:
        Send();
        break;
    case MSG_CONNECTION_CHANGED: {
        bool connected = false;
        if (message->FindBool("connected", &connected) == B_OK)
            ShowConnectionChange(*chatLog, online, connected);
        break;
    }
    case MSG_PRIVATE_RECEIVED: {
        const char* text = nullptr;
        if (message->FindString("text", &text) != B_OK)
            break;
        chatLog->AddLine(FormatChatLine(TimeStamp(MessageTime(message)), nick, text),
                         kTheirLineColor);
        break;
    }
    default:
        BWindow::MessageReceived(message);
        break;
    }
}

void MessageWindow::Send() {
    if (!online) {
        if (*messageField->Text() != '\0')
            chatLog->AddLine(FormatChatNotice(TimeStamp(std::time(nullptr)), kNotSentNotice),
                             kNoticeLineColor, false);
        return;
    }
    const std::string text = TakeOwnLine(messageField, *chatLog, ownNick);
    if (text.empty())
        return;
    commands.SendPrivate(nick, text);
}
