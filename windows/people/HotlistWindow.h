#pragma once

#include <string>
#include <vector>

#include "kits/interface/Window.h"
#include "kits/support/SupportDefs.h"
#include "windows/people/HotlistItem.h"

class BBox;
class BButton;
class BListView;
class BMessage;
class BTextControl;
class PeopleCommands;

// The "Hotlist" window: the names the user follows, each online or offline
// (with its speed while online). Add and Remove change the list and tell
// commands; a double click on a name asks commands for a conversation with
// it. A right click on a name
// offers Message, Who Is, Browse and Remove From Hotlist. States arrive as
// MSG_HOTLIST_STATE.
class HotlistWindow : public BWindow {
public:
    HotlistWindow(BRect frame, const std::vector<HotlistEntry>& entries, PeopleCommands& commands);
    ~HotlistWindow() override;

    // Runs on the window thread.
    void MessageReceived(BMessage* message) override;

    // The row of nick, or null. Window locked.
    HotlistItem* RowOf(const std::string& nick) const;

    BBox* coveringView = nullptr;
    BListView* nameList = nullptr;
    BTextControl* nickField = nullptr;
    BButton* addButton = nullptr;
    BButton* removeButton = nullptr;
    PeopleCommands& commands;

private:
    // Window thread.
    void Add();
    void Remove();
    void RemoveNick(const std::string& nick);
    void SetState(BMessage* message);
    void AskForMessage(BMessage* message);
};
