#pragma once

#include <cstdint>

#include "search/UserCommands.h"

// Messages the server dispatcher posts to the people windows. "when" (int64,
// seconds since the epoch) may come with the lines; without it a line gets
// the time it arrived.
enum : std::uint32_t {
    // To a conversation window: the other user said "text".
    MSG_PRIVATE_RECEIVED = 'PEpr',
    // To the unread conversations window: "nick" has "count" (int32)
    // messages held for it; its conversation was opened.
    MSG_UNREAD_HELD = 'PEuh',
    MSG_UNREAD_TAKEN = 'PEut',
    // To the hotlist window: "nick" is "online" (bool) at "speed" (int32).
    MSG_HOTLIST_STATE = 'PEhs',
    // To the channel list window: one "channel" with "users" (int32) and
    // "topic"; then the end of the list.
    MSG_CHANNEL_LIST_ENTRY = 'PEce',
    MSG_CHANNEL_LIST_END = 'PEcz',
    // To a channel window: the "topic".
    MSG_CHANNEL_TOPIC = 'PEtp',
    // To a channel window: "nick" is a member, with "shared" (int32) and
    // "speed" (int32); "announce" (bool) when the member has just joined.
    MSG_CHANNEL_MEMBER = 'PEmj',
    // To a channel window: "nick" left.
    MSG_CHANNEL_MEMBER_LEFT = 'PEml',
    // To a channel window: "nick" said "text".
    MSG_CHANNEL_SAID = 'PEsd',
    // To a channel window: the server parted us; the window closes without
    // asking to leave.
    MSG_CHANNEL_PARTED = 'PEpt',
    // To a browse window: one file as a result "line" (see BrowseTexts.h);
    // the end of the list; the user is not online.
    MSG_BROWSE_ENTRY = 'PEbe',
    MSG_BROWSE_END = 'PEbz',
    MSG_BROWSE_OFFLINE = 'PEbo',
    // To a browse window: the user's line speed became known: "speed" (int32).
    MSG_BROWSE_SPEED = 'PEbs',
    // To a who-is window: the server's answer, as the fields of WhoisInfo:
    // "level", "channels", "status", "client" (strings), "seconds",
    // "shared", "downloads", "uploads", "speed" (int32). Or the user is not
    // online.
    MSG_WHOIS_ANSWER = 'PEwa',
    MSG_WHOIS_OFFLINE = 'PEwo',
};
