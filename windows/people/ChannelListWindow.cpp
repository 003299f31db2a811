/*
 * Lists channels and turns a choice, by row or by typed name, into a join request. Every way of
 * joining ends in Join, which checks the name before the command goes out. Rows come in one
 * message at a time between a request and its end message, and the disabled Refresh button marks
 * that span. The list view does not own its rows, so the window deletes them on a refresh and when
 * it is destroyed.
 */
#include "windows/people/ChannelListWindow.h"

#include <string>

#include "kits/app/Message.h"
#include "kits/interface/Box.h"
#include "kits/interface/Button.h"
#include "kits/interface/ListView.h"
#include "kits/interface/TextControl.h"
#include "people/PeopleCommands.h"
#include "people/PeopleMessages.h"
#include "server/PeopleProtocol.h"
#include "windows/common/CoveringView.h"
#include "windows/people/ChannelItem.h"
#include "windows/people/PeopleLists.h"

namespace {

constexpr uint32 kJoin = 'PElj';
constexpr uint32 kJoinTyped = 'PElt';
constexpr uint32 kJoinRow = 'PElw';
constexpr uint32 kTyped = 'PEly';
constexpr uint32 kRefresh = 'PElr';

} // namespace

ChannelListWindow::ChannelListWindow(BRect frame, PeopleCommands& commands)
    : BWindow(frame, "Channels", B_DOCUMENT_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, 0,
              B_CURRENT_WORKSPACE),
      commands(commands) {
    coveringView = AddCoveringView(this);

    channelField = new BTextControl(BRect(10, 10, 220, 28), "txtChannel", "Channel: ", "",
                                    new BMessage(kJoinTyped), B_FOLLOW_LEFT | B_FOLLOW_TOP);
    channelField->SetModificationMessage(new BMessage(kTyped));
    coveringView->AddChild(channelField);
    joinButton =
        new BButton(BRect(230, 10, 300, 28), "cmdJoin", "Join", new BMessage(kJoin), B_FOLLOW_NONE);
    refreshButton = new BButton(BRect(310, 10, 390, 28), "cmdRefresh", "Refresh",
                                new BMessage(kRefresh), B_FOLLOW_NONE);
    coveringView->AddChild(joinButton);
    coveringView->AddChild(refreshButton);

    channelList = AddListUnderControls(coveringView, "ChannelList", "scrollChannels", kJoinRow);
    // The list is asked for when the window opens.
    refreshButton->SetEnabled(false);
}

// Runs before the base class takes the views down, while channelList can still be read.
ChannelListWindow::~ChannelListWindow() {
    EmptyList();
}

void ChannelListWindow::MessageReceived(BMessage* message) {
    switch (message->what) {
    case kJoin: {
        // Without a selection CurrentSelection gives -1, for which ItemAt returns null, and the
        // typed text is used instead.
        const auto* row =
            static_cast<ChannelItem*>(channelList->ItemAt(channelList->CurrentSelection(0)));
        Join(row != nullptr ? row->channel : std::string(channelField->Text()));
        break;
    }
    case kJoinTyped:
        Join(channelField->Text());
        break;
    case kJoinRow: {
        // Stays -1 when the message has no index, so no row is found and nothing is joined.
        int32 index = -1;
        (void)message->FindInt32("index", &index);
        const auto* row = static_cast<ChannelItem*>(channelList->ItemAt(index));
        if (row != nullptr)
            Join(row->channel);
        break;
    }
    case kTyped:
        // A row still selected would win over the typed name when Join is pressed.
        channelList->DeselectAll();
        break;
    case kRefresh:
        Refresh();
        break;
    case MSG_CHANNEL_LIST_ENTRY:
        AddRow(message);
        break;
    case MSG_CHANNEL_LIST_END:
        refreshButton->SetEnabled(true);
        break;
    default:
        BWindow::MessageReceived(message);
        break;
    }
}

void ChannelListWindow::Join(const std::string& channel) {
    if (!IsNameToken(channel))
        return;
    commands.JoinChannel(channel);
}

// The old rows go first, or the new listing would be added below them. With the button disabled, a
// second listing can't be asked for from here and mix its rows with the first.
void ChannelListWindow::Refresh() {
    EmptyList();
    refreshButton->SetEnabled(false);
    commands.ListChannels();
}

// Only the channel name is required. A missing topic becomes an empty text and a missing user
// count shows as 0.
void ChannelListWindow::AddRow(BMessage* message) {
    const char* channel = nullptr;
    const char* topic = nullptr;
    int32 users = 0;
    if (message->FindString("channel", &channel) != B_OK)
        return;
    if (message->FindString("topic", &topic) != B_OK)
        topic = "";
    (void)message->FindInt32("users", &users);
    channelList->AddItem(new ChannelItem(channel, users, topic));
}

void ChannelListWindow::EmptyList() {
    DeleteRows(channelList);
}
