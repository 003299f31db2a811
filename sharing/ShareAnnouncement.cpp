#include "sharing/ShareAnnouncement.h"

#include <cctype>

bool PassesMP3NameTest(std::string_view leaf) {
    for (size_t i = 0; i + 3 <= leaf.size(); i++) {
        if (std::tolower(static_cast<unsigned char>(leaf[i])) == 'm' &&
            std::tolower(static_cast<unsigned char>(leaf[i + 1])) == 'p' && leaf[i + 2] == '3')
            return true;
    }
    return false;
}

std::string FormAnnouncedName(std::string_view shareLeaf, std::string_view pathBelowShare) {
    std::string name;
    name.reserve(shareLeaf.size() + 1 + pathBelowShare.size());
    name.append(shareLeaf);
    name.push_back('/');
    name.append(pathBelowShare);
    return name;
}

uint32_t PlayingTime(uint32_t size, int bitrate) {
    const uint32_t bytesPerSecond = static_cast<uint32_t>(bitrate) * 125u;
    if (bytesPerSecond == 0)
        return 0;
    return size / bytesPerSecond;
}

std::optional<std::string> FormatShareAnnouncement(std::string_view name,
                                                   const SharedFileFacts& facts) {
    if (name.find('"') != std::string_view::npos)
        return std::nullopt;
    std::string text;
    text.reserve(name.size() + 80);
    text.push_back('"');
    text.append(name);
    text.append("\" ");
    text.append(facts.md5);
    text.push_back(' ');
    text.append(std::to_string(facts.size));
    text.push_back(' ');
    text.append(std::to_string(facts.bitrate));
    text.push_back(' ');
    text.append(std::to_string(facts.frequency));
    text.push_back(' ');
    text.append(std::to_string(PlayingTime(facts.size, facts.bitrate)));
    if (text.size() > kMaxAnnouncementLength)
        return std::nullopt;
    return text;
}
