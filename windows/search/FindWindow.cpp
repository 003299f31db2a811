/*
 * Runs a search form and its result list. Find sends the fields and menu choices through
 * SearchCommands and disables the Find button until MSG_UNLOCK_FIND; meanwhile each MSG_ADD_RESULT
 * line is parsed into an MP3 record and added to the list. Get picks a holder for each selected
 * file, and the user commands go to HolderCommands with a nick taken from the result line. The
 * searching and connected flags, together with the list's counts, decide what the count line says,
 * so code that changes any of them calls UpdateCountLine afterwards.
 */
#include "windows/search/FindWindow.h"

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "kits/app/Application.h"
#include "kits/app/Message.h"
#include "kits/interface/Box.h"
#include "kits/interface/Button.h"
#include "kits/interface/Font.h"
#include "kits/interface/ListView.h"
#include "kits/interface/MenuField.h"
#include "kits/interface/MenuItem.h"
#include "kits/interface/PopUpMenu.h"
#include "kits/interface/StringView.h"
#include "kits/interface/TextControl.h"
#include "search/HolderCommands.h"
#include "search/SearchCommands.h"
#include "search/SearchMessages.h"
#include "search/SearchTexts.h"
#include "search/UserCommands.h"
#include "windows/common/CoveringView.h"
#include "windows/common/InfoHeader.h"
#include "windows/common/MP3.h"
#include "windows/common/ResultList.h"
#include "windows/common/ResultParts.h"

namespace {

// The list's selection changed: the selection line follows.
constexpr uint32 kResultSelected = 'FWsl';
// The filter field's text changed.
constexpr uint32 kFilterChanged = 'FWfc';
// A filter menu's item was picked; it carries "value".
constexpr uint32 kFilterPicked = 'FWfp';
// The row menu's commands about the row it was opened on.
constexpr uint32 kMenuBrowse = 'FWmb';
constexpr uint32 kMenuWhois = 'FWmw';
constexpr uint32 kMenuMessage = 'FWmm';
constexpr uint32 kMenuHotlist = 'FWmh';
constexpr uint32 kMenuCopyName = 'FWmc';

// Offered as lower limits: 128 becomes "at least 128 kbps" and carries 128.
constexpr int32 kBitrates[] = {64, 96, 112, 128, 160, 192, 256, 320};
// Offered as plain rates, without the "at least" of the bitrates.
constexpr int32 kFrequencies[] = {22050, 32000, 44100, 48000};
// The speed menu offers codes 1 up to this one; 0 is left for "Any".
constexpr int32 kFastestCode = 10;

BMenuItem* ValueItem(const std::string& label, int32 value) {
    auto* message = new BMessage(kFilterPicked);
    message->AddInt32("value", value);
    return new BMenuItem(label.c_str(), message);
}

// A menu field whose items carry their value, "Any" (0) first and marked.
BMenuField* AddFilterField(BView* parent, BRect frame, const char* name, const char* label,
                           const std::vector<std::pair<std::string, int32>>& choices) {
    // Relies on the pop-up's default radio mode, which keeps one item marked for MarkedValue to
    // find.
    auto* menu = new BPopUpMenu("Any");
    auto* any = ValueItem("Any", 0);
    menu->AddItem(any);
    for (const auto& [text, value] : choices)
        menu->AddItem(ValueItem(text, value));
    any->SetMarked(true);
    auto* field = new BMenuField(frame, name, label, menu, B_FOLLOW_LEFT | B_FOLLOW_TOP);
    // All three fields use the width of the same label, so their menus line up.
    field->SetDivider(be_plain_font->StringWidth("Line speed: ") + 4);
    parent->AddChild(field);
    return field;
}

// Gives 0, the same as "Any", when no item is marked or the item has no value.
int32 MarkedValue(const BMenuField* field) {
    const BMenuItem* marked = field->Menu()->FindMarked();
    int32 value = 0;
    if (marked != nullptr && marked->Message() != nullptr)
        marked->Message()->FindInt32("value", &value);
    return value;
}

} // namespace

