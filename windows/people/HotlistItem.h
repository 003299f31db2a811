#pragma once

#include <string>

#include "kits/interface/ListItem.h"
#include "kits/support/SupportDefs.h"

// One name of the hotlist and what the server last said about it.
struct HotlistEntry {
    std::string nick;
    bool online = false;
    int32 speed = 0; // connection-speed code, meaningful while online
};

// A row of the hotlist window: the name, "online" or "offline", and the
// speed name while online.
class HotlistItem : public BListItem {
public:
    explicit HotlistItem(HotlistEntry entry);
    ~HotlistItem() override;

    // Runs on the GUI thread, under the window's lock.
    void DrawItem(BView* owner, BRect frame, bool complete) override;

    // The texts of the three columns.
    std::string StateText() const;
    std::string SpeedText() const;

    HotlistEntry entry;
};
