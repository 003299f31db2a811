#pragma once

#include <deque>
#include <functional>
#include <string>

#include "kits/support/SupportDefs.h"
#include "windows/people/ConversationWindow.h"

class BButton;
class BListView;
class BMessage;
class BTextView;
class ConversationStore;
class PeopleCommands;

// One joined channel, titled with its name: the topic, the conversation,
// the members and a field for the next line. Lines the user writes are
// said through commands; closing the window (or Leave) leaves the channel,
// unless the server parted us first (MSG_CHANNEL_PARTED), which closes the
// window. A right click on a member offers Message, Who Is, Browse and Add
// To (or Remove From) Hotlist, asked of commands for the member. With a store, the lines said
// before show first and every line is kept there. MSG_CONNECTION_CHANGED
// ("connected") tells the window whether the server is there; while it is
// not, the window says so, lists no members, and a line the user sends
// stays in the field.
class ChannelWindow : public ConversationWindow {
public:
    // Lines sent and not yet seen coming back from the server.
    static constexpr size_t kMaxPendingEchoes = 32;

    // ownNick is the user's own name, shown on the lines the user writes.
    // store, when given, must outlive the window.
    ChannelWindow(BRect frame, const char* channel, const char* ownNick, PeopleCommands& commands,
                  ConversationStore* store = nullptr, bool online = true);
    ~ChannelWindow() override;

    // Runs on the window thread.
    void MessageReceived(BMessage* message) override;
    // Runs on the window thread.
    void Quit() override;

    // The members in the order shown, sorted by name. Window locked.
    int32 CountMembers() const;
    const char* MemberAt(int32 index) const;

    // Whether nick is on the user's hotlist, for the members' menu; runs on
    // the window thread. Unset: nobody is. Set before the window is shown.
    std::function<bool(const std::string& nick)> inHotlist;

    const std::string channel;
    BTextView* topicView = nullptr;
    BListView* memberList = nullptr;
    BButton* leaveButton = nullptr;

private:
    // Window thread.
    void Send();
    void SetTopic(BMessage* message);
    void AddMember(BMessage* message);
    void RemoveMember(BMessage* message);
    void Said(BMessage* message);
    // The row of nick, or the index to insert it at (as -1 - index).
    int32 FindMember(const std::string& nick) const;

    // Our own lines, in the order sent: the server may relay each back to
    // us, and a relayed line already shown is not shown twice.
    std::deque<std::string> pendingEchoes;
    bool partedByServer = false;
};
