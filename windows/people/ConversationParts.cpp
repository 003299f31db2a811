/*
 * Builds the text view and the entry field of a conversation window, and writes two kinds of line
 * to its log: the user's own, and notices that the connection went or came back. Both are stamped
 * with the present time. Own lines reach the store when the log has one, while the notices are
 * added with kept false and are only shown.
 */
#include "windows/people/ConversationParts.h"

#include <ctime>

#include "kits/app/Message.h"
#include "kits/interface/ScrollView.h"
#include "kits/interface/TextControl.h"
#include "kits/interface/TextView.h"
#include "people/PeopleTexts.h"
#include "windows/people/ChatLog.h"
#include "windows/people/PeopleColors.h"

BTextView* AddConversationView(BView* parent, BRect frame) {
    auto* view = new BTextView(frame, "Conversation", BRect(0, 0, frame.Width(), frame.Height()),
                               B_FOLLOW_ALL, B_WILL_DRAW | B_FRAME_EVENTS);
    view->MakeEditable(false);
    view->SetStylable(true);
    parent->AddChild(new BScrollView("scrollConversation", view, B_FOLLOW_ALL, 0, false, true));
    return view;
}

BTextControl* AddMessageField(BView* parent, BRect frame, uint32 command) {
    auto* field = new BTextControl(frame, "txtMessage", "", "", new BMessage(command),
                                   B_FOLLOW_LEFT_RIGHT | B_FOLLOW_BOTTOM);
    field->SetDivider(0);
    parent->AddChild(field);
    return field;
}

std::string TakeOwnLine(BTextControl* field, ChatLog& log, const std::string& ownNick) {
    std::string text = field->Text();
    if (text.empty())
        return text;
    log.AddLine(FormatChatLine(TimeStamp(std::time(nullptr)), ownNick, text), kOurLineColor);
    field->SetText("");
    return text;
}

// online is the caller's own state and is updated here, so a repeated report of the same state
// adds no second notice.
bool ShowConnectionChange(ChatLog& log, bool& online, bool nowOnline) {
    if (online == nowOnline)
        return false;
    online = nowOnline;
    log.AddLine(
        FormatChatNotice(TimeStamp(std::time(nullptr)), nowOnline ? kOnlineNotice : kOfflineNotice),
        kNoticeLineColor, false);
    return true;
}
