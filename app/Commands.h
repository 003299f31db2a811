#pragma once

#include <cstdint>

#include "search/SearchMessages.h"
#include "settings/SettingsMessages.h"

// Command codes of the main window's menus.
enum : std::uint32_t {
    MSG_SHOW_REGISTRATION = 'QVrd',
    MSG_CONNECT = 'QVct',
    MSG_DISCONNECT = 'QVdc',
    MSG_SHOW_PREFERENCES = 'QVpf',
    MSG_SHOW_FIND = 'QVfw',
    MSG_RESCAN_SHARE = 'QVus',
};
