/*
 * Runs the conversation with one user on top of ConversationWindow. The user's line goes from the
 * field through TakeLineToSend, which shows it, and on to commands.SendPrivate. The other side's
 * line comes in as MSG_PRIVATE_RECEIVED and is logged under nick, with the time the message
 * carries or else the present time.
 */
#include "windows/people/MessageWindow.h"

#include "kits/app/Message.h"
#include "kits/interface/TextControl.h"
#include "people/PeopleCommands.h"
#include "people/PeopleMessages.h"
#include "people/PeopleTexts.h"
#include "search/SearchMessages.h"
#include "windows/people/ChatLog.h"
#include "windows/people/PeopleColors.h"

namespace {

// Sent by the field (Enter) and the Send button.
constexpr uint32 kSendLine = 'PEsl';

} // namespace

MessageWindow::MessageWindow(BRect frame, const char* nick, const char* ownNick,
                             PeopleCommands& commands, ConversationStore* store, bool online)
    : ConversationWindow(frame, TitleFor(nick).c_str(), ownNick, commands),
      nick(nick != nullptr ? nick : "") {
    const BRect bounds = Bounds();
    // this->nick is the member, which is empty when the parameter of the same name is null; the
    // store files the lines under it.
    AddConversation(BRect(10, 10, bounds.right - 10 - 14, bounds.bottom - 50), store,
                    ConversationStore::Kind::User, this->nick, online);
    AddSendLine(bounds.right, kSendLine);
    messageField->MakeFocus(true);
}

MessageWindow::~MessageWindow() = default;

// Being static, it can make the title for the base class before any member is constructed.
std::string MessageWindow::TitleFor(const char* nick) {
    return std::string("Message ") + ShownText(nick != nullptr ? nick : "");
}

void MessageWindow::MessageReceived(BMessage* message) {
    switch (message->what) {
    case kSendLine:
        Send();
        break;
    case MSG_CONNECTION_CHANGED:
        // WentOffline has already logged the change, so its result needs no further step here.
        WentOffline(message);
        break;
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
    const std::string text = TakeLineToSend();
    // Empty stands for nothing written as well as for being offline; commands is not called in
    // either case.
    if (text.empty())
        return;
    commands.SendPrivate(nick, text);
}
