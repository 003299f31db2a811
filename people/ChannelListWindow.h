#pragma once

#include "kits/interface/Window.h"
#include "kits/support/SupportDefs.h"

class BBox;
class BButton;
class BListView;
class BLooper;
class BMessage;
class BTextControl;

// The "Channels" window: the server's channels with their users and topics,
// and a channel name to join. Selecting a row puts its name in the field;
// Join (or a double click) sends MSG_JOIN_CHANNEL for the field's name.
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
    void Join();
    void Refresh();
    void AddRow(BMessage* message);
    void Selected();
    void EmptyList();
};
