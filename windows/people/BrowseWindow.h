#pragma once

#include <string>

#include "kits/interface/Window.h"
#include "kits/support/SupportDefs.h"

class BBox;
class BButton;
class BLooper;
class BMessage;
class BStringView;
class ResultList;

// The files one user shares, titled "Files of <nick>": the search window's
// sortable result list, a Get button and a line that tells how the listing
// goes. Files arrive as MSG_BROWSE_ENTRY result lines and end with
// MSG_BROWSE_END; MSG_BROWSE_OFFLINE says the user is not online. Get (or a
// double click on a row) sends the target MSG_GET with the "GetString" and
// the "ResultLine", as the search window does.
class BrowseWindow : public BWindow {
public:
    BrowseWindow(BRect frame, const char* nick, BLooper* target);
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
    BLooper* target = nullptr;

private:
    // Window thread.
    void AddEntry(BMessage* message);
    void Get();
    void UpdateCountLine();

    bool ended = false;
    bool offline = false;
};
