#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "settings/HostPort.h"

// Frames and account-message texts of the index server protocol, and the
// directory server's reply. Pure functions over byte strings.

// Payloads are described by a 16-bit length, so this is the first size
// that cannot be sent.
constexpr size_t kMaxFramePayload = 65535;

// One frame: payload length and type, each 16-bit little-endian, then the
// payload. Nothing when the payload is longer than kMaxFramePayload.
[[nodiscard]] std::optional<std::string> FormatFrame(unsigned short type, std::string_view payload);
// Appends the frame FormatFrame gives to out; false (nothing appended) when
// it would give none.
[[nodiscard]] bool AppendFrame(std::string& out, unsigned short type, std::string_view payload);

// The login payload: user, password, data port, the client string in double
// quotes and the connection-speed code, joined by single spaces. An empty
// port or code is sent as "0", which the servers require.
std::string FormatLogin(std::string_view user, std::string_view password, std::string_view port,
                        std::string_view client, std::string_view connection);

// The new-user login payload: the login's fields followed by the e-mail address.
std::string FormatNewUser(std::string_view user, std::string_view password, std::string_view port,
                          std::string_view client, std::string_view connection,
                          std::string_view email);

// The registration name check payload: the user name alone.
std::string FormatNickCheck(std::string_view user);

// "address:port" from the directory server's reply, cut at its first newline
// (a carriage return before it is dropped). Nothing when the reply has no
// printable host, no colon, or no port from 1 to 65535.
std::optional<HostPort> ParseDirectoryReply(std::string_view reply);

// The log line for the server's statistics (type 214, "<users> <files>
// <gigabytes>", three counts separated by single spaces): "Server: 3 users,
// 8 files, 0 GB". Nothing when the payload is not three counts.
std::optional<std::string> FormatServerStats(std::string_view payload);
