#pragma once

#include <cstdint>

// A four-character command code, as 'QVrg' would read, without relying on
// multi-character literals (which the warning flags refuse).
constexpr std::uint32_t CommandCode(const char (&code)[5]) {
    return (std::uint32_t(std::uint8_t(code[0])) << 24) |
           (std::uint32_t(std::uint8_t(code[1])) << 16) |
           (std::uint32_t(std::uint8_t(code[2])) << 8) | std::uint32_t(std::uint8_t(code[3]));
}

// Command codes of the messages sent to the main window.
enum : std::uint32_t {
    MSG_SHOW_REGISTRATION = CommandCode("QVrd"),
    MSG_CONNECT = CommandCode("QVct"),
    MSG_DISCONNECT = CommandCode("QVdc"),
    MSG_SHOW_PREFERENCES = CommandCode("QVpf"),
    MSG_SHOW_FIND = CommandCode("QVfw"),
    MSG_FIND_CLOSED = CommandCode("QVwf"),
    MSG_FIND = CommandCode("QVmf"),
    MSG_GET = CommandCode("QVmg"),
    // Posted by the settings store after every save.
    MSG_REGISTER = CommandCode("QVrg"),
};
