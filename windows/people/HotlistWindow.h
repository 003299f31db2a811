#pragma once

#include <string>
#include <vector>

#include "kits/interface/Window.h"
#include "kits/support/SupportDefs.h"
#include "windows/people/HotlistItem.h"

class BBox;
class BButton;
class BListView;
class BLooper;
class BMessage;
class BTextControl;

// The "Hotlist" window: the names the user follows, each online or offline
// (with its speed while online). Add and Remove change the list and tell the
// target (MSG_HOTLIST_ADD, MSG_HOTLIST_REMOVE); a double click on a name asks
// for a conversation with it (MSG_SHOW_MESSAGE). A right click on a name
// offers Message, Who Is, Browse and Remove From Hotlist. States arrive as
// MSG_HOTLIST_STATE.
class HotlistWindow : public BWindow {
public:
    HotlistWindow(BRect frame, const std::vector<HotlistEntry>& entries, BLooper* target);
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
    BLooper* target = nullptr;

private:
    // Window thread.
    void Add();
    void Remove();
    void RemoveNick(const std::string& nick);
    void SetState(BMessage* message);
    void AskForMessage(BMessage* message);
    void Tell(uint32 what, const std::string& nick);
};
