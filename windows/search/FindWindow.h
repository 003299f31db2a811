#pragma once

#include <string>

#include "kits/interface/Window.h"
#include "kits/support/SupportDefs.h"

class BBox;
class BButton;
class BListView;
class HolderCommands;
class SearchCommands;
class BMenuField;
class BMessage;
class BPopUpMenu;
class BStringView;
class BTextControl;
class InfoHeader;
class MP3;
class ResultList;
struct SearchFilters;

// The search window: artist, song and maximum count, the filters the server
// applies (least bitrate, least line speed, frequency), the Find and Get
// buttons, a filter field that narrows the rows shown, a line that counts
// the results, and the sortable column list of results, in which several
// rows may be selected. Enter in a field searches as Find does; Get, Enter
// in the list or a double click fetch every selected file, each from the
// holder with the fastest line, the other holders of the same file going
// with the request as "OtherResultLine" lines. Browse, Who Is and Message
// ask about the selected result's holder (MSG_BROWSE_USER, MSG_WHOIS_USER,
// MSG_SHOW_MESSAGE with its "nick"); a right click on a row offers Get,
// Browse User, Who Is, Message, Add To Hotlist (MSG_HOTLIST_ADD) and Copy
// Name for it. Its commands go to the search and holder commands it was
// given; results, the end of a search and the state of the server
// connection arrive as messages.
class FindWindow : public BWindow {
public:
    // commands and holders must outlive the window.
    FindWindow(BRect frame, const char* title, SearchCommands& commands, HolderCommands& holders);
    ~FindWindow() override;

    // Runs on the window thread.
    void MessageReceived(BMessage* message) override;
    // Runs on the window thread.
    void Quit() override;

    // The query for the three fields and the filters. Runs on the window thread.
    std::string CreateFindString();
    // The filters the menus name. Window locked.
    SearchFilters Filters() const;
    // The download request for a stored result line. Runs on the window thread.
    std::string CreateGetString(const char* line);
    // Adds one result line of length bytes (not necessarily terminated) as a
    // row at its sorted place; a line without a quoted file name is
    // dropped. Any thread: takes the window's lock for the change.
    void AddToList(const char* text, unsigned short length);
    // Runs on the window thread, which holds the window's lock.
    void LockFind();
    // Any thread: takes the window's lock.
    void UnlockFind();
    // Whether the server connection is up, which the count line tells
    // after a Find. A new window takes it to be up. Any thread: takes the
    // window's lock.
    void SetConnected(bool connected);

    // The count line's texts: the results, and, while the filter field
    // narrows them, the rows shown of them ("3 of 12 results").
    static std::string CountText(int32 count);
    static std::string CountText(int32 shown, int32 count);
    static constexpr const char* kSearchingText = "Searching...";
    static constexpr const char* kOfflineText =
        "Not connected: the search is sent when you connect";

    // Shading of the next result row; flipped before each result.
    // Window thread only.
    bool shaded = true;
    BBox* coveringView = nullptr;
    ResultList* results = nullptr;
    // The list and the header inside results.
    BListView* resultList = nullptr;
    BTextControl* artistField = nullptr;
    BTextControl* songField = nullptr;
    BTextControl* maxField = nullptr;
    InfoHeader* infoHeader = nullptr;
    BButton* findButton = nullptr;
    BButton* getButton = nullptr;
    BButton* browseButton = nullptr;
    BButton* whoisButton = nullptr;
    BButton* messageButton = nullptr;
    // Under the buttons: the count of results, and the selected row's size.
    BStringView* countLine = nullptr;
    BStringView* selectionLine = nullptr;
    // The server's filters, each with "Any" first.
    BMenuField* bitrateField = nullptr;
    BMenuField* speedField = nullptr;
    BMenuField* frequencyField = nullptr;
    // Narrows the rows shown, without asking the server again.
    BTextControl* filterField = nullptr;
    // What a right click on a row opens; owned by the list.
    BPopUpMenu* rowMenu = nullptr;
    SearchCommands& commands;
    HolderCommands& holders;

private:
    void Find(BMessage* message);
    void Get(BMessage* message);
    // Posts what with the selected result's holder as "nick"; nothing
    // without a selection.
    void AskAboutHolder(uint32 what);
    // Asks what about nick, whose line speed is speed (-1: not known).
    void AskAbout(uint32 what, const std::string& nick, int32 speed = -1);
    void AddFilterMenus();
    void AddRowMenu();
    void EmptyList();
    // The count line for the current state. Window locked.
    void UpdateCountLine();

    // From a Find until the end of its results. Window locked.
    bool searching = false;
    bool connected = true;
    // The holder of the row the row menu was opened on, as the line names it.
    std::string menuHolder;
    int32 menuHolderSpeed = -1;
};