FindWindow::FindWindow(BRect frame, const char* title, SearchCommands& commands,
                       HolderCommands& holders)
    : BWindow(frame, title, B_DOCUMENT_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, 0, B_CURRENT_WORKSPACE),
      commands(commands), holders(holders) {
    const BRect bounds = Bounds();

    coveringView = AddCoveringView(this);

    // Enter in any of the three fields searches, as the Find button does.
    artistField = new BTextControl(BRect(10, 10, 300, 18), "txtArtist", "Artist: ", "",
                                   new BMessage(MSG_FIND), B_FOLLOW_LEFT | B_FOLLOW_TOP);
    songField = new BTextControl(BRect(10, 40, 300, 58), "txtSong", "Song: ", "",
                                 new BMessage(MSG_FIND), B_FOLLOW_LEFT | B_FOLLOW_TOP);
    maxField = new BTextControl(BRect(10, 70, 300, 88), "txtMax", "Max: ", "100",
                                new BMessage(MSG_FIND), B_FOLLOW_LEFT | B_FOLLOW_TOP);
    const float divider = be_plain_font->StringWidth("Artist: ");
    for (BTextControl* field : {artistField, songField, maxField}) {
        field->SetDivider(divider);
        coveringView->AddChild(field);
    }

    findButton = new BButton(BRect(10, 100, 100, 118), "cmdFind", "Find", new BMessage(MSG_FIND),
                             B_FOLLOW_NONE);
    getButton = new BButton(BRect(210, 100, 300, 118), "cmdGet", "Get", new BMessage(MSG_GET),
                            B_FOLLOW_NONE);
    coveringView->AddChild(findButton);
    coveringView->AddChild(getButton);
    browseButton = new BButton(BRect(330, 100, 410, 118), "cmdBrowse", "Browse",
                               new BMessage(MSG_BROWSE_USER), B_FOLLOW_NONE);
    whoisButton = new BButton(BRect(420, 100, 500, 118), "cmdWhois", "Who Is",
                              new BMessage(MSG_WHOIS_USER), B_FOLLOW_NONE);
    messageButton = new BButton(BRect(510, 100, 590, 118), "cmdMessage", "Message",
                                new BMessage(MSG_SHOW_MESSAGE), B_FOLLOW_NONE);
    for (BButton* button : {browseButton, whoisButton, messageButton})
        coveringView->AddChild(button);

    AddFilterMenus();

    // Has no invocation message, so Enter does nothing here; the modification message below makes
    // the list follow the typing.
    filterField = new BTextControl(BRect(10, 126, 300, 144), "txtFilter", "Filter: ", "", nullptr,
                                   B_FOLLOW_LEFT | B_FOLLOW_TOP);
    filterField->SetDivider(divider);
    filterField->SetModificationMessage(new BMessage(kFilterChanged));
    coveringView->AddChild(filterField);
    // Starts empty, and UpdateCountLine keeps it so until there is something to say.
    countLine = new BStringView(BRect(310, 127, 560, 142), "txtCount", "");
    coveringView->AddChild(countLine);
    selectionLine = AddSelectionLine(coveringView, BRect(570, 127, bounds.right - 10, 142));

    // A double click on a row fetches it, as the Get button does.
    results = AddResultList(coveringView, 150, MSG_GET, kResultSelected);
    // Must be set before AddRowMenu, which attaches the menu to it.
    resultList = results->List();
    infoHeader = results->Header();
    AddRowMenu();
}

void FindWindow::AddFilterMenus() {
    std::vector<std::pair<std::string, int32>> bitrates;
    for (const int32 kbps : kBitrates)
        bitrates.emplace_back("at least " + std::to_string(kbps) + " kbps", kbps);
    bitrateField =
        AddFilterField(coveringView, BRect(320, 8, 600, 30), "mnuBitrate", "Bitrate: ", bitrates);
    std::vector<std::pair<std::string, int32>> speeds;
    for (int32 code = 1; code <= kFastestCode; code++)
        speeds.emplace_back(std::string(ConnectionName(code)) + " or faster", code);
    speedField =
        AddFilterField(coveringView, BRect(320, 38, 600, 60), "mnuSpeed", "Line speed: ", speeds);
    std::vector<std::pair<std::string, int32>> frequencies;
    for (const int32 hertz : kFrequencies)
        frequencies.emplace_back(std::to_string(hertz) + " Hz", hertz);
    frequencyField = AddFilterField(coveringView, BRect(320, 68, 600, 90), "mnuFrequency",
                                    "Frequency: ", frequencies);
}

void FindWindow::AddRowMenu() {
    // Both flags off, so picking a command leaves no mark on it.
    rowMenu = new BPopUpMenu("Result", false, false);
    rowMenu->AddItem(new BMenuItem("Get", new BMessage(MSG_GET)));
    rowMenu->AddSeparatorItem();
    rowMenu->AddItem(new BMenuItem("Browse User", new BMessage(kMenuBrowse)));
    rowMenu->AddItem(new BMenuItem("Who Is", new BMessage(kMenuWhois)));
    rowMenu->AddItem(new BMenuItem("Message", new BMessage(kMenuMessage)));
    rowMenu->AddItem(new BMenuItem("Add To Hotlist", new BMessage(kMenuHotlist)));
    rowMenu->AddSeparatorItem();
    rowMenu->AddItem(new BMenuItem("Copy Name", new BMessage(kMenuCopyName)));
    // Notes the holder when the menu opens, so that the command picked later concerns that row
    // even if the selection or the list has changed by then.
    resultList->SetContextMenu(rowMenu, [this](BPopUpMenu*, int32 index) {
        const MP3* row = results->ResultAt(index);
        menuHolder.clear();
        // -1 stands for no row; the nick is then empty too, and AskAbout does nothing.
        menuHolderSpeed = row != nullptr ? row->connection : -1;
        if (row != nullptr) {
            const std::string request = CreateGetString(row->GetMessage());
            // The nick is the text before the first space of the get request. A line that can't be
            // formatted gives an empty request and so an empty nick.
            menuHolder = request.substr(0, request.find(' '));
        }
    });
}

