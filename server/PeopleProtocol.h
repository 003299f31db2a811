#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The texts of the server messages about other users: browsing a user's
// files (211, 212, 213, 210), who-is (603, 604), private messages (205), the
// hotlist (207, 208, 209, 210, 301, 302, 303) and channels (400 to 410, 617,
// 618). Fields are separated by single spaces; nicks and channel names are
// single tokens, and only the fields the protocol quotes are quoted.

// A nick or a channel name as the protocol carries one: not empty, and no
// space, double quote or control character in it.
bool IsNameToken(std::string_view name);

// The payload of a request that names one user or channel: 211 (browse),
// 603 (who-is), 207, 208 and 303 (hotlist), 400 (join), 401 (part).
// Nothing when name is not a name token.
std::optional<std::string> FormatNameRequest(std::string_view name);

// 205: the recipient and the text. 402: the channel and the text. Nothing
// when the name is not a name token or the text is empty.
std::optional<std::string> FormatPrivateMessage(std::string_view nick, std::string_view text);
std::optional<std::string> FormatChannelSend(std::string_view channel, std::string_view text);

// The one name of 210, 301, 302, 401, 405 and 409. Anything after the name
// is ignored. Nothing when the payload does not begin with a name token.
std::optional<std::string> ParseNameNotice(std::string_view payload);

// 212: one file of a browsed user's list. The numbers are kept as the
// decimal texts the server sent.
struct BrowseEntry {
    std::string nick;
    std::string fileName; // the holder's path, between the quotes
    std::string digest;
    std::string size;
    std::string bitrate;
    std::string frequency;
    std::string seconds;
};

// <nick> "<file name>" <digest> <size> <bitrate> <frequency> <seconds>;
// anything after the seconds is ignored. Nothing when a field is missing,
// the nick is not a name token, the name is not quoted or a number is not
// decimal.
std::optional<BrowseEntry> ParseBrowseEntry(std::string_view payload);

// 213: the end of a browsed user's list: <nick> [address].
struct BrowseEnd {
    std::string nick;
    std::string address; // empty when the server sent none
};
std::optional<BrowseEnd> ParseBrowseEnd(std::string_view payload);

// 604: what the server tells about a user.
struct WhoisInfo {
    std::string nick;
    std::string level;
    uint32_t secondsOnline = 0;
    std::string channels;
    std::string status;
    uint32_t shared = 0;
    uint32_t downloads = 0;
    uint32_t uploads = 0;
    int32_t speed = 0;
    std::string client;
};

// <nick> "<level>" <seconds> "<channels>" "<status>" <shared> <downloads>
// <uploads> <speed> "<client>"; fields after the client are ignored. Nothing
// when a field is missing, a quoted field is not quoted or a number is not
// decimal.
std::optional<WhoisInfo> ParseWhoisInfo(std::string_view payload);

// 205 received: the sender and the text (the rest of the payload, as sent).
struct PrivateMessage {
    std::string nick;
    std::string text;
};
std::optional<PrivateMessage> ParsePrivateMessage(std::string_view payload);

// 209: a hotlist name came online with its connection-speed code.
struct UserOnline {
    std::string nick;
    int32_t speed = 0;
};
std::optional<UserOnline> ParseUserOnline(std::string_view payload);

// 618: one channel of the list: <channel> <users> <topic>, the topic being
// the rest of the payload (empty when there is none).
struct ChannelListEntry {
    std::string channel;
    uint32_t users = 0;
    std::string topic;
};
std::optional<ChannelListEntry> ParseChannelListEntry(std::string_view payload);

// 406 (joined), 407 (parted), 408 (a member at our join):
// <channel> <nick> <shared> <speed>; anything after is ignored.
struct ChannelMember {
    std::string channel;
    std::string nick;
    uint32_t shared = 0;
    int32_t speed = 0;
};
std::optional<ChannelMember> ParseChannelMember(std::string_view payload);

// 410: <channel> <topic>, the topic being the rest (empty when none).
struct ChannelTopic {
    std::string channel;
    std::string topic;
};
std::optional<ChannelTopic> ParseChannelTopic(std::string_view payload);

// 403: <channel> <nick> <text>, the text being the rest (empty when none).
struct ChannelMessage {
    std::string channel;
    std::string nick;
    std::string text;
};
std::optional<ChannelMessage> ParseChannelMessage(std::string_view payload);
