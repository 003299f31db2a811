#include "settings/PreferencesFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace {

constexpr const char* kConnectionSpeeds[kConnectionSpeedCount] = {
    "unknown",   "14.4 kbps", "28.8 kpbs", "33.6 kbps", "56.7 kbps",     "64K ISDN",
    "128K ISDN", "Cable",     "DSL",       "T1",        "T3 or greater",
};

} // namespace

std::string ParsePref(std::string_view text, std::string_view key) {
    size_t lineStart = 0;
    while (lineStart <= text.size()) {
        const size_t lineEnd = std::min(text.find('\n', lineStart), text.size());
        const std::string_view line = text.substr(lineStart, lineEnd - lineStart);
        if (line.size() > key.size() && line.substr(0, key.size()) == key &&
            line[key.size()] == '=')
            return std::string(line.substr(key.size() + 1));
        lineStart = lineEnd + 1;
    }
    return {};
}

SettingsValues ParseSettingsFile(std::string_view text) {
    SettingsValues values;
    values.user = ParsePref(text, "USER");
    values.password = ParsePref(text, "PASSWORD");
    values.port = ParsePref(text, "PORT");
    values.connection = ParsePref(text, "CONNECTION");
    values.email = ParsePref(text, "EMAIL");
    values.shareDir = ParsePref(text, "SHAREDIR");
    values.downloadPath = ParsePref(text, "DLPATH");
    values.server = ParsePref(text, "SERVER");
    values.index = ParsePref(text, "INDEX");
    values.hotlist = ParsePref(text, "HOTLIST");
    values.uploads = ParsePref(text, "UPLOADS");
    values.upLimit = ParsePref(text, "UPLIMIT");
    values.downLimit = ParsePref(text, "DOWNLIMIT");
    for (size_t n = 1; n <= kMaxServers; n++) {
        std::string entry = ParsePref(text, "SERVER" + std::to_string(n));
        if (!entry.empty())
            values.servers.push_back(std::move(entry));
    }
    values.connectTo = ParsePref(text, "CONNECTTO");
    values.keepChats = ParsePref(text, "KEEPCHATS");
    values.transferWindows = ParsePref(text, "TRANSFERWINDOWS");
    values.openTransfers = ParsePref(text, "OPENTRANSFERS");
    values.notify = ParsePref(text, "NOTIFY");
    return values;
}

std::string FormatSettingsFile(const SettingsValues& values) {
    std::string text;
    text.append("USER=").append(values.user);
    text.append("\nPASSWORD=").append(values.password);
    text.append("\nPORT=").append(values.port);
    text.append("\nCONNECTION=").append(values.connection);
    text.append("\nEMAIL=").append(values.email);
    text.append("\nSHAREDIR=").append(values.shareDir);
    text.append("\nDLPATH=").append(values.downloadPath);
    if (!values.server.empty())
        text.append("\nSERVER=").append(values.server);
    if (!values.index.empty())
        text.append("\nINDEX=").append(values.index);
    if (!values.hotlist.empty())
        text.append("\nHOTLIST=").append(values.hotlist);
    if (!values.uploads.empty())
        text.append("\nUPLOADS=").append(values.uploads);
    if (!values.upLimit.empty())
        text.append("\nUPLIMIT=").append(values.upLimit);
    if (!values.downLimit.empty())
        text.append("\nDOWNLIMIT=").append(values.downLimit);
    if (!values.transferWindows.empty())
        text.append("\nTRANSFERWINDOWS=").append(values.transferWindows);
    if (!values.openTransfers.empty())
        text.append("\nOPENTRANSFERS=").append(values.openTransfers);
    if (!values.notify.empty())
        text.append("\nNOTIFY=").append(values.notify);
    for (size_t i = 0; i < values.servers.size() && i < kMaxServers; i++)
        text.append("\nSERVER").append(std::to_string(i + 1)).append("=").append(values.servers[i]);
    if (!values.connectTo.empty())
        text.append("\nCONNECTTO=").append(values.connectTo);
    if (!values.keepChats.empty())
        text.append("\nKEEPCHATS=").append(values.keepChats);
    text.append("\n.");
    return text;
}

std::optional<ServerEntry> ParseServerEntry(std::string_view text) {
    const size_t kindEnd = text.find(' ');
    if (kindEnd == std::string_view::npos)
        return std::nullopt;
    ServerEntry entry;
    const std::string_view kind = text.substr(0, kindEnd);
    if (kind == "directory")
        entry.kind = ServerKind::Directory;
    else if (kind == "index")
        entry.kind = ServerKind::Index;
    else
        return std::nullopt;
    const size_t addressEnd = text.find(' ', kindEnd + 1);
    if (addressEnd == std::string_view::npos || addressEnd == kindEnd + 1)
        return std::nullopt;
    entry.address = std::string(text.substr(kindEnd + 1, addressEnd - kindEnd - 1));
    entry.name = std::string(text.substr(addressEnd + 1));
    if (entry.name.empty() || entry.name.size() > kMaxServerNameLength)
        return std::nullopt;
    return entry;
}

std::string FormatServerEntry(const ServerEntry& entry) {
    return std::string(entry.kind == ServerKind::Index ? "index " : "directory ") + entry.address +
           " " + entry.name;
}

std::vector<std::string> ParseHotlist(std::string_view text) {
    std::vector<std::string> names;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t comma = std::min(text.find(',', start), text.size());
        const std::string_view name = text.substr(start, comma - start);
        const bool usable = !name.empty() && std::none_of(name.begin(), name.end(), [](char c) {
            const auto byte = static_cast<unsigned char>(c);
            return byte <= ' ' || byte == '"' || byte == 0x7f;
        });
        if (usable && std::find(names.begin(), names.end(), name) == names.end())
            names.emplace_back(name);
        start = comma + 1;
    }
    return names;
}

std::string FormatHotlist(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        if (!text.empty())
            text.append(1, ',');
        text.append(name);
    }
    return text;
}

std::string_view CutToCapacity(std::string_view text, size_t capacity) {
    if (capacity == 0)
        return {};
    return text.substr(0, std::min(text.size(), capacity - 1));
}

const char* ConnectionSpeedName(long code) {
    if (code < 0 || code >= kConnectionSpeedCount)
        return kConnectionSpeeds[0];
    return kConnectionSpeeds[code];
}

int DataPortNumber(std::string_view text) {
    size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
        ++at;
    long value = 0;
    size_t digits = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 6; ++at, ++digits)
        value = value * 10 + (text[at] - '0');
    return value >= 1 && value <= 65535 ? static_cast<int>(value) : 0;
}

bool SwitchIsOn(std::string_view text) {
    return text != "0";
}

int UploadSlotsNumber(std::string_view text) {
    size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
        ++at;
    if (at == text.size() || text[at] < '0' || text[at] > '9')
        return kDefaultUploadSlots;
    long value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
        value = std::min<long>(value * 10 + (text[at] - '0'), kMaxUploadSlots);
    return static_cast<int>(value);
}

uint32_t RateLimitNumber(std::string_view text) {
    size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
        ++at;
    uint32_t value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
        value =
            std::min<uint32_t>(value * 10 + static_cast<uint32_t>(text[at] - '0'), kMaxRateLimit);
    return value;
}

const char* ConnectionSpeedText(const char* code) {
    if (code == nullptr)
        return ConnectionSpeedName(-1);
    errno = 0;
    const long value = std::strtol(code, nullptr, 10);
    return ConnectionSpeedName(errno != 0 ? -1 : value);
}