// Empties the list while the child views still exist; the base destructor takes them down
// afterwards.
FindWindow::~FindWindow() {
    EmptyList();
}

void FindWindow::MessageReceived(BMessage* message) {
    switch (message->what) {
    case MSG_FIND:
        Find(message);
        break;
    case MSG_GET:
        Get(message);
        break;
    // The buttons ask about the selected row, while the menu commands below use the holder noted
    // when the menu opened.
    case MSG_BROWSE_USER:
    case MSG_WHOIS_USER:
    case MSG_SHOW_MESSAGE:
        AskAboutHolder(message->what);
        break;
    case kMenuBrowse:
        AskAbout(MSG_BROWSE_USER, menuHolder, menuHolderSpeed);
        break;
    case kMenuWhois:
        AskAbout(MSG_WHOIS_USER, menuHolder);
        break;
    case kMenuMessage:
        AskAbout(MSG_SHOW_MESSAGE, menuHolder);
        break;
    case kMenuHotlist:
        AskAbout(MSG_HOTLIST_ADD, menuHolder);
        break;
    // Works on the selected rows, as Get does, not on the noted holder.
    case kMenuCopyName:
        CopyNames(results->SelectedResults(), &MP3::details);
        break;
    // Narrowing the list can change both the selection and the number of rows shown, so both lines
    // are written again.
    case kFilterChanged:
        results->SetFilter(filterField->Text());
        selectionLine->SetText(results->SelectionDetails().c_str());
        UpdateCountLine();
        break;
    // Nothing to do yet: the choice stays marked in its menu, and Filters reads it at the next
    // Find. Results already listed are not narrowed by it.
    case kFilterPicked:
        break;
    case MSG_ADD_RESULT: {
        const char* text = nullptr;
        if (message->FindString("result", &text) != B_OK)
            break;
        shaded = !shaded;
        const size_t length = std::strlen(text);
        // Caps the length before the cast, which would otherwise wrap: 70000 becomes 65535 rather
        // than 4464.
        AddToList(text, static_cast<unsigned short>(length > 0xffff ? 0xffff : length));
        break;
    }
    case MSG_UNLOCK_FIND:
        UnlockFind();
        break;
    // A message without "connected" leaves the state as it was.
    case MSG_CONNECTION_CHANGED: {
        bool up = false;
        if (message->FindBool("connected", &up) == B_OK)
            SetConnected(up);
        break;
    }
    case kResultSelected:
        selectionLine->SetText(results->SelectionDetails().c_str());
        break;
    case B_SIMPLE_DATA:
        break;
    default:
        BWindow::MessageReceived(message);
        break;
    }
}

void FindWindow::Quit() {
    // Posted first, because BWindow::Quit destroys the window and need not return.
    if (be_app != nullptr)
        be_app->PostMessage(MSG_FIND_CLOSED);
    BWindow::Quit();
}

std::string FindWindow::CreateFindString() {
    return FormatFindString(artistField->Text(), songField->Text(), maxField->Text(), Filters());
}

SearchFilters FindWindow::Filters() const {
    SearchFilters filters;
    filters.minBitrate = MarkedValue(bitrateField);
    filters.minLineSpeed = MarkedValue(speedField);
    filters.frequency = MarkedValue(frequencyField);
    return filters;
}

// An empty string means the line could not be turned into a request; the callers that look for a
// nick rely on this.
std::string FindWindow::CreateGetString(const char* line) {
    return FormatGetString(line).value_or(std::string());
}

// Takes the window lock itself, so the caller need not hold it. Lines that don't parse are dropped
// without a trace.
void FindWindow::AddToList(const char* text, unsigned short length) {
    // The view spans exactly length bytes, so text is not read up to a terminator.
    const std::string_view line(text, length);
    const auto fields = ParseResultLine(line);
    if (!fields)
        return;
    // Built before locking, to keep the locked part short. If Lock fails because the window is
    // going away, the unique_ptr frees the record.
    auto record = std::make_unique<MP3>(line, *fields, shaded);
    if (!Lock())
        return;
    results->AddResult(std::move(record));
    UpdateCountLine();
    Unlock();
}

