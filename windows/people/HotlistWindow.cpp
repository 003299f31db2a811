/*
 * Shows the hotlist as rows and turns clicks and messages into changes of those rows and calls on
 * commands. The rows themselves are the window's list, with each nick in it at most once: the
 * constructor and Add both look with RowOf before they insert. Add and RemoveNick change the rows
 * first and then tell commands, while SetState only updates a row that is already there.
 */
#include "windows/people/HotlistWindow.h"

#include "kits/app/Message.h"
#include "kits/interface/Box.h"
#include "kits/interface/Button.h"
#include "kits/interface/ListView.h"
#include "kits/interface/TextControl.h"
#include "people/PeopleCommands.h"
#include "people/PeopleMessages.h"
#include "server/PeopleProtocol.h"
#include "windows/common/CoveringView.h"
#include "windows/people/PeopleLists.h"
#include "windows/people/PersonMenu.h"

namespace {

constexpr uint32 kAdd = 'PEha';
constexpr uint32 kRemove = 'PEhr';
constexpr uint32 kOpen = 'PEho';

} // namespace

HotlistWindow::HotlistWindow(BRect frame, const std::vector<HotlistEntry>& entries,
                             PeopleCommands& commands)
    : BWindow(frame, "Hotlist", B_DOCUMENT_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, 0,
              B_CURRENT_WORKSPACE),
      commands(commands) {
    coveringView = AddCoveringView(this);

    nickField = new BTextControl(BRect(10, 10, 200, 28), "txtNick", "Name: ", "",
                                 new BMessage(kAdd), B_FOLLOW_LEFT | B_FOLLOW_TOP);
    coveringView->AddChild(nickField);
    addButton =
        new BButton(BRect(210, 10, 280, 28), "cmdAdd", "Add", new BMessage(kAdd), B_FOLLOW_NONE);
    removeButton = new BButton(BRect(290, 10, 370, 28), "cmdRemove", "Remove",
                               new BMessage(kRemove), B_FOLLOW_NONE);
    coveringView->AddChild(addButton);
    coveringView->AddChild(removeButton);

    nameList = AddListUnderControls(coveringView, "Names", "scrollNames", kOpen);
    // The first function gives the nick for a row index, or an empty string when there is no such
    // row. The second answers true for any name, since each row here is a hotlist name.
    AddPersonMenu(
        nameList,
        [this](int32 index) {
            const auto* row = static_cast<HotlistItem*>(nameList->ItemAt(index));
            return row != nullptr ? row->entry.nick : std::string();
        },
        [](const std::string&) { return true; });
    for (const HotlistEntry& entry : entries) {
        // A nick repeated in entries gets one row, made from its first entry.
        if (RowOf(entry.nick) == nullptr)
            nameList->AddItem(new HotlistItem(entry));
    }
}

HotlistWindow::~HotlistWindow() {
    DeleteRows(nameList);
}

void HotlistWindow::MessageReceived(BMessage* message) {
    switch (message->what) {
    case kAdd:
        Add();
        break;
    case kRemove:
        Remove();
        break;
    case kOpen:
        AskForMessage(message);
        break;
    case MSG_HOTLIST_STATE:
        SetState(message);
        break;
    case MSG_HOTLIST_REMOVE:
        // Takes the same path as the Remove button, so commands is told about this removal too.
        RemoveNick(message->GetString("nick", ""));
        break;
    default:
        // The row menu's other items are passed on.
        if (!PassPersonCommand(message, commands))
            BWindow::MessageReceived(message);
        break;
    }
}

HotlistItem* HotlistWindow::RowOf(const std::string& nick) const {
    for (int32 index = 0; index < nameList->CountItems(); ++index) {
        auto* row = static_cast<HotlistItem*>(nameList->ItemAt(index));
        // The match is exact: names that differ only in case count as different rows.
        if (row->entry.nick == nick)
            return row;
    }
    return nullptr;
}

void HotlistWindow::Add() {
    // Refused text stays in the field, so the user can correct it: "a,b" adds no row because of
    // its comma, and a nick already listed adds no second one.
    const std::string nick = nickField->Text();
    // The settings file keeps the names separated by commas.
    if (!IsNameToken(nick) || nick.find(',') != std::string::npos || RowOf(nick) != nullptr)
        return;
    // The row starts offline with speed 0 and changes when a MSG_HOTLIST_STATE for the nick comes
    // in.
    nameList->AddItem(new HotlistItem(HotlistEntry{nick, false, 0}));
    nickField->SetText("");
    commands.AddToHotlist(nick);
}

void HotlistWindow::Remove() {
    // With nothing selected CurrentSelection gives -1, for which ItemAt returns null, and the
    // click does nothing.
    const auto* row = static_cast<HotlistItem*>(nameList->ItemAt(nameList->CurrentSelection(0)));
    if (row != nullptr)
        RemoveNick(row->entry.nick);
}

void HotlistWindow::RemoveNick(const std::string& nick) {
    // nick may be the row's own name: keep a copy past the row.
    const std::string name = nick; // NOLINT(performance-unnecessary-copy-initialization)
    HotlistItem* row = RowOf(name);
    // A name without a row ends here, so commands hears only of removals that changed the list.
    if (row == nullptr)
        return;
    (void)nameList->DeleteItem(nameList->IndexOf(row));
    commands.RemoveFromHotlist(name);
}

void HotlistWindow::SetState(BMessage* message) {
    const char* nick = nullptr;
    if (message->FindString("nick", &nick) != B_OK)
        return;
    // A state for a name that is not listed is dropped; it does not create a row.
    HotlistItem* row = RowOf(nick);
    if (row == nullptr)
        return;
    // A value missing from the message sets the row to offline or to speed 0 instead of leaving
    // what it showed before.
    bool online = false;
    int32 speed = 0;
    (void)message->FindBool("online", &online);
    (void)message->FindInt32("speed", &speed);
    row->entry.online = online;
    row->entry.speed = speed;
    nameList->InvalidateItem(nameList->IndexOf(row));
}

void HotlistWindow::AskForMessage(BMessage* message) {
    // A message without an index falls back to the first selected row; with no selection the row
    // is null and nobody is asked for.
    int32 index = -1;
    if (message->FindInt32("index", &index) != B_OK)
        index = nameList->CurrentSelection(0);
    const auto* row = static_cast<HotlistItem*>(nameList->ItemAt(index));
    if (row != nullptr)
        commands.Converse(row->entry.nick);
}
