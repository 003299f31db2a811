/*
 * Runs the window of one joined channel: its topic, the conversation and a sorted list of members.
 * Server messages update these parts on the window thread, while typed lines go out through
 * commands. Each sent line is also kept in pendingEchoes, so that the server's copy of it can be
 * recognised and not shown as a new line. Adding and removing members both rely on FindMember, and
 * so on the list staying in its order. Closing the window leaves the channel, unless the server
 * has already ended the membership.
 */
#include "windows/people/ChannelWindow.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

#include "kits/app/Message.h"
#include "kits/interface/Box.h"
#include "kits/interface/Button.h"
#include "kits/interface/ListView.h"
#include "kits/interface/ScrollView.h"
#include "kits/interface/StringItem.h"
#include "kits/interface/TextControl.h"
#include "kits/interface/TextView.h"
#include "people/PeopleCommands.h"
#include "people/PeopleMessages.h"
#include "people/PeopleTexts.h"
#include "search/SearchMessages.h"
#include "windows/people/ChatLog.h"
#include "windows/people/NickItem.h"
#include "windows/people/PeopleColors.h"
#include "windows/people/PeopleLists.h"
#include "windows/people/PersonMenu.h"

namespace {

constexpr uint32 kSendLine = 'PEcl';
constexpr float kMemberWidth = 150;

} // namespace

ChannelWindow::ChannelWindow(BRect frame, const char* channel, const char* ownNick,
                             PeopleCommands& commands, ConversationStore* store, bool startOnline)
    : ConversationWindow(frame, ShownText(channel != nullptr ? channel : "").c_str(), ownNick,
                         commands),
      channel(channel != nullptr ? channel : "") {
    const BRect bounds = Bounds();

    const BRect topicFrame(10, 10, bounds.right - 10, 30);
    topicView = new BTextView(topicFrame, "Topic", BRect(0, 0, topicFrame.Width(), 20),
                              B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP, B_WILL_DRAW);
    topicView->MakeEditable(false);
    topicView->SetWordWrap(false);
    coveringView->AddChild(topicView);

    // With the right edge at 600 the members run from 426 to 576, and the conversation from 10 to
    // 402.
    const float membersLeft = bounds.right - 10 - 14 - kMemberWidth;
    // The parameter hides the member of the same name and may be null; this->channel is the copy
    // that never is.
    AddConversation(BRect(10, 40, membersLeft - 10 - 14, bounds.bottom - 50), store,
                    ConversationStore::Kind::Channel, this->channel, startOnline);

    memberList =
        new BListView(BRect(membersLeft, 40, bounds.right - 10 - 14, bounds.bottom - 50), "Members",
                      B_SINGLE_SELECTION_LIST, B_FOLLOW_RIGHT | B_FOLLOW_TOP_BOTTOM);
    coveringView->AddChild(new BScrollView("scrollMembers", memberList,
                                           B_FOLLOW_RIGHT | B_FOLLOW_TOP_BOTTOM, 0, false, true));
    AddPersonMenu(
        memberList,
        [this](int32 index) {
            const char* nick = MemberAt(index);
            // An empty string stands for no row at that index.
            return nick != nullptr ? std::string(nick) : std::string();
        },
        [this](const std::string& nick) { return inHotlist && inHotlist(nick); });

    AddSendLine(bounds.right - 90, kSendLine);
    leaveButton = new BButton(
        BRect(bounds.right - 90, bounds.bottom - 32, bounds.right - 10, bounds.bottom - 10),
        "cmdLeave", "Leave", new BMessage(B_QUIT_REQUESTED), B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM);
    coveringView->AddChild(leaveButton);
    messageField->MakeFocus(true);
}

ChannelWindow::~ChannelWindow() {
    DeleteRows(memberList);
}

void ChannelWindow::MessageReceived(BMessage* message) {
    switch (message->what) {
    case kSendLine:
        Send();
        break;
    case MSG_CONNECTION_CHANGED:
        if (WentOffline(message)) {
            // The server forgets who was in the channel; a rejoin lists them anew.
            DeleteRows(memberList);
            // Echoes of lines sent before the break are no longer waited for. A leftover entry
            // could swallow a later line with the same text.
            pendingEchoes.clear();
        }
        break;
    case MSG_CHANNEL_TOPIC:
        SetTopic(message);
        break;
    case MSG_CHANNEL_MEMBER:
        AddMember(message);
        break;
    case MSG_CHANNEL_MEMBER_LEFT:
        RemoveMember(message);
        break;
    case MSG_CHANNEL_SAID:
        Said(message);
        break;
    case MSG_CHANNEL_PARTED:
        // Must be set before Quit, which would otherwise ask to leave a channel the server has
        // already taken us out of.
        partedByServer = true;
        Quit();
        break;
    default:
        // The members' menu is passed on.
        if (!PassPersonCommand(message, commands))
            BWindow::MessageReceived(message);
        break;
    }
}

