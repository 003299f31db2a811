#pragma once

#include <cstdint>

#include "search/SearchMessages.h"
#include "settings/SettingsMessages.h"

// Command codes of the main window's menus.
enum : std::uint32_t {
    MSG_SHOW_REGISTRATION = 'QVrd',
    MSG_CONNECT = 'QVct',
    MSG_DISCONNECT = 'QVdc',
    // Server > Connect To: the server list's entry, as the int32 "index",
    // becomes the one Connect uses, and is connected to.
    MSG_CONNECT_TO = 'QVcT',
    MSG_SHOW_PREFERENCES = 'QVpf',
    MSG_SHOW_FIND = 'QVfw',
    MSG_RESCAN_SHARE = 'QVus',
    // People: a name prompt for MSG_BROWSE_USER, MSG_WHOIS_USER or
    // MSG_SHOW_MESSAGE; the hotlist and the channel list, opened or brought
    // forward.
    MSG_PROMPT_BROWSE = 'QVPB',
    MSG_PROMPT_WHOIS = 'QVPW',
    MSG_PROMPT_MESSAGE = 'QVPM',
    MSG_SHOW_HOTLIST = 'QVPh',
    MSG_SHOW_CHANNELS = 'QVPc',
};

// The bool field of the quit request the main window sends the application
// once it has agreed to quit (and shut the program down).
inline constexpr const char* kMainWindowAgreed = "main window agreed";
