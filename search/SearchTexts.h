#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The texts of a search, built and read by plain functions: the query (message
// type 200), one result line (type 201) and the download request (type 203).

// Each column text of a result keeps at most this many characters.
inline constexpr size_t kResultTokenMax = 19;

// What a result line tells about one file.
struct ResultFields {
    std::string fileName; // the holder's path, between the quotes
    std::string details;  // the leaf name: after the last backslash or slash
    std::string size;
    std::string bitrate;
    std::string frequency;
    std::string length;
    std::string nick;
    int32_t connection = 0; // the holder's connection-speed code
};

// FILENAME CONTAINS "<artist>[ <song>]" MAX_RESULTS <max>, with the texts used
// as typed: the song and its space only when the song is not empty.
std::string FormatFindString(std::string_view artist, std::string_view song, std::string_view max);

// The nick of a result line, a space, and the quoted file name with both
// quotes, as the server sent it. Nothing when the line has no quoted name.
std::optional<std::string> FormatGetString(std::string_view line);

// Reads "name" md5 size bitrate frequency length nick address connection.
// Nothing when the line has no quoted name; missing fields are empty (a
// missing connection code is 0), longer tokens are cut to kResultTokenMax
// characters, and anything after the connection code is ignored.
std::optional<ResultFields> ParseResultLine(std::string_view line);

// The name of a connection-speed code; "unknown" outside 0 to 10.
const char* ConnectionName(int32_t code);
