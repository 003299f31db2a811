#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct WhoisInfo;

// The texts the people windows and the log show. Names and texts from the
// server are shown as they came, never interpreted; only control characters
// become spaces, so that no text can start a line of its own.

// text as ShownForm reads it (Windows-1252 when it is not UTF-8), with
// every control character (below 0x20, and 0x7f) replaced by a space.
std::string ShownText(std::string_view text);

// "[hh:mm]" of when (seconds since the epoch) in local time.
std::string TimeStamp(int64_t when);

// "<stamp> <nick>: <text>", nick and text as ShownText shows them.
std::string FormatChatLine(std::string_view stamp, std::string_view nick, std::string_view text);

// "<stamp> <text>", for joins, parts and topics.
std::string FormatChatNotice(std::string_view stamp, std::string_view text);

// "1 h 02 min 03 s": hours, then minutes and seconds of two digits; the
// hours are left out under an hour.
std::string OnlineTime(uint32_t seconds);

// The log's block of status lines about a user: level, online time, shared
// count, transfers, speed name and client.
std::vector<std::string> FormatWhoisBlock(const WhoisInfo& info);
