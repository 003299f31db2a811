#include "sharing/ShareAnnouncement.h"

#include <charconv>
#include <cstring>
#include <initializer_list>

// Compares bytes, not the locale's letters: only "m" or "M" then "p" or "P".
bool PassesMP3NameTest(std::string_view leaf) {
    for (size_t i = 0; i + 3 <= leaf.size(); i++) {
        if ((leaf[i] | 0x20) == 'm' && (leaf[i + 1] | 0x20) == 'p' && leaf[i + 2] == '3')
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

namespace {

// The announcement of the name that is the concatenation of nameParts,
// formed where it is written and then copied into text once.
bool Compose(std::string& text, std::initializer_list<std::string_view> nameParts,
             std::string_view md5, uint32_t size, int bitrate, int frequency) {
    // Room for the numbers: four of at most eleven characters, each after
    // a space.
    constexpr size_t kNumbersRoom = 4 * 12;
    size_t length = 3 + md5.size(); // two quotes and a space
    for (const std::string_view part : nameParts) {
        if (part.find('"') != std::string_view::npos)
            return false;
        length += part.size();
    }
    if (length > kMaxAnnouncementLength)
        return false;
    char formed[kMaxAnnouncementLength + kNumbersRoom];
    char* at = formed;
    const auto put = [&at](std::string_view piece) {
        if (!piece.empty())
            std::memcpy(at, piece.data(), piece.size());
        at += piece.size();
    };
    *at++ = '"';
    for (const std::string_view part : nameParts)
        put(part);
    put("\" ");
    put(md5);
    char* const end = formed + sizeof formed;
    const auto number = [&at, end](auto value) {
        if (at == end)
            return;
        *at++ = ' ';
        at = std::to_chars(at, end, value).ptr;
    };
    number(size);
    number(bitrate);
    number(frequency);
    number(PlayingTime(size, bitrate));
    if (static_cast<size_t>(at - formed) > kMaxAnnouncementLength)
        return false;
    text.assign(formed, at);
    return true;
}

} // namespace

std::optional<std::string> FormatShareAnnouncement(std::string_view name,
                                                   const SharedFileFacts& facts) {
    std::string text;
    if (!Compose(text, {name}, facts.md5, facts.size, facts.bitrate, facts.frequency))
        return std::nullopt;
    return text;
}

bool FormatShareAnnouncementInto(std::string& text, std::string_view shareLeaf,
                                 std::string_view pathBelowShare, std::string_view md5,
                                 uint32_t size, int bitrate, int frequency) {
    return Compose(text, {shareLeaf, "/", pathBelowShare}, md5, size, bitrate, frequency);
}
