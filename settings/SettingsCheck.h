#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The checks the preferences form makes before it saves: what a user may
// type into each field so that the index servers take the login.

// The fields the checks look at.
enum class SettingsField { User, Port, Email, Speed };

// One field in error and what to tell the user about it.
struct SettingsProblem {
    SettingsField field;
    std::string text;
};

// The texts of the form that are checked. connection is the speed code that
// a Save would store: the one picked, else the stored one.
struct SettingsEntries {
    std::string_view user;
    std::string_view port;
    std::string_view email;
    std::string_view connection;
};

// The longest user name the servers accept.
inline constexpr size_t kMaxNickLength = 19;

// Why the servers would refuse name as a user name, or nothing when they
// take it: not empty, at most kMaxNickLength characters, printable ASCII
// without spaces, quotes or any of % $ * ? . ! , \, not starting with
// # & : - (channel and service marks), and none of the names the servers
// keep for their services.
std::optional<std::string> CheckNick(std::string_view name);

// The problems of entries, one per field at most, in the order of the form;
// empty when a Save may go ahead. An empty port (no listener) and an empty
// speed code ("unknown") are allowed: they go to the server as "0".
std::vector<SettingsProblem> CheckSettings(const SettingsEntries& entries);
