#include "server/ServerProtocol.h"

namespace {

std::string_view OrZero(std::string_view text) {
    return text.empty() ? std::string_view("0") : text;
}

// The client string in double quotes, unless the caller has quoted it already.
std::string Quoted(std::string_view client) {
    if (client.size() >= 2 && client.front() == '"' && client.back() == '"')
        return std::string(client);
    std::string quoted;
    quoted.reserve(client.size() + 2);
    quoted.append(1, '"').append(client).append(1, '"');
    return quoted;
}

} // namespace

std::optional<std::string> FormatFrame(unsigned short type, std::string_view payload) {
    std::string frame;
    frame.reserve(4 + payload.size());
    if (!AppendFrame(frame, type, payload))
        return std::nullopt;
    return frame;
}

bool AppendFrame(std::string& out, unsigned short type, std::string_view payload) {
    if (payload.size() > kMaxFramePayload)
        return false;
    const size_t length = payload.size();
    const char header[4] = {static_cast<char>(length & 0xff),
                            static_cast<char>((length >> 8) & 0xff), static_cast<char>(type & 0xff),
                            static_cast<char>((type >> 8) & 0xff)};
    out.append(header, sizeof header);
    out.append(payload);
    return true;
}

std::string FormatLogin(std::string_view user, std::string_view password, std::string_view port,
                        std::string_view client, std::string_view connection) {
    std::string text;
    text.append(user).append(" ").append(password).append(" ").append(OrZero(port));
    text.append(" ").append(Quoted(client)).append(" ").append(OrZero(connection));
    return text;
}

std::string FormatNewUser(std::string_view user, std::string_view password, std::string_view port,
                          std::string_view client, std::string_view connection,
                          std::string_view email) {
    std::string text = FormatLogin(user, password, port, client, connection);
    text.append(" ").append(email);
    return text;
}

std::string FormatNickCheck(std::string_view user) {
    return std::string(user);
}

std::optional<HostPort> ParseDirectoryReply(std::string_view reply) {
    const size_t newline = reply.find('\n');
    if (newline != std::string_view::npos)
        reply = reply.substr(0, newline);
    if (!reply.empty() && reply.back() == '\r')
        reply.remove_suffix(1);
    const size_t colon = reply.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return std::nullopt;
    for (const char c : reply.substr(0, colon)) {
        if (c <= ' ' || c >= 0x7f)
            return std::nullopt;
    }
    const std::optional<unsigned short> port = ParsePort(reply.substr(colon + 1));
    if (!port)
        return std::nullopt;
    return HostPort{std::string(reply.substr(0, colon)), *port};
}

std::optional<std::string> FormatServerStats(std::string_view payload) {
    std::string counts[3];
    size_t field = 0;
    for (const char c : payload) {
        if (c == ' ') {
            if (counts[field].empty() || ++field == 3)
                return std::nullopt;
        } else if (c >= '0' && c <= '9' && counts[field].size() < 19) {
            counts[field] += c;
        } else {
            return std::nullopt;
        }
    }
    if (field != 2 || counts[2].empty())
        return std::nullopt;
    return "Server: " + counts[0] + " users, " + counts[1] + " files, " + counts[2] + " GB";
}
