#include "server/ConnectionStatus.h"

#include <charconv>
#include <cstdio>

namespace {

std::optional<unsigned long> Count(std::string_view text) {
    unsigned long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::string Plural(unsigned long count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

} // namespace

std::optional<ServerCounts> ParseServerCounts(std::string_view payload) {
    const size_t first = payload.find(' ');
    if (first == std::string_view::npos)
        return std::nullopt;
    const size_t second = payload.find(' ', first + 1);
    if (second == std::string_view::npos)
        return std::nullopt;
    const auto users = Count(payload.substr(0, first));
    const auto files = Count(payload.substr(first + 1, second - first - 1));
    const auto gigabytes = Count(payload.substr(second + 1));
    if (!users || !files || !gigabytes)
        return std::nullopt;
    return ServerCounts{*users, *files, *gigabytes};
}

std::string FormatConnectionPhase(const ConnectionStatus& status) {
    switch (status.phase) {
    case ConnectionPhase::Offline:
        return "Offline";
    case ConnectionPhase::Connecting:
        return "Connecting To " + status.address;
    case ConnectionPhase::LoggingIn:
        return "Logging In";
    case ConnectionPhase::Online: {
        std::string text = "Online As " + status.nick + " On " + status.server;
        if (status.counts) {
            text += " - " + Plural(status.counts->users, "User", "Users") + ", " +
                    Plural(status.counts->files, "File", "Files") + ", " +
                    std::to_string(status.counts->gigabytes) + " GB";
        }
        return text;
    }
    case ConnectionPhase::Reconnecting:
        return "Reconnecting In " + FormatWait(status.wait);
    }
    return {};
}

std::string FormatTransferCounts(const ConnectionStatus& status) {
    return "Down: " + std::to_string(status.downloads) + "  Up: " + std::to_string(status.uploads);
}

std::string FormatWait(std::chrono::seconds wait) {
    const long long total = wait.count() > 0 ? wait.count() : 0;
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld", total / 60, total % 60);
    return text;
}

std::chrono::seconds ReconnectDelay(unsigned attempt) {
    using std::chrono::seconds;
    static constexpr seconds kFirst[] = {seconds(5), seconds(10), seconds(30), seconds(60)};
    if (attempt >= 1 && attempt <= std::size(kFirst))
        return kFirst[attempt - 1];
    return attempt == 0 ? kFirst[0] : seconds(300);
}

std::string ConnectFailureReason(status_t failure) {
    switch (failure) {
    case B_CONNECTION_REFUSED:
        return "refused";
    case B_TIMED_OUT:
        return "timed out";
    case B_NAME_NOT_FOUND:
        return "name not found";
    case B_CONNECTION_RESET:
    case B_NOT_CONNECTED:
    case B_BUSTED_PIPE:
        return "closed by the server";
    case B_HOST_UNREACHABLE:
        return "no route to the host";
    case B_BAD_DATA:
        return "the directory server named no index server";
    case B_BAD_VALUE:
        return "no port to connect to";
    case B_CANCELED:
        return "cancelled";
    default:
        return strerror_status(failure);
    }
}

std::string FormatConnectionFailed(std::string_view address, std::string_view reason) {
    return "Connection Failed: " + std::string(address) + ": " + std::string(reason);
}

std::string LoginRefusedReason(std::string_view text) {
    return "login refused: " + std::string(text);
}
