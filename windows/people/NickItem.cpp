/*
 * Gives the row the ShownText form and keeps the raw nick.
 */
#include "windows/people/NickItem.h"

#include "people/PeopleTexts.h"

NickItem::NickItem(const std::string& nick) : BStringItem(ShownText(nick).c_str()), nick(nick) {}

NickItem::~NickItem() = default;
