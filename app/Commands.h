#pragma once

#include <cstdint>

// Command codes of the messages sent to the main window.
enum : std::uint32_t {
    MSG_SHOW_REGISTRATION = 'QVrd',
    MSG_CONNECT = 'QVct',
    MSG_DISCONNECT = 'QVdc',
    MSG_SHOW_PREFERENCES = 'QVpf',
    MSG_SHOW_FIND = 'QVfw',
    MSG_FIND_CLOSED = 'QVwf',
    MSG_FIND = 'QVmf',
    MSG_GET = 'QVmg',
    // Posted by the settings store after every save.
    MSG_REGISTER = 'QVrg',
};

// Messages the server dispatcher posts to the search window.
enum : std::uint32_t {
    // One search result: the result line as the string field "result".
    MSG_ADD_RESULT = 'QVar',
    // The results have ended: the Find button is enabled again.
    MSG_UNLOCK_FIND = 'QVul',
};
