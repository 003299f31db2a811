#pragma once

#include <cstdint>

// Commands about another user that any window may send the main window,
// each with the user's name as the string field "nick": the search window
// for a result's holder, the People menu's prompts, the hotlist.
enum : std::uint32_t {
    // Open "Files of <nick>" and ask the server for the user's list.
    MSG_BROWSE_USER = 'QVPb',
    // Ask the server who the user is; the answer is a block of log lines.
    MSG_WHOIS_USER = 'QVPw',
    // Open, or bring forward, the conversation window with the user.
    MSG_SHOW_MESSAGE = 'QVPo',
    // Add the user to the hotlist, or take it off.
    MSG_HOTLIST_ADD = 'QVPa',
    MSG_HOTLIST_REMOVE = 'QVPr',
};
