#pragma once

#include <string>

#include "kits/interface/Window.h"
#include "kits/support/SupportDefs.h"

class BBox;
class BButton;
class BListView;
class BMessage;
class BTextControl;
class PeopleCommands;

// The "Channels" window: the server's channels with their users and topics,
// and a field for a channel name. Join asks commands to join the
// selected row, or without a selection for the typed name; typing clears the
// selection, Enter joins the typed name and a double click the row's.
// Refresh empties the list and asks commands for it again; it stays disabled
// until MSG_CHANNEL_LIST_END. Rows arrive as MSG_CHANNEL_LIST_ENTRY.
class ChannelListWindow : public BWindow {
public:
    ChannelListWindow(BRect frame, PeopleCommands& commands);
    ~ChannelListWindow() override;

    // Runs on the window thread.
    void MessageReceived(BMessage* message) override;

    BBox* coveringView = nullptr;
    BListView* channelList = nullptr;
    BTextControl* channelField = nullptr;
    BButton* joinButton = nullptr;
    BButton* refreshButton = nullptr;
    PeopleCommands& commands;

private:
    // Window thread.
    void Join(const std::string& channel);
    void Refresh();
    void AddRow(BMessage* message);
    void EmptyList();
};
