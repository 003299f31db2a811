#pragma once

#include <string>

#include "kits/interface/Window.h"
#include "kits/support/SupportDefs.h"

class BBox;
class BButton;
class BMessage;
class BStringView;
class ResultList;
class SearchCommands;

// The files one user shares, titled "Files of <nick>": the search window's
// sortable result list, grouped by folder (sorted by the Folder column, then
// by name), a Get button and a line that tells how the listing goes. Files
// arrive as MSG_BROWSE_ENTRY result lines and end with MSG_BROWSE_END;
// MSG_BROWSE_OFFLINE says the user is not online. The Connection column
// shows the user's line speed once it is known (the constructor's, or
// MSG_BROWSE_SPEED). Several rows may be selected: Get (or Enter, a double
// click, the row menu's Get) asks commands to get each, as the search
// window does.
class BrowseWindow : public BWindow {
public:
    // speed: the user's connection-speed code, -1 while it is not known.
    BrowseWindow(BRect frame, const char* nick, SearchCommands& commands, int32 speed = -1);
    ~BrowseWindow() override;

    // "Files of <nick>".
    static std::string TitleFor(const char* nick);
    // The status line's texts.
    static std::string CountText(int32 count);
    static std::string OfflineText(const std::string& nick);
    static constexpr const char* kListingText = "Asking for the list of files...";

    // Runs on the window thread.
    void MessageReceived(BMessage* message) override;

    // Whether the list has ended (or the user was not online). Window locked.
    bool Ended() const { return ended; }

    const std::string nick;
    BBox* coveringView = nullptr;
    BButton* getButton = nullptr;
    BStringView* countLine = nullptr;
    BStringView* selectionLine = nullptr;
    ResultList* results = nullptr;
    SearchCommands& commands;

private:
    // Window thread.
    void AddEntry(BMessage* message);
    void Get();
    void SetSpeed(int32 code);
    void UpdateCountLine();

    int32 speed;
    bool ended = false;
    bool offline = false;
};
