#include "search/FindWindow.h"

#include <cstring>
#include <string_view>

#include "kits/app/Application.h"
#include "kits/app/Message.h"
#include "kits/interface/Box.h"
#include "kits/interface/Button.h"
#include "kits/interface/Font.h"
#include "kits/interface/ListView.h"
#include "kits/interface/ScrollView.h"
#include "kits/interface/TextControl.h"
#include "search/InfoHeader.h"
#include "search/MP3.h"
#include "search/SearchMessages.h"
#include "search/SearchTexts.h"

FindWindow::FindWindow(BRect frame, const char* title, BLooper* target)
    : BWindow(frame, title, B_DOCUMENT_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, 0, B_CURRENT_WORKSPACE),
      mainLooper(target) {
    const BRect bounds = Bounds();

    coveringView = new BBox(bounds, "CoveringView", B_FOLLOW_ALL,
                            B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE_JUMP, B_NO_BORDER);
    AddChild(coveringView);

    artistField = new BTextControl(BRect(10, 10, 300, 18), "txtArtist", "Artist: ", "", nullptr,
                                   B_FOLLOW_LEFT | B_FOLLOW_TOP);
    songField = new BTextControl(BRect(10, 40, 300, 58), "txtSong", "Song: ", "", nullptr,
                                 B_FOLLOW_LEFT | B_FOLLOW_TOP);
    maxField = new BTextControl(BRect(10, 70, 300, 88), "txtMax", "Max: ", "100", nullptr,
                                B_FOLLOW_LEFT | B_FOLLOW_TOP);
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

    infoHeader = new InfoHeader(BRect(0, 130, bounds.right, 149));
    coveringView->AddChild(infoHeader);

    resultList = new BListView(BRect(bounds.left, 150, bounds.right - 14, bounds.bottom - 14),
                               "Found", B_SINGLE_SELECTION_LIST, B_FOLLOW_ALL);
    coveringView->AddChild(
        new BScrollView("scrollTextView", resultList, B_FOLLOW_ALL, 0, true, true, B_FANCY_BORDER));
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
    if (!Lock())
        return;
    resultList->AddItem(new MP3(line, *fields, shaded));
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
    Unlock();
}

void FindWindow::Find(BMessage* message) {
    EmptyList();
    message->AddString("FindString", CreateFindString().c_str());
    mainLooper->PostMessage(message);
    LockFind();
}

void FindWindow::Get(BMessage* message) {
    const int32 index = resultList->CurrentSelection(0);
    if (index < 0)
        return;
    const auto* record = static_cast<MP3*>(resultList->ItemAt(index));
    if (record == nullptr)
        return;
    message->AddString("GetString", CreateGetString(record->GetMessage()).c_str());
    mainLooper->PostMessage(message);
}

void FindWindow::EmptyList() {
    const int32 count = resultList->CountItems();
    for (int32 index = count - 1; index >= 0; --index)
        delete resultList->RemoveItem(index);
}
