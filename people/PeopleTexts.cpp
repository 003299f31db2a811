#include "people/PeopleTexts.h"

#include <cstdio>
#include <ctime>

#include "kits/support/TextEncoding.h"
#include "search/SearchTexts.h"
#include "server/PeopleProtocol.h"

std::string ShownText(std::string_view text) {
    std::string shown = ShownForm(text);
    for (char& c : shown) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f)
            c = ' ';
    }
    return shown;
}

std::string TimeStamp(int64_t when) {
    const std::time_t time = static_cast<std::time_t>(when);
    std::tm local{};
    if (localtime_r(&time, &local) == nullptr)
        return "[--:--]";
    char stamp[16];
    std::snprintf(stamp, sizeof(stamp), "[%02d:%02d]", local.tm_hour, local.tm_min);
    return stamp;
}

std::string FormatChatLine(std::string_view stamp, std::string_view nick, std::string_view text) {
    std::string line(stamp);
    line.append(1, ' ').append(ShownText(nick)).append(": ").append(ShownText(text));
    return line;
}

std::string FormatChatNotice(std::string_view stamp, std::string_view text) {
    std::string line(stamp);
    line.append(1, ' ').append(ShownText(text));
    return line;
}

std::string OnlineTime(uint32_t seconds) {
    char text[48];
    const uint32_t hours = seconds / 3600;
    const uint32_t minutes = seconds / 60 % 60;
    if (hours > 0)
        std::snprintf(text, sizeof(text), "%u h %02u min %02u s", hours, minutes, seconds % 60);
    else
        std::snprintf(text, sizeof(text), "%u min %02u s", minutes, seconds % 60);
    return text;
}

std::vector<std::string> FormatWhoisBlock(const WhoisInfo& info) {
    const std::string nick = ShownText(info.nick);
    return {
        "Who is " + nick + ":",
        "  Level: " + ShownText(info.level),
        "  Online: " + OnlineTime(info.secondsOnline),
        "  Shared: " + std::to_string(info.shared) + " files",
        "  Transfers: " + std::to_string(info.downloads) + " down, " +
            std::to_string(info.uploads) + " up",
        "  Speed: " + std::string(ConnectionName(info.speed)),
        "  Client: " + ShownText(info.client),
    };
}
