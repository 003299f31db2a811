#include "windows/people/BrowseWindow.h"

#include "kits/app/Looper.h"
#include "kits/app/Message.h"
#include "kits/interface/Box.h"
#include "kits/interface/Button.h"
#include "kits/interface/StringView.h"
#include "people/PeopleMessages.h"
#include "people/PeopleTexts.h"
#include "search/SearchMessages.h"
#include "search/SearchTexts.h"
#include "windows/common/CoveringView.h"
#include "windows/common/MP3.h"
#include "windows/common/ResultList.h"
#include "windows/common/ResultParts.h"

namespace {

constexpr uint32 kRowSelected = 'PEbs';

} // namespace

BrowseWindow::BrowseWindow(BRect frame, const char* nick, BLooper* target)
    : BWindow(frame, TitleFor(nick).c_str(), B_DOCUMENT_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, 0,
              B_CURRENT_WORKSPACE),
      nick(nick != nullptr ? nick : ""), target(target) {
    const BRect bounds = Bounds();
    coveringView = AddCoveringView(this);

    getButton =
        new BButton(BRect(10, 10, 100, 28), "cmdGet", "Get", new BMessage(MSG_GET), B_FOLLOW_NONE);
    coveringView->AddChild(getButton);
    countLine = new BStringView(BRect(110, 12, 400, 27), "txtCount", kListingText);
    coveringView->AddChild(countLine);
    selectionLine = AddSelectionLine(coveringView, BRect(410, 12, bounds.right - 10, 27));

    results = AddResultList(coveringView, 38, MSG_GET, kRowSelected);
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
    const auto fields = ParseResultLine(line);
    if (!fields)
        return;
    results->AddResult(new MP3(line, *fields, false));
    UpdateCountLine();
}

void BrowseWindow::Get() {
    const MP3* record = results->SelectedResult();
    if (record == nullptr || target == nullptr)
        return;
    const auto request = FormatGetString(record->GetMessage());
    if (!request)
        return;
    BMessage get(MSG_GET);
    get.AddString("GetString", request->c_str());
    get.AddString("ResultLine", record->GetMessage());
    target->PostMessage(&get);
}

void BrowseWindow::UpdateCountLine() {
    if (offline)
        countLine->SetText(OfflineText(nick).c_str());
    else if (ended || results->CountResults() > 0)
        countLine->SetText(CountText(results->CountResults()).c_str());
}
