/*
 * Keeps one list row for each name with waiting messages and opens a conversation when a row is
 * invoked. The row's text is the only record of the name: RowText writes it and RowNick cuts it
 * out again, so the two must change together. Held and taken messages both find their row through
 * RowOf.
 */
#include "windows/people/UnreadWindow.h"

#include "kits/app/Message.h"
#include "kits/interface/Box.h"
#include "kits/interface/ListView.h"
#include "kits/interface/StringItem.h"
#include "people/PeopleCommands.h"
#include "people/PeopleMessages.h"
#include "windows/common/CoveringView.h"
#include "windows/people/PeopleLists.h"

namespace {

constexpr uint32 kOpenRow = 'PEuo';

// A row's text: the name, and how many messages wait for it.
std::string RowText(const std::string& nick, int32 count) {
    return nick + " (" + std::to_string(count) + (count == 1 ? " message)" : " messages)");
}

// Cuts at the last " (", so a name that holds one itself survives: "a (b) (2 messages)" gives "a
// (b)".
std::string RowNick(const BListItem* item) {
    const std::string text = static_cast<const BStringItem*>(item)->Text();
    return text.substr(0, text.rfind(" ("));
}

} // namespace

UnreadWindow::UnreadWindow(BRect frame, PeopleCommands& commands)
    : BWindow(frame, "Unread Conversations", B_DOCUMENT_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, 0,
              B_CURRENT_WORKSPACE),
      commands(commands) {
    coveringView = AddCoveringView(this);
    nameList = AddListUnderControls(coveringView, "UnreadList", "scrollUnread", kOpenRow);
}

// Runs before the base destructor takes down the child views, so nameList is still valid here.
UnreadWindow::~UnreadWindow() {
    DeleteRows(nameList);
}

int32 UnreadWindow::RowOf(const std::string& nick) const {
    for (int32 i = 0; i < nameList->CountItems(); i++) {
        if (RowNick(nameList->ItemAt(i)) == nick)
            return i;
    }
    return -1;
}

void UnreadWindow::MessageReceived(BMessage* message) {
    const char* nick = nullptr;
    (void)message->FindString("nick", &nick);
    switch (message->what) {
    case MSG_UNREAD_HELD: {
        int32 count = 0;
        (void)message->FindInt32("count", &count);
        if (nick == nullptr)
            break;
        // A name already listed is replaced at its old index with the new count; a new name goes
        // to the top.
        const int32 row = RowOf(nick);
        if (row >= 0)
            (void)nameList->DeleteItem(row);
        nameList->AddItem(new BStringItem(RowText(nick, count).c_str()), row >= 0 ? row : 0);
        break;
    }
    case MSG_UNREAD_TAKEN:
        if (nick != nullptr) {
            if (const int32 row = RowOf(nick); row >= 0)
                (void)nameList->DeleteItem(row);
        }
        break;
    case kOpenRow: {
        int32 index = -1;
        // Falls back to the selected row when the message carries no index.
        if (message->FindInt32("index", &index) != B_OK)
            index = nameList->CurrentSelection(0);
        const BListItem* row = nameList->ItemAt(index);
        // The row stays until MSG_UNREAD_TAKEN arrives for the name.
        if (row != nullptr)
            commands.Converse(RowNick(row));
        break;
    }
    default:
        BWindow::MessageReceived(message);
    }
}
