#pragma once

#include <string>

#include "kits/interface/ListItem.h"
#include "kits/support/SupportDefs.h"

// A row of the channel list: the channel's name, its number of users and
// its topic.
class ChannelItem : public BListItem {
public:
    ChannelItem(std::string channel, int32 users, std::string topic);
    ~ChannelItem() override;

    // Runs on the GUI thread, under the window's lock.
    void DrawItem(BView* owner, BRect frame, bool complete) override;

    std::string channel;
    int32 users;
    std::string topic;
};