// The disabled button is itself the sign that a search is running: Find checks it and returns.
void FindWindow::LockFind() {
    AssertLooperThread();
    findButton->SetEnabled(false);
}

// Window locks nest, so this works from MessageReceived, where the lock is already held, as well
// as from another thread.
void FindWindow::UnlockFind() {
    if (!Lock())
        return;
    findButton->SetEnabled(true);
    // Only the end of a running search rewrites the count line, turning the searching text into
    // "No results" when none came.
    if (searching) {
        searching = false;
        UpdateCountLine();
    }
    Unlock();
}

// Matters at once if a search is waiting without results: the line switches between the searching
// and the offline text.
void FindWindow::SetConnected(bool up) {
    if (!Lock())
        return;
    connected = up;
    UpdateCountLine();
    Unlock();
}

std::string FindWindow::CountText(int32 count) {
    if (count <= 0)
        return "No results";
    if (count == 1)
        return "1 result";
    return std::to_string(count) + " results";
}

// The plural follows the total, not the number shown: "1 of 12 results", but "1 of 1 result".
std::string FindWindow::CountText(int32 shown, int32 count) {
    return std::to_string(shown) + " of " + std::to_string(count) +
           (count == 1 ? " result" : " results");
}

// While a search has no results yet, the line tells its state; after that it gives the count, as
// "5 of 120 results" when a filter is set. With no search, no results and an empty line it stays
// empty, so a window that has not searched yet does not claim "No results".
void FindWindow::UpdateCountLine() {
    const int32 count = results->CountResults();
    const bool narrowed = !results->Filter().empty() && count > 0;
    if (searching && count == 0)
        countLine->SetText(connected ? kSearchingText : kOfflineText);
    else if (narrowed)
        countLine->SetText(CountText(results->CountShown(), count).c_str());
    else if (searching || count > 0 || !std::string_view(countLine->Text()).empty())
        countLine->SetText(CountText(count).c_str());
}

// Old results go before the request is sent, so the new ones start from an empty list. The
// searching flag must be set before the count line is updated, or the line would not show the
// searching text.
void FindWindow::Find(BMessage* /*message*/) {
    // Enter in a field while a search runs does what the locked button would: nothing.
    if (!findButton->IsEnabled())
        return;
    EmptyList();
    commands.Find(CreateFindString());
    LockFind();
    searching = true;
    UpdateCountLine();
}

void FindWindow::Get(BMessage*) {
    // One request a file, however many of its rows are selected.
    std::set<std::string> asked;
    // Two selected rows with the same file key lead to one request, made for the first of them.
    for (const MP3* row : results->SelectedResults()) {
        if (!asked.insert(ResultList::FileKey(*row)).second)
            continue;
        // Looks beyond the selection: other listed holders of the same file can be chosen too.
        const std::vector<MP3*> holders = results->SameFile(*row);
        // The fastest line; the row picked when it is as fast.
        const MP3* chosen = row;
        // Only a strictly higher code replaces the choice. With the picked row at 4 and holders at
        // 4, 7 and 7, the first 7 wins; with holders at 4 and 3, the picked row stays.
        for (const MP3* holder : holders) {
            if (holder->connection > chosen->connection)
                chosen = holder;
        }
        // The remaining holders' lines go along with the request, compared by pointer so that just
        // the chosen record is left out.
        std::vector<std::string> others;
        for (const MP3* holder : holders) {
            if (holder != chosen)
                others.emplace_back(holder->GetMessage());
        }
        commands.Get(CreateGetString(chosen->GetMessage()), chosen->GetMessage(), others);
    }
}

void FindWindow::AskAboutHolder(uint32 what) {
    const MP3* record = results->SelectedResult();
    if (record == nullptr)
        return;
    // The nick as the line has it: the column's text may be cut short.
    const std::string request = CreateGetString(record->GetMessage());
    AskAbout(what, request.substr(0, request.find(' ')), record->connection);
}

// The speed is used for browsing only; the other commands need just the nick. An empty nick, from
// a missing row or an unusable line, asks for nothing.
void FindWindow::AskAbout(uint32 what, const std::string& nick, int32 speed) {
    if (nick.empty())
        return;
    switch (what) {
    case MSG_BROWSE_USER:
        holders.BrowseAtSpeed(nick, speed);
        break;
    case MSG_WHOIS_USER:
        holders.WhoIs(nick);
        break;
    case MSG_SHOW_MESSAGE:
        holders.Converse(nick);
        break;
    case MSG_HOTLIST_ADD:
        holders.AddToHotlist(nick);
        break;
    default:
        break;
    }
}

// Leaves the count line alone; Find updates it once the searching flag is set.
void FindWindow::EmptyList() {
    results->MakeEmpty();
    // The line described a selected row that is now gone.
    selectionLine->SetText("");
}
