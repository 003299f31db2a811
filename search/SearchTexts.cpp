#include "search/SearchTexts.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "settings/PreferencesFile.h"

namespace {

constexpr std::string_view kFindPrefix = "FILENAME CONTAINS \"";
constexpr std::string_view kFindCount = "\" MAX_RESULTS ";

// The quoted name of a result line: the text between its first double quote
// and the next one, and what follows the closing quote.
struct QuotedName {
    std::string_view name;   // without the quotes
    std::string_view quoted; // with both quotes
    std::string_view rest;   // after the closing quote
};

std::optional<QuotedName> FindQuotedName(std::string_view line) {
    const size_t open = line.find('"');
    if (open == std::string_view::npos)
        return std::nullopt;
    const size_t close = line.find('"', open + 1);
    if (close == std::string_view::npos)
        return std::nullopt;
    return QuotedName{line.substr(open + 1, close - open - 1), line.substr(open, close - open + 1),
                      line.substr(close + 1)};
}

// Hands out the space-separated tokens of a text one by one; an empty text
// between two spaces is an empty token, and past the end every token is empty.
class Tokens {
public:
    explicit Tokens(std::string_view text) : rest_(text) {
        if (!rest_.empty() && rest_.front() == ' ')
            rest_.remove_prefix(1);
    }

    std::string_view Next() {
        const size_t space = rest_.find(' ');
        const std::string_view token = rest_.substr(0, space);
        rest_ = space == std::string_view::npos ? std::string_view() : rest_.substr(space + 1);
        return token;
    }

private:
    std::string_view rest_;
};

std::string Capped(std::string_view token) {
    return std::string(token.substr(0, kResultTokenMax));
}

// A signed decimal number as the C library reads one: leading blanks and a
// sign accepted, stopping at the first character that is not a digit, 0 when
// there are no digits. Values beyond 32 bits stop at the nearest limit.
int32_t DecimalCode(std::string_view token) {
    size_t i = 0;
    while (i < token.size() && (token[i] == ' ' || token[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) {
        negative = token[i] == '-';
        ++i;
    }
    int64_t value = 0;
    constexpr int64_t limit = int64_t(std::numeric_limits<int32_t>::max()) + 1;
    for (; i < token.size() && token[i] >= '0' && token[i] <= '9'; ++i) {
        value = value * 10 + (token[i] - '0');
        if (value > limit)
            value = limit;
    }
    if (negative)
        return int32_t(-value);
    return value >= limit ? std::numeric_limits<int32_t>::max() : int32_t(value);
}

} // namespace

std::string FormatFindString(std::string_view artist, std::string_view song, std::string_view max,
                             const SearchFilters& filters) {
    std::string query(kFindPrefix);
    query += artist;
    if (!song.empty()) {
        query += ' ';
        query += song;
    }
    query += kFindCount;
    query += max;
    if (filters.minBitrate > 0)
        query += " BITRATE \"AT LEAST\" \"" + std::to_string(filters.minBitrate) + '"';
    if (filters.minLineSpeed > 0)
        query += " LINESPEED \"AT LEAST\" " + std::to_string(filters.minLineSpeed);
    if (filters.frequency > 0)
        query += " FREQ \"EQUAL TO\" \"" + std::to_string(filters.frequency) + '"';
    return query;
}

std::optional<std::string> FormatGetString(std::string_view line) {
    const auto quoted = FindQuotedName(line);
    if (!quoted)
        return std::nullopt;
    Tokens tokens(quoted->rest);
    for (int skipped = 0; skipped < 5; ++skipped) // md5 size bitrate frequency length
        tokens.Next();
    std::string request(tokens.Next());
    request += ' ';
    request += quoted->quoted;
    return request;
}

std::optional<ResultDownload> ParseResultDownload(std::string_view line) {
    const auto quoted = FindQuotedName(line);
    if (!quoted)
        return std::nullopt;
    Tokens tokens(quoted->rest);
    const std::string_view digest = tokens.Next();
    const std::string_view size = tokens.Next();
    for (int skipped = 0; skipped < 3; ++skipped) // bitrate frequency length
        tokens.Next();
    ResultDownload download;
    download.holder = tokens.Next();
    if (download.holder.empty())
        return std::nullopt;
    download.fileName = quoted->name;
    // A result without a name names no file to ask for.
    if (download.fileName.empty())
        return std::nullopt;
    download.digest = digest;
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(size.data(), size.data() + size.size(), value);
    if (!size.empty() && error == std::errc() && end == size.data() + size.size())
        download.size = value;
    return download;
}

std::optional<ResultFields> ParseResultLine(std::string_view line) {
    const auto quoted = FindQuotedName(line);
    if (!quoted)
        return std::nullopt;
    ResultFields fields;
    fields.fileName = quoted->name;
    const size_t separator = quoted->name.find_last_of("\\/");
    fields.details =
        separator == std::string_view::npos ? quoted->name : quoted->name.substr(separator + 1);
    Tokens tokens(quoted->rest);
    fields.digest = tokens.Next().substr(0, kDigestMax);
    fields.size = Capped(tokens.Next());
    fields.bitrate = Capped(tokens.Next());
    fields.frequency = Capped(tokens.Next());
    fields.length = Capped(tokens.Next());
    fields.nick = Capped(tokens.Next());
    tokens.Next(); // address
    fields.connection = DecimalCode(tokens.Next());
    return fields;
}

const char* ConnectionName(int32_t code) {
    return ConnectionSpeedName(code);
}

std::optional<uint64_t> ParseCount(std::string_view text) {
    if (text.empty() || text.size() > 19)
        return std::nullopt;
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.front() == '+')
        return std::nullopt;
    return value;
}

std::string FormatSize(std::string_view bytes) {
    const std::optional<uint64_t> count = ParseCount(bytes);
    if (!count)
        return std::string(bytes);
    if (*count < 1024)
        return std::to_string(*count) + " B";
    static constexpr const char* kUnits[] = {"KB", "MB", "GB", "TB"};
    double value = static_cast<double>(*count) / 1024.0;
    size_t unit = 0;
    char text[32];
    while (true) {
        // Round as printed: 9.96 shows as 10, and 1023.6 as the next unit's 1.0.
        const bool decimal = std::round(value * 10.0) / 10.0 < 10.0;
        const double shown = decimal ? std::round(value * 10.0) / 10.0 : std::round(value);
        if (shown >= 1024.0 && unit + 1 < std::size(kUnits)) {
            value /= 1024.0;
            unit++;
            continue;
        }
        std::snprintf(text, sizeof text, decimal ? "%.1f %s" : "%.0f %s", shown, kUnits[unit]);
        return text;
    }
}

std::string FormatByteCount(std::string_view bytes) {
    const std::optional<uint64_t> count = ParseCount(bytes);
    if (!count)
        return std::string(bytes);
    const std::string digits = std::to_string(*count);
    std::string grouped;
    for (size_t i = 0; i < digits.size(); i++) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += ',';
        grouped += digits[i];
    }
    return grouped + (*count == 1 ? " byte" : " bytes");
}

std::string FormatLength(std::string_view seconds) {
    const std::optional<uint64_t> count = ParseCount(seconds);
    if (!count)
        return std::string(seconds);
    const uint64_t rest = *count % 60;
    return std::to_string(*count / 60) + (rest < 10 ? ":0" : ":") + std::to_string(rest);
}
