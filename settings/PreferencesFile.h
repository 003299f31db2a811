#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The text of "Quaver.prefs": one KEY=value line per setting, separated by
// single line feeds, ending in a "." line without a line feed after it.

// One server of the user's list: a name and either a directory server,
// which names the index server to use, or an index server itself.
enum class ServerKind { Directory, Index };
struct ServerEntry {
    std::string name;
    ServerKind kind = ServerKind::Directory;
    std::string address; // "host" or "host:port"

    bool operator==(const ServerEntry&) const = default;
};

// The most servers the list holds, and the longest name one may have.
inline constexpr size_t kMaxServers = 16;
inline constexpr size_t kMaxServerNameLength = 60;

// Every value the settings file holds, as the bytes written after "KEY=".
struct SettingsValues {
    std::string user;
    std::string password;
    std::string port;
    std::string connection;
    std::string email;
    std::string shareDir;
    std::string downloadPath;
    std::string server;  // written only when not empty
    std::string index;   // written only when not empty
    std::string hotlist; // names joined by commas; written only when not empty
    std::string uploads; // written only when not empty
    // KB/s all uploads together and all downloads together may take;
    // written only when not empty.
    std::string upLimit;
    std::string downLimit;
    // The server list: the values of SERVER1, SERVER2 and so on, in order;
    // each written only when the list has it.
    std::vector<std::string> servers;
    // CONNECTTO: the number (from 1) of the list's server that Connect
    // uses; written only when not empty.
    std::string connectTo;
    // KEEPCHATS: "no" keeps conversations out of files; written only when
    // not empty.
    std::string keepChats;
    // Switches for the transfers, on unless "0": a window for each
    // transfer (TRANSFERWINDOWS), the Transfers list opening by itself at
    // a run's first transfer (OPENTRANSFERS), desktop notes of downloads
    // that end (NOTIFY). Each written only when not empty.
    std::string transferWindows;
    std::string openTransfers;
    std::string notify;
};

// A switch's value as the file holds it: off for "0" alone, else on.
bool SwitchIsOn(std::string_view text);

// A SERVERn value: the kind ("directory" or "index"), a space, the address,
// a space and the name, which may hold spaces. Nothing for another kind, an
// empty address or name, or a name that is too long.
std::optional<ServerEntry> ParseServerEntry(std::string_view text);
// The value ParseServerEntry reads back.
std::string FormatServerEntry(const ServerEntry& entry);

// The value of the first line of text that starts with key followed by "=",
// up to the next line feed or the end of text; empty when no line has it.
// A carriage return before the line feed belongs to the value.
std::string ParsePref(std::string_view text, std::string_view key);

// Reads every key of the file from text.
SettingsValues ParseSettingsFile(std::string_view text);

// The whole file for values. With every value empty it is 60 bytes long.
std::string FormatSettingsFile(const SettingsValues& values);

// The names of a HOTLIST value: split at the commas, in order, without empty
// names, names that hold a space, double quote or control character, and
// repeats of an earlier name.
std::vector<std::string> ParseHotlist(std::string_view text);

// The names joined by commas, as ParseHotlist reads them back.
std::string FormatHotlist(const std::vector<std::string>& names);

// text cut to what a buffer of capacity bytes holds with its terminating zero.
std::string_view CutToCapacity(std::string_view text, size_t capacity);

// The data port a port setting names: its leading decimal digits (after
// blanks) as a number from 1 to 65535, else 0, which means firewalled.
int DataPortNumber(std::string_view text);

// Uploads served at once unless the settings file says otherwise, and the
// most it may say.
inline constexpr int kDefaultUploadSlots = 4;
inline constexpr int kMaxUploadSlots = 64;

// The upload slots an UPLOADS setting names: its decimal digits (after
// blanks) as a number, at most kMaxUploadSlots; kDefaultUploadSlots for an
// empty text or one that does not start with a digit.
int UploadSlotsNumber(std::string_view text);

// The most KB/s a limit setting may name (about 1 GB/s).
inline constexpr uint32_t kMaxRateLimit = 1'000'000;

// The KB/s an UPLIMIT or DOWNLIMIT setting names: its decimal digits (after
// blanks) as a number, at most kMaxRateLimit; 0, which means no limit, for
// an empty text or one that does not start with a digit.
uint32_t RateLimitNumber(std::string_view text);

// Connection-speed codes run from 0 to kConnectionSpeedCount - 1.
inline constexpr long kConnectionSpeedCount = 11;

// The name of a connection-speed code; "unknown" for a code outside the table.
const char* ConnectionSpeedName(long code);

// The name of a connection-speed code ("0" to "10", read the way strtol reads
// a decimal number); "unknown" for a code outside the table.
const char* ConnectionSpeedText(const char* code);
