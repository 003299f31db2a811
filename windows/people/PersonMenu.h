#pragma once

#include <functional>
#include <string>

#include "kits/support/SupportDefs.h"

class BListView;
class BMessage;
class PeopleCommands;

// The menu a right click on a row that names a user opens: Message, Who
// Is, Browse, and Add To Hotlist (or Remove From Hotlist when
// inHotlist(nick) holds). Each item posts its command (MSG_SHOW_MESSAGE,
// MSG_WHOIS_USER, MSG_BROWSE_USER, MSG_HOTLIST_ADD, MSG_HOTLIST_REMOVE)
// with the row's "nick" to the list's window, which hands it to
// PassPersonCommand. nickAt
// gives the nick of a row ("" for none); both run on the window's thread
// with the window locked. Window locked.
void AddPersonMenu(BListView* list, std::function<std::string(int32 row)> nickAt,
                   std::function<bool(const std::string& nick)> inHotlist);

// Runs on the window thread: asks commands what an item of the menu above
// posted. False for any other message.
bool PassPersonCommand(const BMessage* message, PeopleCommands& commands);
