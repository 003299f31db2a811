/*
 * Attaches a context menu to a list of users and turns the picked item back into a call on
 * PeopleCommands. Each opening writes the row's nick into fresh item messages; the window that
 * receives one passes it to PassPersonCommand, which reads the nick out again.
 */
#include "windows/people/PersonMenu.h"

#include "kits/app/Message.h"
#include "kits/interface/ListView.h"
#include "kits/interface/MenuItem.h"
#include "kits/interface/PopUpMenu.h"
#include "people/PeopleCommands.h"
#include "search/UserCommands.h"

namespace {

constexpr const char* kAddLabel = "Add To Hotlist";
constexpr const char* kRemoveLabel = "Remove From Hotlist";

} // namespace

void AddPersonMenu(BListView* list, std::function<std::string(int32 row)> nickAt,
                   std::function<bool(const std::string& nick)> inHotlist) {
    // Both flags off: no radio marks, and no label taken from a marked item.
    auto* menu = new BPopUpMenu("User", false, false);
    menu->AddItem(new BMenuItem("Message", new BMessage(MSG_SHOW_MESSAGE)));
    menu->AddItem(new BMenuItem("Who Is", new BMessage(MSG_WHOIS_USER)));
    menu->AddItem(new BMenuItem("Browse", new BMessage(MSG_BROWSE_USER)));
    menu->AddSeparatorItem();
    auto* hotlist = new BMenuItem(kAddLabel, new BMessage(MSG_HOTLIST_ADD));
    menu->AddItem(hotlist);
    list->SetContextMenu(menu, [nickAt = std::move(nickAt), inHotlist = std::move(inHotlist),
                                hotlist](BPopUpMenu* shown, int32 row) {
        const std::string nick = nickAt(row);
        // Without an inHotlist function the item stays "Add To Hotlist".
        const bool listed = inHotlist && inHotlist(nick);
        hotlist->SetLabel(listed ? kRemoveLabel : kAddLabel);
        for (int32 i = 0; i < shown->CountItems(); i++) {
            BMenuItem* item = shown->ItemAt(i);
            if (item->IsSeparator())
                continue;
            // The hotlist item's own command can't be reused, since an earlier opening may have
            // left MSG_HOTLIST_REMOVE in it.
            const uint32 what =
                item == hotlist ? (listed ? MSG_HOTLIST_REMOVE : MSG_HOTLIST_ADD) : item->Command();
            auto* message = new BMessage(what);
            message->AddString("nick", nick.c_str());
            item->SetMessage(message);
            // A row without a nick still opens the menu, but with its commands greyed out.
            item->SetEnabled(!nick.empty());
        }
    });
}

bool PassPersonCommand(const BMessage* message, PeopleCommands& commands) {
    const std::string nick = message->GetString("nick", "");
    switch (message->what) {
    case MSG_SHOW_MESSAGE:
        commands.Converse(nick);
        return true;
    case MSG_WHOIS_USER:
        commands.WhoIs(nick);
        return true;
    case MSG_BROWSE_USER:
        commands.Browse(nick);
        return true;
    case MSG_HOTLIST_ADD:
        commands.AddToHotlist(nick);
        return true;
    case MSG_HOTLIST_REMOVE:
        commands.RemoveFromHotlist(nick);
        return true;
    // False lets the calling window go on to its own handling.
    default:
        return false;
    }
}
