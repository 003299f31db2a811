// The server's messages about other users (browse, who-is, private messages,
// hotlist, channels) as the server sends them: any bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "people/PeopleTexts.h"
#include "server/PeopleProtocol.h"

namespace {

bool Decimal(const std::string& text) {
    if (text.empty())
        return false;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view payload(reinterpret_cast<const char*>(data), size);

    if (const auto name = ParseNameNotice(payload)) {
        FUZZ_CHECK(IsNameToken(*name));
        FUZZ_CHECK(payload.starts_with(*name));
    }
    if (const auto entry = ParseBrowseEntry(payload)) {
        FUZZ_CHECK(IsNameToken(entry->nick));
        FUZZ_CHECK(entry->fileName.find('"') == std::string::npos);
        FUZZ_CHECK(payload.starts_with(entry->nick + " \"" + entry->fileName + "\" "));
        for (const std::string* number :
             {&entry->size, &entry->bitrate, &entry->frequency, &entry->seconds})
            FUZZ_CHECK(Decimal(*number));
    }
    if (const auto info = ParseWhoisInfo(payload)) {
        FUZZ_CHECK(IsNameToken(info->nick));
        for (const std::string* quoted :
             {&info->level, &info->channels, &info->status, &info->client})
            FUZZ_CHECK(quoted->find('"') == std::string::npos);
        FUZZ_CHECK(info->speed >= 0);
        FUZZ_CHECK(FormatWhoisBlock(*info).size() == 7);
    }
    if (const auto message = ParsePrivateMessage(payload)) {
        FUZZ_CHECK(!message->text.empty());
        // What we would send the same way reads back the same.
        const auto sent = FormatPrivateMessage(message->nick, message->text);
        FUZZ_CHECK(sent.has_value() && *sent == payload);
        const std::string line = FormatChatLine("[00:00]", message->nick, message->text);
        FUZZ_CHECK(line.find('\n') == std::string::npos);
    }
    if (const auto said = ParseChannelMessage(payload)) {
        FUZZ_CHECK(IsNameToken(said->channel) && IsNameToken(said->nick));
        FUZZ_CHECK(payload.ends_with(said->text));
    }
    if (const auto member = ParseChannelMember(payload))
        FUZZ_CHECK(IsNameToken(member->channel) && IsNameToken(member->nick) && member->speed >= 0);
    if (const auto entry = ParseChannelListEntry(payload))
        FUZZ_CHECK(IsNameToken(entry->channel) && payload.ends_with(entry->topic));
    if (const auto topic = ParseChannelTopic(payload))
        FUZZ_CHECK(IsNameToken(topic->channel) && payload.ends_with(topic->topic));
    if (const auto online = ParseUserOnline(payload))
        FUZZ_CHECK(IsNameToken(online->nick) && online->speed >= 0);
    if (const auto end = ParseBrowseEnd(payload))
        FUZZ_CHECK(IsNameToken(end->nick));
    return 0;
}