void ChannelWindow::Quit() {
    if (!partedByServer)
        commands.PartChannel(channel);
    BWindow::Quit();
}

int32 ChannelWindow::CountMembers() const {
    return memberList->CountItems();
}

// The pointer leads into the row's own string, so it is good only until that row is deleted. An
// index outside the list gives null.
const char* ChannelWindow::MemberAt(int32 index) const {
    const auto* row = static_cast<NickItem*>(memberList->ItemAt(index));
    return row != nullptr ? row->nick.c_str() : nullptr;
}

// The line is queued before it is sent, so its echo can't arrive ahead of the entry. At the limit
// the oldest entry is given up, and an echo of that one would then be shown.
void ChannelWindow::Send() {
    const std::string text = TakeLineToSend();
    if (text.empty())
        return;
    pendingEchoes.push_back(text);
    if (pendingEchoes.size() > kMaxPendingEchoes)
        pendingEchoes.pop_front();
    commands.SayInChannel(channel, text);
}

void ChannelWindow::SetTopic(BMessage* message) {
    const char* topic = nullptr;
    if (message->FindString("topic", &topic) != B_OK)
        return;
    const std::string shown = ShownText(topic);
    topicView->SetText(shown.c_str());
    chatLog->AddLine(FormatChatNotice(TimeStamp(MessageTime(message)), "Topic: " + shown),
                     kNoticeLineColor);
}

// Binary search for the first row that does not sort before nick. Returns its index on an exact
// match, else -1 minus the place where nick belongs; a plain minus would make place 0 look like a
// match at row 0. With "amy", "Bob" and "carl" listed, "bea" belongs at 1 and gives -2, which
// AddMember turns back into 1.
int32 ChannelWindow::FindMember(const std::string& nick) const {
    // Sorted by name without regard to case, then by bytes.
    auto before = [](const char* a, const char* b) {
        const int folded = strcasecmp(a, b);
        // The byte comparison settles names that differ only in case, so "Bob" and "bob" are two
        // members with a fixed order, "Bob" first.
        return folded != 0 ? folded < 0 : std::strcmp(a, b) < 0;
    };
    int32 low = 0;
    int32 high = memberList->CountItems();
    while (low < high) {
        const int32 middle = low + (high - low) / 2;
        if (before(MemberAt(middle), nick.c_str()))
            low = middle + 1;
        else
            high = middle;
    }
    if (low < memberList->CountItems() && nick == MemberAt(low))
        return low;
    return -1 - low;
}

void ChannelWindow::AddMember(BMessage* message) {
    const char* nick = nullptr;
    if (message->FindString("nick", &nick) != B_OK)
        return;
    const int32 found = FindMember(nick);
    // A nick already listed is not added twice, though its arrival is still announced when the
    // message asks for it.
    if (found < 0)
        memberList->AddItem(new NickItem(nick), -1 - found);
    bool announce = false;
    if (message->FindBool("announce", &announce) == B_OK && announce)
        chatLog->AddLine(
            FormatChatNotice(TimeStamp(MessageTime(message)), ShownText(nick) + " joined"),
            kNoticeLineColor);
}

void ChannelWindow::RemoveMember(BMessage* message) {
    const char* nick = nullptr;
    if (message->FindString("nick", &nick) != B_OK)
        return;
    const int32 found = FindMember(nick);
    // A nick that is not listed removes nothing, but the notice that it left is still written.
    if (found >= 0)
        (void)memberList->DeleteItem(found);
    chatLog->AddLine(FormatChatNotice(TimeStamp(MessageTime(message)), ShownText(nick) + " left"),
                     kNoticeLineColor);
}

void ChannelWindow::Said(BMessage* message) {
    const char* nick = nullptr;
    const char* text = nullptr;
    if (message->FindString("nick", &nick) != B_OK || message->FindString("text", &text) != B_OK)
        return;
    // Only lines under our own nick can be echoes. One that matches no pending entry is shown like
    // anybody else's.
    if (ownNick == nick) {
        const auto echo = std::find(pendingEchoes.begin(), pendingEchoes.end(), text);
        if (echo != pendingEchoes.end()) {
            // Drops the match and all entries before it, since their echoes are taken as never
            // coming. With "a", "b" and "c" pending, an echo of "b" leaves "c". Of two equal lines
            // only the first goes, and the second waits for its own echo.
            pendingEchoes.erase(pendingEchoes.begin(), echo + 1);
            return;
        }
    }
    chatLog->AddLine(FormatChatLine(TimeStamp(MessageTime(message)), nick, text), kTheirLineColor);
}
