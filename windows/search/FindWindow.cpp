#include "windows/search/FindWindow.h"

#include <cstring>
#include <string_view>

#include "kits/app/Application.h"
#include "kits/app/Message.h"
#include "kits/interface/Box.h"
#include "kits/interface/Button.h"
#include "kits/interface/Font.h"
#include "kits/interface/ListView.h"
#include "kits/interface/StringView.h"
#include "kits/interface/TextControl.h"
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

} // namespace

FindWindow::FindWindow(BRect frame, const char* title, BLooper* target)
    : BWindow(frame, title, B_DOCUMENT_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, 0, B_CURRENT_WORKSPACE),
      mainLooper(target) {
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

    countLine = new BStringView(BRect(10, 124, 360, 139), "txtCount", "");
    coveringView->AddChild(countLine);
    selectionLine = AddSelectionLine(coveringView, BRect(370, 124, bounds.right - 10, 139));

    // A double click on a row fetches it, as the Get button does.
    results = AddResultList(coveringView, 144, MSG_GET, kResultSelected);
    resultList = results->List();
    infoHeader = results->Header();
}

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
    case MSG_BROWSE_USER:
    case MSG_WHOIS_USER:
    case MSG_SHOW_MESSAGE:
        AskAboutHolder(message->what);
        break;
    case MSG_ADD_RESULT: {
        const char* text = nullptr;
        if (message->FindString("result", &text) != B_OK)
            break;
        shaded = !shaded;
        const size_t length = std::strlen(text);
        AddToList(text, static_cast<unsigned short>(length > 0xffff ? 0xffff : length));
        break;
    }
    case MSG_UNLOCK_FIND:
        UnlockFind();
        break;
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
    if (be_app != nullptr)
        be_app->PostMessage(MSG_FIND_CLOSED);
    BWindow::Quit();
}

std::string FindWindow::CreateFindString() {
    return FormatFindString(artistField->Text(), songField->Text(), maxField->Text());
}

std::string FindWindow::CreateGetString(const char* line) {
    return FormatGetString(line).value_or(std::string());
}

void FindWindow::AddToList(const char* text, unsigned short length) {
    const std::string_view line(text, length);
    const auto fields = ParseResultLine(line);
    if (!fields)
        return;
    auto* record = new MP3(line, *fields, shaded);
    if (!Lock()) {
        delete record;
        return;
    }
    results->AddResult(record);
    UpdateCountLine();
    Unlock();
}

void FindWindow::LockFind() {
    AssertLooperThread();
    findButton->SetEnabled(false);
}

void FindWindow::UnlockFind() {
    if (!Lock())
        return;
    findButton->SetEnabled(true);
    if (searching) {
        searching = false;
        UpdateCountLine();
    }
    Unlock();
}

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

void FindWindow::UpdateCountLine() {
    const int32 count = results->CountResults();
    if (searching && count == 0)
        countLine->SetText(connected ? kSearchingText : kOfflineText);
    else if (searching || count > 0 || !std::string_view(countLine->Text()).empty())
        countLine->SetText(CountText(count).c_str());
}

void FindWindow::Find(BMessage* message) {
    // Enter in a field while a search runs does what the locked button would: nothing.
    if (!findButton->IsEnabled())
        return;
    EmptyList();
    message->AddString("FindString", CreateFindString().c_str());
    mainLooper->PostMessage(message);
    LockFind();
    searching = true;
    UpdateCountLine();
}

void FindWindow::Get(BMessage* message) {
    const MP3* record = results->SelectedResult();
    if (record == nullptr)
        return;
    message->AddString("GetString", CreateGetString(record->GetMessage()).c_str());
    message->AddString("ResultLine", record->GetMessage());
    mainLooper->PostMessage(message);
}

void FindWindow::AskAboutHolder(uint32 what) {
    const MP3* record = results->SelectedResult();
    if (record == nullptr)
        return;
    // The nick as the line has it: the column's text may be cut short.
    const std::string request = CreateGetString(record->GetMessage());
    const std::string nick = request.substr(0, request.find(' '));
    if (nick.empty())
        return;
    BMessage ask(what);
    ask.AddString("nick", nick.c_str());
    mainLooper->PostMessage(&ask);
}

void FindWindow::EmptyList() {
    results->MakeEmpty();
    selectionLine->SetText("");
}
