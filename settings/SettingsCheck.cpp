#include "settings/SettingsCheck.h"

#include <algorithm>
#include <cctype>

#include "settings/PreferencesFile.h"

namespace {

// Names no user may take: the servers' own services.
constexpr std::string_view kReservedNicks[] = {"operserv", "chanserv", "operator", "nickserv"};

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

bool AllDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

std::optional<std::string> CheckNick(std::string_view name) {
    if (name.empty())
        return "Enter a user name";
    for (const char c : name) {
        if (c == ' ' || c == '\t')
            return "The user name may not hold spaces";
        if (c == '"' || c == '\'')
            return "The user name may not hold quotes";
    }
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < '!' || byte > '~')
            return "The user name may hold only letters, digits and plain signs";
        if (std::string_view("%$*?.!,\\").find(c) != std::string_view::npos)
            return std::string("The user name may not hold \"") + c + "\"";
    }
    if (std::string_view("#&:-").find(name[0]) != std::string_view::npos)
        return std::string("The user name may not start with \"") + name[0] + "\"";
    if (name.size() > kMaxNickLength)
        return "The user name may be at most " + std::to_string(kMaxNickLength) +
               " characters long";
    for (const std::string_view reserved : kReservedNicks) {
        if (EqualsIgnoringCase(name, reserved))
            return "The user name \"" + std::string(name) + "\" is kept for the server";
    }
    return std::nullopt;
}

std::vector<SettingsProblem> CheckSettings(const SettingsEntries& entries) {
    std::vector<SettingsProblem> problems;
    if (std::optional<std::string> nick = CheckNick(entries.user))
        problems.push_back({SettingsField::User, std::move(*nick)});
    const std::string_view port = entries.port;
    if (!port.empty() &&
        (!AllDigits(port) || port.size() > 5 || std::stol(std::string(port)) > 65535))
        problems.push_back({SettingsField::Port, "The port must be a number from 0 to 65535"});
    if (entries.email.find_first_of(" \t") != std::string_view::npos)
        problems.push_back({SettingsField::Email, "The e-mail address may not hold spaces"});
    const std::string_view code = entries.connection;
    if (!code.empty() && (!AllDigits(code) || code.size() > 2 ||
                          std::stol(std::string(code)) >= kConnectionSpeedCount))
        problems.push_back({SettingsField::Speed, "Choose a connection speed from the list"});
    return problems;
}
