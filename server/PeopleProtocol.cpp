#include "server/PeopleProtocol.h"

#include <charconv>

namespace {

// Reads a payload field by field from the front.
class Fields {
public:
    explicit Fields(std::string_view text) : rest_(text) {}

    // The text up to the next space (the space consumed); nothing at the end.
    std::optional<std::string_view> Token() {
        if (done_)
            return std::nullopt;
        const size_t space = rest_.find(' ');
        const std::string_view token = rest_.substr(0, space);
        Advance(space);
        return token;
    }

    std::optional<std::string> Name() {
        const auto token = Token();
        if (!token || !IsNameToken(*token))
            return std::nullopt;
        return std::string(*token);
    }

    // A field between double quotes, with no quote inside, followed by a
    // space or the end.
    std::optional<std::string> Quoted() {
        if (done_ || rest_.empty() || rest_.front() != '"')
            return std::nullopt;
        const size_t close = rest_.find('"', 1);
        if (close == std::string_view::npos)
            return std::nullopt;
        if (close + 1 < rest_.size() && rest_[close + 1] != ' ')
            return std::nullopt;
        const std::string value(rest_.substr(1, close - 1));
        Advance(close + 1 < rest_.size() ? close + 1 : std::string_view::npos);
        return value;
    }

    // A decimal number: digits only, within 32 bits.
    std::optional<uint32_t> Number() {
        const auto token = DecimalText();
        if (!token)
            return std::nullopt;
        uint32_t value = 0;
        const auto [end, error] =
            std::from_chars(token->data(), token->data() + token->size(), value);
        if (error != std::errc() || end != token->data() + token->size())
            return std::nullopt;
        return value;
    }

    std::optional<std::string> DecimalText() {
        const auto token = Token();
        if (!token || token->empty())
            return std::nullopt;
        for (const char c : *token) {
            if (c < '0' || c > '9')
                return std::nullopt;
        }
        return std::string(*token);
    }

    // A connection-speed code; a number beyond 32 bits is no code.
    std::optional<int32_t> Speed() {
        const auto value = Number();
        if (!value || *value > uint32_t(INT32_MAX))
            return std::nullopt;
        return int32_t(*value);
    }

    // Everything not read yet, exactly as it is; empty at the end.
    std::string Rest() {
        std::string rest = done_ ? std::string() : std::string(rest_);
        done_ = true;
        return rest;
    }

private:
    // Drops the text up to the space at position space and the space itself;
    // npos means the text is used up.
    void Advance(size_t space) {
        if (space == std::string_view::npos) {
            rest_ = {};
            done_ = true;
        } else {
            rest_ = rest_.substr(space + 1);
        }
    }

    std::string_view rest_;
    bool done_ = false;
};

std::optional<std::string> NameAndText(std::string_view name, std::string_view text) {
    if (!IsNameToken(name) || text.empty())
        return std::nullopt;
    std::string payload(name);
    payload.append(1, ' ').append(text);
    return payload;
}

} // namespace

bool IsNameToken(std::string_view name) {
    if (name.empty())
        return false;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= ' ' || byte == '"' || byte == 0x7f)
            return false;
    }
    return true;
}

std::optional<std::string> FormatNameRequest(std::string_view name) {
    if (!IsNameToken(name))
        return std::nullopt;
    return std::string(name);
}

std::optional<std::string> FormatPrivateMessage(std::string_view nick, std::string_view text) {
    return NameAndText(nick, text);
}

std::optional<std::string> FormatChannelSend(std::string_view channel, std::string_view text) {
    return NameAndText(channel, text);
}

std::optional<std::string> ParseNameNotice(std::string_view payload) {
    return Fields(payload).Name();
}

std::optional<BrowseEntry> ParseBrowseEntry(std::string_view payload) {
    Fields fields(payload);
    BrowseEntry entry;
    auto nick = fields.Name();
    auto fileName = fields.Quoted();
    auto digest = fields.Token();
    if (!nick || !fileName || !digest || digest->empty())
        return std::nullopt;
    auto size = fields.DecimalText();
    auto bitrate = fields.DecimalText();
    auto frequency = fields.DecimalText();
    auto seconds = fields.DecimalText();
    if (!size || !bitrate || !frequency || !seconds)
        return std::nullopt;
    return BrowseEntry{std::move(*nick),   std::move(*fileName), std::string(*digest),
                       std::move(*size),   std::move(*bitrate),  std::move(*frequency),
                       std::move(*seconds)};
}

std::optional<BrowseEnd> ParseBrowseEnd(std::string_view payload) {
    Fields fields(payload);
    auto nick = fields.Name();
    if (!nick)
        return std::nullopt;
    const auto address = fields.Token();
    return BrowseEnd{std::move(*nick), std::string(address.value_or(std::string_view()))};
}

std::optional<WhoisInfo> ParseWhoisInfo(std::string_view payload) {
    Fields fields(payload);
    WhoisInfo info;
    auto nick = fields.Name();
    auto level = fields.Quoted();
    auto seconds = fields.Number();
    auto channels = fields.Quoted();
    auto status = fields.Quoted();
    auto shared = fields.Number();
    auto downloads = fields.Number();
    auto uploads = fields.Number();
    auto speed = fields.Speed();
    auto client = fields.Quoted();
    if (!nick || !level || !seconds || !channels || !status || !shared || !downloads || !uploads ||
        !speed || !client)
        return std::nullopt;
    info.nick = std::move(*nick);
    info.level = std::move(*level);
    info.secondsOnline = *seconds;
    info.channels = std::move(*channels);
    info.status = std::move(*status);
    info.shared = *shared;
    info.downloads = *downloads;
    info.uploads = *uploads;
    info.speed = *speed;
    info.client = std::move(*client);
    return info;
}

std::optional<PrivateMessage> ParsePrivateMessage(std::string_view payload) {
    Fields fields(payload);
    auto nick = fields.Name();
    if (!nick)
        return std::nullopt;
    std::string text = fields.Rest();
    if (text.empty())
        return std::nullopt;
    return PrivateMessage{std::move(*nick), std::move(text)};
}

std::optional<UserOnline> ParseUserOnline(std::string_view payload) {
    Fields fields(payload);
    auto nick = fields.Name();
    const auto speed = fields.Speed();
    if (!nick || !speed)
        return std::nullopt;
    return UserOnline{std::move(*nick), *speed};
}

std::optional<ChannelListEntry> ParseChannelListEntry(std::string_view payload) {
    Fields fields(payload);
    auto channel = fields.Name();
    const auto users = fields.Number();
    if (!channel || !users)
        return std::nullopt;
    return ChannelListEntry{std::move(*channel), *users, fields.Rest()};
}

std::optional<ChannelMember> ParseChannelMember(std::string_view payload) {
    Fields fields(payload);
    auto channel = fields.Name();
    auto nick = fields.Name();
    const auto shared = fields.Number();
    const auto speed = fields.Speed();
    if (!channel || !nick || !shared || !speed)
        return std::nullopt;
    return ChannelMember{std::move(*channel), std::move(*nick), *shared, *speed};
}

std::optional<ChannelTopic> ParseChannelTopic(std::string_view payload) {
    Fields fields(payload);
    auto channel = fields.Name();
    if (!channel)
        return std::nullopt;
    return ChannelTopic{std::move(*channel), fields.Rest()};
}

std::optional<ChannelMessage> ParseChannelMessage(std::string_view payload) {
    Fields fields(payload);
    auto channel = fields.Name();
    auto nick = fields.Name();
    if (!channel || !nick)
        return std::nullopt;
    return ChannelMessage{std::move(*channel), std::move(*nick), fields.Rest()};
}
