/*
 * Shows one user's shared files while the listing is still arriving. Each entry message is parsed
 * into a record, given the line speed if it is known, and handed to the result list, which owns it
 * from then on. The button, the row menu and a double click send the same message, and its handler
 * acts on the selection, not on the message's content. The ended and offline flags only go from
 * false to true, and whichever ending comes first decides what the count line says.
 */
#include "windows/people/BrowseWindow.h"

#include <memory>

#include "kits/app/Message.h"
#include "kits/interface/Box.h"
#include "kits/interface/Button.h"
#include "kits/interface/ListView.h"
#include "kits/interface/MenuItem.h"
#include "kits/interface/PopUpMenu.h"
#include "kits/interface/StringView.h"
#include "people/PeopleMessages.h"
#include "people/PeopleTexts.h"
#include "search/SearchCommands.h"
#include "search/SearchMessages.h"
#include "search/SearchTexts.h"
#include "windows/common/CoveringView.h"
#include "windows/common/MP3.h"
#include "windows/common/ResultList.h"
#include "windows/common/ResultParts.h"

namespace {

constexpr uint32 kRowSelected = 'PEbr';
constexpr uint32 kCopyName = 'PEbc';

} // namespace

// The base class is built before the nick member, so TitleFor gets the raw parameter and does its
// own null check. The member holds an empty string when the parameter is null.
BrowseWindow::BrowseWindow(BRect frame, const char* nick, SearchCommands& commands, int32 speed)
    : BWindow(frame, TitleFor(nick).c_str(), B_DOCUMENT_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, 0,
              B_CURRENT_WORKSPACE),
      nick(nick != nullptr ? nick : ""), commands(commands), speed(speed) {
    const BRect bounds = Bounds();
    coveringView = AddCoveringView(this);

    getButton =
        new BButton(BRect(10, 10, 100, 28), "cmdGet", "Get", new BMessage(MSG_GET), B_FOLLOW_NONE);
    coveringView->AddChild(getButton);
    countLine = new BStringView(BRect(110, 12, 400, 27), "txtCount", kListingText);
    coveringView->AddChild(countLine);
    selectionLine = AddSelectionLine(coveringView, BRect(410, 12, bounds.right - 10, 27));

    results = AddResultList(coveringView, 38, MSG_GET, kRowSelected, &kBrowseLayout);
    // Set while the list is still empty, so that each file goes to its sorted place as it arrives;
    // an unsorted list would put it at the end.
    results->SetSort(kFolderColumn, true);
    auto* menu = new BPopUpMenu("File", false, false);
    menu->AddItem(new BMenuItem("Get", new BMessage(MSG_GET)));
    menu->AddItem(new BMenuItem("Copy Name", new BMessage(kCopyName)));
    results->List()->SetContextMenu(menu);
}

BrowseWindow::~BrowseWindow() = default;

std::string BrowseWindow::TitleFor(const char* nick) {
    return std::string("Files of ") + ShownText(nick != nullptr ? nick : "");
}

std::string BrowseWindow::CountText(int32 count) {
    if (count <= 0)
        return "No files";
    if (count == 1)
        return "1 file";
    return std::to_string(count) + " files";
}

std::string BrowseWindow::OfflineText(const std::string& nick) {
    return ShownText(nick) + " is not online";
}

void BrowseWindow::MessageReceived(BMessage* message) {
    switch (message->what) {
    case MSG_BROWSE_ENTRY:
        AddEntry(message);
        break;
    case MSG_BROWSE_END:
        ended = true;
        UpdateCountLine();
        break;
    case MSG_BROWSE_OFFLINE:
        // A user who went away after the list has ended keeps the list.
        if (!ended) {
            ended = true;
            offline = true;
            UpdateCountLine();
        }
        break;
    case MSG_GET:
        Get();
        break;
    case MSG_BROWSE_SPEED: {
        int32 code = -1;
        // A message without the field leaves the speed as it was.
        if (message->FindInt32("speed", &code) == B_OK)
            SetSpeed(code);
        break;
    }
    case kCopyName:
        CopyNames(results->SelectedResults(), &MP3::fileName);
        break;
    case kRowSelected:
        selectionLine->SetText(results->SelectionDetails().c_str());
        break;
    default:
        BWindow::MessageReceived(message);
        break;
    }
}

void BrowseWindow::AddEntry(BMessage* message) {
    const char* line = nullptr;
    if (message->FindString("line", &line) != B_OK)
        return;
    auto fields = ParseResultLine(line);
    if (!fields)
        return;
    // A known speed replaces the connection parsed from the line. While speed is -1 the line's own
    // value stays.
    if (speed >= 0)
        fields->connection = speed;
    results->AddResult(std::make_unique<MP3>(line, *fields, false));
    UpdateCountLine();
}

// Keeps the code for entries still to come, which AddEntry reads, and writes it into the rows
// already listed. Those rows are changed behind the list's back, so it has to be told to redraw.
void BrowseWindow::SetSpeed(int32 code) {
    speed = code;
    for (int32 i = 0; i < results->CountShown(); i++)
        results->ResultAt(i)->connection = code;
    // Hidden rows do not exist here: a browse window has no filter field.
    results->List()->Invalidate();
}

// A record for which FormatGetString gives no request is skipped, and the other selected rows are
// still asked for.
void BrowseWindow::Get() {
    for (const MP3* record : results->SelectedResults()) {
        if (const auto request = FormatGetString(record->GetMessage()))
            commands.Get(*request, record->GetMessage(), {});
    }
}

// Offline is tested first because it also sets ended, which would otherwise show a count. Until
// the first row or an ending neither branch runs, and the text set by the constructor stays.
void BrowseWindow::UpdateCountLine() {
    if (offline)
        countLine->SetText(OfflineText(nick).c_str());
    else if (ended || results->CountResults() > 0)
        countLine->SetText(CountText(results->CountResults()).c_str());
}
