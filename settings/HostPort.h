#pragma once

#include <optional>
#include <string>
#include <string_view>

struct HostPort {
    std::string host;
    unsigned short port = 0;
};

// A port number from 1 to 65535 written in decimal digits alone.
std::optional<unsigned short> ParsePort(std::string_view text);

// "host" or "host:port" as a setting holds it: the port after the last colon,
// defaultPort when there is none. Nothing when the port is not a number from
// 1 to 65535. An empty host is "localhost".
std::optional<HostPort> ParseHostPort(std::string_view text, unsigned short defaultPort);
