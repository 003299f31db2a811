#include "settings/HostPort.h"

#include <charconv>

std::optional<unsigned short> ParsePort(std::string_view text) {
    if (text.empty() || text.size() > 5)
        return std::nullopt;
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value == 0 || value > 65535)
        return std::nullopt;
    return static_cast<unsigned short>(value);
}

std::optional<HostPort> ParseHostPort(std::string_view text, unsigned short defaultPort) {
    HostPort result;
    result.port = defaultPort;
    const size_t colon = text.rfind(':');
    std::string_view host = text;
    if (colon != std::string_view::npos) {
        const std::optional<unsigned short> port = ParsePort(text.substr(colon + 1));
        if (!port)
            return std::nullopt;
        result.port = *port;
        host = text.substr(0, colon);
    }
    result.host = host.empty() ? std::string("localhost") : std::string(host);
    return result;
}
