#pragma once

#include <string>

#include "kits/support/SupportDefs.h"
#include "server/PeopleProtocol.h"

// Where the server's news about other users goes: the people windows. Every
// call runs on the incoming thread, with a message already read and checked.
class PeopleSink {
public:
    virtual ~PeopleSink() = default;

    // One file of a browsed user's list, and the end of the list.
    virtual void AddBrowseEntry(const BrowseEntry& entry) = 0;
    virtual void EndBrowse(const std::string& nick) = 0;
    // A hotlist name went, or a user asked about is not online.
    virtual void UserOffline(const std::string& nick) = 0;
    // A hotlist name came online.
    virtual void UserOnline(const std::string& nick, int32 speed) = 0;
    virtual void PrivateMessageReceived(const std::string& nick, const std::string& text) = 0;
    // One channel of the list, and the end of the list.
    virtual void AddChannel(const ChannelListEntry& entry) = 0;
    virtual void EndChannelList() = 0;
    // We are in channel now; its members, topic and talk follow.
    virtual void ChannelJoined(const std::string& channel) = 0;
    // A member of a channel we are in; joined is true when the member has
    // just come in, false for those listed at our join.
    virtual void ChannelMemberSeen(const ChannelMember& member, bool joined) = 0;
    virtual void ChannelMemberLeft(const ChannelMember& member) = 0;
    virtual void ChannelTopicSet(const ChannelTopic& topic) = 0;
    virtual void ChannelSaid(const ChannelMessage& message) = 0;
    // The server parted us from channel, asked or not.
    virtual void ChannelParted(const std::string& channel) = 0;
    // The server's answer to a who-is (the log has its lines already).
    virtual void WhoisAnswered(const WhoisInfo& /*info*/) {}
};
