#pragma once

#include <string>

#include "kits/interface/Window.h"
#include "kits/support/SupportDefs.h"

class BBox;
class BButton;
class BListView;
class BLooper;
class BMessage;
class BTextControl;

// The "Channels" window: the server's channels with their users and topics,
// and a field for a channel name. Join sends MSG_JOIN_CHANNEL for the
// selected row, or without a selection for the typed name; typing clears the
// selection, Enter joins the typed name and a double click the row's.
// Refresh empties the list and sends MSG_LIST_CHANNELS; it stays disabled
// until MSG_CHANNEL_LIST_END. Rows arrive as MSG_CHANNEL_LIST_ENTRY.
class ChannelListWindow : public BWindow {
public:
    ChannelListWindow(BRect frame, BLooper* target);
    ~ChannelListWindow() override;

    // Runs on the window thread.
    void MessageReceived(BMessage* message) override;

    BBox* coveringView = nullptr;
    BListView* channelList = nullptr;
    BTextControl* channelField = nullptr;
    BButton* joinButton = nullptr;
    BButton* refreshButton = nullptr;
    BLooper* target = nullptr;

private:
    // Window thread.
    void Join(const std::string& channel);
    void Refresh();
    void AddRow(BMessage* message);
    void EmptyList();
};
