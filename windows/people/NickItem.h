#pragma once

#include <string>

#include "kits/interface/StringItem.h"

// A row that names a user: it shows the nick as the user reads it
// (ShownText) and keeps the bytes the server sent, which requests about the
// user carry back.
class NickItem : public BStringItem {
public:
    explicit NickItem(const std::string& nick);
    ~NickItem() override;

    const std::string nick;
};
