#pragma once

#include <cstdint>

// Messages between the search window and the program above it.
enum : std::uint32_t {
    // Posted to the application when the search window has closed.
    MSG_FIND_CLOSED = 'QVwf',
    // A query, as the string field "FindString".
    MSG_FIND = 'QVmf',
    // A download request, as the string field "GetString", with the result
    // line it was made from as "ResultLine".
    MSG_GET = 'QVmg',
    // One search result: the result line as the string field "result".
    MSG_ADD_RESULT = 'QVar',
    // The results have ended: the Find button is enabled again.
    MSG_UNLOCK_FIND = 'QVul',
    // The server connection came up or went down: the bool "connected".
    // A search given while not connected says it waits for the connection.
    MSG_CONNECTION_CHANGED = 'QVcs',
};
