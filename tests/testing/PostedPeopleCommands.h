#pragma once

// The people windows' commands posted to a test's looper as PostedCommands
// does, and also MSG_HOTLIST_REMOVE ("nick"), MSG_SEND_PRIVATE ("nick",
// "text"), MSG_LIST_CHANNELS, MSG_JOIN_CHANNEL and MSG_PART_CHANNEL
// ("channel"), MSG_SEND_CHANNEL ("channel", "text").

#include <cstdint>
#include <string>

#include "kits/app/Messenger.h"
#include "people/PeopleCommands.h"
#include "people/PeopleMessages.h"
#include "testing/PostedCommands.h"

// What the people windows' commands post to a test's looper.
enum : std::uint32_t {
    MSG_SEND_PRIVATE = 'QVPm',
    MSG_LIST_CHANNELS = 'QVPl',
    MSG_JOIN_CHANNEL = 'QVPj',
    MSG_PART_CHANNEL = 'QVPp',
    MSG_SEND_CHANNEL = 'QVPs',
};

namespace testing_support {

class PostedPeopleCommands : public PostedCommands, public PeopleCommands {
public:
    PostedPeopleCommands() = default;
    explicit PostedPeopleCommands(BMessenger target) : PostedCommands(target) {}

    void Browse(const std::string& nick) override { PostedCommands::Browse(nick); }
    void WhoIs(const std::string& nick) override { PostedCommands::WhoIs(nick); }
    void Converse(const std::string& nick) override { PostedCommands::Converse(nick); }
    void AddToHotlist(const std::string& nick) override { PostedCommands::AddToHotlist(nick); }
    void RemoveFromHotlist(const std::string& nick) override { Ask(MSG_HOTLIST_REMOVE, nick); }
    void SendPrivate(const std::string& nick, const std::string& text) override {
        Ask(MSG_SEND_PRIVATE, {{"nick", nick}, {"text", text}});
    }
    void ListChannels() override { (void)target.SendMessage(MSG_LIST_CHANNELS); }
    void JoinChannel(const std::string& channel) override {
        Ask(MSG_JOIN_CHANNEL, {{"channel", channel}});
    }
    void PartChannel(const std::string& channel) override {
        Ask(MSG_PART_CHANNEL, {{"channel", channel}});
    }
    void SayInChannel(const std::string& channel, const std::string& text) override {
        Ask(MSG_SEND_CHANNEL, {{"channel", channel}, {"text", text}});
    }
};

} // namespace testing_support
