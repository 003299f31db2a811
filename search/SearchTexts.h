#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The texts of a search, built and read by plain functions: the query (message
// type 200), one result line (type 201) and the download request (type 203).

// Each column text of a result keeps at most this many characters.
inline constexpr size_t kResultTokenMax = 19;
// A digest ("<md5>" or "<md5>-<size>") keeps at most this many.
inline constexpr size_t kDigestMax = 64;

// What a result line tells about one file.
struct ResultFields {
    std::string fileName; // the holder's path, between the quotes
    std::string details;  // the leaf name: after the last backslash or slash
    std::string digest;   // as announced, at most kDigestMax characters
    std::string size;
    std::string bitrate;
    std::string frequency;
    std::string length;
    std::string nick;
    int32_t connection = 0; // the holder's connection-speed code
};

// What the server itself is asked to leave out of a search; 0 leaves a
// filter unset.
struct SearchFilters {
    int32_t minBitrate = 0;   // kbit/s
    int32_t minLineSpeed = 0; // a connection-speed code, 1 to 10
    int32_t frequency = 0;    // Hz
};

// FILENAME CONTAINS "<artist>[ <song>]" MAX_RESULTS <max>, with the texts used
// as typed: the song and its space only when the song is not empty. Then,
// for each filter that is set, its term: BITRATE "AT LEAST" "<kbps>",
// LINESPEED "AT LEAST" <code>, FREQ "EQUAL TO" "<Hz>".
std::string FormatFindString(std::string_view artist, std::string_view song, std::string_view max,
                             const SearchFilters& filters = {});

// The nick of a result line, a space, and the quoted file name with both
// quotes, as the server sent it. Nothing when the line has no quoted name.
std::optional<std::string> FormatGetString(std::string_view line);

// What a download of a result asks for: the holder's nick, the file name
// (without quotes), the size the result gave, when it is a decimal number,
// and the digest as announced.
struct ResultDownload {
    std::string holder;
    std::string fileName;
    std::optional<uint64_t> size;
    std::string digest;
};

// The download a result line offers. Nothing when the line has no quoted
// name or no nick.
std::optional<ResultDownload> ParseResultDownload(std::string_view line);

// Reads "name" md5 size bitrate frequency length nick address connection.
// Nothing when the line has no quoted name; missing fields are empty (a
// missing connection code is 0), longer tokens are cut to kResultTokenMax
// characters, and anything after the connection code is ignored.
std::optional<ResultFields> ParseResultLine(std::string_view line);

// The name of a connection-speed code; "unknown" outside 0 to 10.
const char* ConnectionName(int32_t code);

// The number a column text holds: the whole text as a decimal count of at
// most 19 digits. Nothing for an empty text or any other character.
std::optional<uint64_t> ParseCount(std::string_view text);

// A file size for the result list: bytes below 1024 as "512 B", else in KB,
// MB, GB or TB (powers of 1024) with one decimal below 10 ("3.3 MB") and
// none from 10 ("42 MB"). A text that is not a count is shown as it is.
std::string FormatSize(std::string_view bytes);

// The exact size with thousands separated: "3,456,789 bytes" ("1 byte").
// A text that is not a count is shown as it is.
std::string FormatByteCount(std::string_view bytes);

// A playing time in seconds as minutes and seconds: "3:45", "0:07",
// "75:02". A text that is not a count is shown as it is.
std::string FormatLength(std::string_view seconds);
