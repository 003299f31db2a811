#pragma once

#include <string>

#include "kits/interface/Window.h"
#include "kits/support/SupportDefs.h"

class BBox;
class BListView;
class BMessage;
class PeopleCommands;

// The "Unread Conversations" window: the names whose messages came while
// too many conversation windows had just opened by themselves, each with
// how many wait for it (MSG_UNREAD_HELD), until its conversation is opened
// (MSG_UNREAD_TAKEN). A double click on a name asks commands for its
// conversation, where the waiting messages show.
class UnreadWindow : public BWindow {
public:
    UnreadWindow(BRect frame, PeopleCommands& commands);
    ~UnreadWindow() override;

    // Runs on the window thread.
    void MessageReceived(BMessage* message) override;

    // The row of nick, or -1. Window locked.
    int32 RowOf(const std::string& nick) const;

    BBox* coveringView = nullptr;
    BListView* nameList = nullptr;
    PeopleCommands& commands;
};
