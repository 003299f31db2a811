#include "people/MessageWindow.h"

#include <ctime>

#include "kits/app/Looper.h"
#include "kits/app/Message.h"
#include "kits/interface/Box.h"
#include "kits/interface/Button.h"
#include "kits/interface/ScrollView.h"
#include "kits/interface/TextControl.h"
#include "kits/interface/TextView.h"
#include "people/ChatLog.h"
#include "people/PeopleColors.h"
#include "people/PeopleMessages.h"
#include "people/PeopleTexts.h"

namespace {

// Sent by the field (Enter) and the Send button.
constexpr uint32 kSendLine = 'PEsl';

} // namespace

MessageWindow::MessageWindow(BRect frame, const char* nick, const char* ownNick, BLooper* target)
    : BWindow(frame, TitleFor(nick).c_str(), B_DOCUMENT_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, 0,
              B_CURRENT_WORKSPACE),
      nick(nick != nullptr ? nick : ""), ownNick(ownNick != nullptr ? ownNick : ""),
      target(target) {
    const BRect bounds = Bounds();
    coveringView = new BBox(bounds, "CoveringView", B_FOLLOW_ALL,
                            B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE_JUMP, B_NO_BORDER);
    AddChild(coveringView);

    const BRect textFrame(10, 10, bounds.right - 10 - 14, bounds.bottom - 50);
    conversation =
        new BTextView(textFrame, "Conversation", BRect(0, 0, textFrame.Width(), textFrame.Height()),
                      B_FOLLOW_ALL, B_WILL_DRAW | B_FRAME_EVENTS);
    conversation->MakeEditable(false);
    conversation->SetStylable(true);
    coveringView->AddChild(
        new BScrollView("scrollConversation", conversation, B_FOLLOW_ALL, 0, false, true));
    chatLog = std::make_unique<ChatLog>(conversation, kMaxLines);

    messageField = new BTextControl(
        BRect(10, bounds.bottom - 32, bounds.right - 100, bounds.bottom - 10), "txtMessage", "", "",
        new BMessage(kSendLine), B_FOLLOW_LEFT_RIGHT | B_FOLLOW_BOTTOM);
    messageField->SetDivider(0);
    coveringView->AddChild(messageField);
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
    const std::string text = messageField->Text();
    if (text.empty())
        return;
    chatLog->AddLine(FormatChatLine(TimeStamp(std::time(nullptr)), ownNick, text), kOurLineColor);
    messageField->SetText("");
    BMessage send(MSG_SEND_PRIVATE);
    send.AddString("nick", nick.c_str());
    send.AddString("text", text.c_str());
    if (target != nullptr)
        target->PostMessage(&send);
}
