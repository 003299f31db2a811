#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The texts of a share announcement (message type 100), built from plain
// values so that they can be checked without files or sockets.

// Longest announcement the index servers accept; a longer payload closes
// the connection.
inline constexpr size_t kMaxAnnouncementLength = 2048;

// What the announcement says about one file.
struct SharedFileFacts {
    std::string md5; // 32 lowercase hexadecimal digits
    uint32_t size = 0;
    int bitrate = 0;   // kbit/s
    int frequency = 0; // Hz
};

// True when the leaf name holds "mp3" in any mix of case.
bool PassesMP3NameTest(std::string_view leaf);

// The name other users ask for: the shared directory's own leaf name, "/",
// and the file's path below it ("Music/Rock/Live/Song.mp3").
std::string FormAnnouncedName(std::string_view shareLeaf, std::string_view pathBelowShare);

// Whole seconds of playing time: size / (bitrate x 125), unsigned 32-bit.
uint32_t PlayingTime(uint32_t size, int bitrate);

// "name" md5 size bitrate frequency time, or nothing when the announcement
// cannot travel: a name holding a double quote, or a text longer than
// kMaxAnnouncementLength.
std::optional<std::string> FormatShareAnnouncement(std::string_view name,
                                                   const SharedFileFacts& facts);

// The same text for the name FormAnnouncedName(shareLeaf, pathBelowShare),
// written into text (replacing what it held, keeping its capacity) so that a
// scan forms each file's announcement once and allocates none; false when
// the announcement cannot travel.
bool FormatShareAnnouncementInto(std::string& text, std::string_view shareLeaf,
                                 std::string_view pathBelowShare, std::string_view md5,
                                 uint32_t size, int bitrate, int frequency);
