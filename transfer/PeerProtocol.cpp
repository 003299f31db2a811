/*
 * Converts between small structs and the one-line texts of the transfer exchanges, most of which
 * are a name, a file name in double quotes and some decimal numbers. The readers locate separators
 * first and slice between them, so a file name may contain spaces, and they return nothing instead
 * of a half-filled result when a required part is bad. The functions share no state; they build on
 * DecimalField for strict numbers, Quoted for output and TrimmedName for names that carry spaces.
 */
#include "transfer/PeerProtocol.h"

#include <array>
#include <charconv>

#include "kits/support/TextEncoding.h"
#include "transfer/FreshFile.h"

namespace {

// The whole of field as a decimal number of type T; nothing for an empty
// field, a stray character or a value out of range.
template <typename T> std::optional<T> DecimalField(std::string_view field) {
    // from_chars skips no spaces and takes no plus sign, and it may stop early, so the end is
    // compared too: "12x" stops at the x and is refused. For uint32_t, 4294967295 passes and
    // 4294967296 is out of range.
    if (field.empty())
        return std::nullopt;
    T value{};
    const char* end = field.data() + field.size();
    auto [stop, error] = std::from_chars(field.data(), end, value);
    if (error != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

// Adds the quotes and nothing else: a quote inside name is not escaped.
std::string Quoted(std::string_view name) {
    std::string text;
    text.reserve(name.size() + 2);
    text += '"';
    text += name;
    text += '"';
    return text;
}

// `<holder> "<file name>"` and whatever follows: the holder and the file
// name; nothing without a holder or a closed quote.
std::optional<std::pair<std::string, std::string>> ParseHolderAndFile(std::string_view text) {
    // The first quote is checked before its position is used: npos + 1 wraps to 0, and the second
    // search would start over at the beginning. An empty file name between the quotes is accepted.
    const size_t q1 = text.find('"');
    if (q1 == std::string_view::npos)
        return std::nullopt;
    const size_t q2 = text.find('"', q1 + 1);
    const std::string_view holder = TrimmedName(text.substr(0, q1));
    if (q2 == std::string_view::npos || holder.empty())
        return std::nullopt;
    return std::make_pair(std::string(holder), std::string(text.substr(q1 + 1, q2 - q1 - 1)));
}

} // namespace

// For `bob 67305985 6699 "a b.mp3"` the spaces are at 3, 12 and 17, which gives holder bob, the
// address and port 6699; the quotes are searched from 18 on. Two spaces in a row make an empty
// number field, and the text is refused.
std::optional<DownloadInfo> ParseDownloadInfo(std::string_view text) {
    const size_t space1 = text.find(' ');
    if (space1 == std::string_view::npos || space1 == 0)
        return std::nullopt;
    const size_t space2 = text.find(' ', space1 + 1);
    if (space2 == std::string_view::npos)
        return std::nullopt;
    const size_t space3 = text.find(' ', space2 + 1);
    if (space3 == std::string_view::npos)
        return std::nullopt;
    const auto address = DecimalField<uint32_t>(text.substr(space1 + 1, space2 - space1 - 1));
    const auto port = DecimalField<int32_t>(text.substr(space2 + 1, space3 - space2 - 1));
    // Port 0 is let through here; ParsePushOrder, which needs a port to connect to, turns it away.
    if (!address || !port || *port > 65535)
        return std::nullopt;
    const size_t q1 = text.find('"', space3 + 1);
    if (q1 == std::string_view::npos)
        return std::nullopt;
    const size_t q2 = text.find('"', q1 + 1);
    if (q2 == std::string_view::npos)
        return std::nullopt;

    DownloadInfo info;
    info.holder = text.substr(0, space1);
    info.address = *address;
    info.port = *port;
    info.fileName = text.substr(q1 + 1, q2 - q1 - 1);
    return info;
}

std::string DownloadDigest(std::string_view text) {
    if (!ParseDownloadInfo(text))
        return {};
    // Steps over the three separating spaces again to reach the opening quote. ParseDownloadInfo
    // has succeeded on the same text, so none of these searches comes back empty-handed.
    const size_t q1 = text.find('"', text.find(' ', text.find(' ', text.find(' ') + 1) + 1) + 1);
    const size_t q2 = text.find('"', q1 + 1);
    // The word must follow the closing quote after one space: `"a.mp3" firewallerror 0` gives
    // firewallerror. The length is tested first so that the character read exists.
    if (q2 + 1 >= text.size() || text[q2 + 1] != ' ')
        return {};
    const std::string_view rest = text.substr(q2 + 2);
    return std::string(rest.substr(0, rest.find(' ')));
}

std::string FormatGetRequest(std::string_view user, std::string_view fileName, uint64_t offset) {
    std::string text(user);
    text += ' ';
    text += Quoted(fileName);
    text += ' ';
    text += std::to_string(offset);
    return text;
}

std::optional<DownloadRefusal> ParseDownloadRefusal(std::string_view text) {
    auto named = ParseHolderAndFile(text);
    if (!named)
        return std::nullopt;
    return DownloadRefusal{std::move(named->first), std::move(named->second)};
}

// The lowest byte is the first octet in this byte order: 67305985 is 0x04030201, so first is 1 and
// the address passes.
bool IsPeerAddress(uint32_t address) {
    const uint32_t first = address & 0xFF;
    return first != 0 && first < 224;
}

std::string FormatDownloadRequest(std::string_view holder, std::string_view fileName) {
    std::string text(holder);
    text += ' ';
    text += Quoted(fileName);
    return text;
}

std::string FormatPushRequest(std::string_view holder, std::string_view fileName) {
    std::string text(holder);
    text += ' ';
    text += Quoted(fileName);
    return text;
}

// Both separators count, whichever system the peer runs: `C:\Music\a.mp3` gives a.mp3, and
// `music/` leaves an empty leaf and so nothing.
std::optional<std::string> LocalName(std::string_view remoteName) {
    const size_t separator = remoteName.find_last_of("/\\");
    const std::string_view leaf =
        separator == std::string_view::npos ? remoteName : remoteName.substr(separator + 1);
    if (leaf.empty() || leaf == "." || leaf == "..")
        return std::nullopt;
    // Stored, it would pass for the unfinished download of another name,
    // which a later download of that name resumes and renames.
    if (leaf.ends_with(kPartSuffix))
        return std::nullopt;
    // A name in an older peer's 8-bit encoding is stored as it is shown.
    return ShownForm(leaf);
}

// The number goes before the last dot: with n = 2, "a.b.mp3" becomes "a.b (2).mp3" and ".profile"
// becomes ".profile (2)".
std::string NumberedName(std::string_view name, int n) {
    const std::string suffix = " (" + std::to_string(n) + ")";
    const size_t dot = name.rfind('.');
    // A leading dot starts a hidden name, not an extension.
    if (dot == std::string_view::npos || dot == 0)
        return std::string(name) + suffix;
    std::string text(name.substr(0, dot));
    text += suffix;
    text += name.substr(dot);
    return text;
}

// The requester is tested trimmed but stored as received, because FormatUploadAccept echoes it
// unchanged. Unlike ParseHolderAndFile, this refuses an empty file name.
std::optional<UploadRequest> ParseUploadRequest(std::string_view text) {
    const size_t q1 = text.find('"');
    if (q1 == std::string_view::npos || TrimmedName(text.substr(0, q1)).empty())
        return std::nullopt;
    const size_t q2 = text.find('"', q1 + 1);
    if (q2 == std::string_view::npos || q2 == q1 + 1)
        return std::nullopt;
    return UploadRequest{std::string(text.substr(0, q1)),
                         std::string(text.substr(q1 + 1, q2 - q1 - 1))};
}

std::string FormatUploadAccept(const UploadRequest& request) {
    return request.requester + " " + Quoted(request.fileName);
}

// The command word may run straight into the peer name, so `GETbob "a.mp3" 0` gives the peer "bob
// " with its space.
std::optional<PeerRequest> ParsePeerRequest(std::string_view request) {
    PeerRequest parsed;
    size_t start = 0;
    if (request.starts_with("SEND")) {
        parsed.kind = PeerRequest::Kind::Send;
        start = 4;
    } else if (request.starts_with("GET")) {
        parsed.kind = PeerRequest::Kind::Get;
        start = 3;
    } else {
        return std::nullopt;
    }
    const size_t q1 = request.find('"', start);
    // Searched from the end, so that a file name with quotes of its own stays whole: `"a"b.mp3" 0`
    // gives a"b.mp3. With a single quote in the text both searches meet at it, and the request is
    // refused.
    const size_t q2 = request.rfind('"');
    if (q1 == std::string_view::npos || q2 == q1 || q2 == q1 + 1)
        return std::nullopt;
    parsed.peer = request.substr(start, q1 - start);
    if (TrimmedName(parsed.peer).empty())
        return std::nullopt;
    parsed.fileName = request.substr(q1 + 1, q2 - q1 - 1);
    // One space and then digits up to the very end are required; a trailing newline makes the
    // number invalid.
    if (request.size() < q2 + 2 || request[q2 + 1] != ' ')
        return std::nullopt;
    const auto number = DecimalField<uint32_t>(request.substr(q2 + 2));
    if (!number)
        return std::nullopt;
    if (parsed.kind == PeerRequest::Kind::Send)
        parsed.size = *number;
    else
        parsed.offset = *number;
    return parsed;
}

// Strips spaces alone, not tabs. The result is a view into name and must not outlive it, which is
// why callers that keep it copy it into a string.
std::string_view TrimmedName(std::string_view name) {
    const size_t first = name.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    const size_t last = name.find_last_not_of(' ');
    return name.substr(first, last - first + 1);
}

std::optional<PushOrder> ParsePushOrder(std::string_view text) {
    // The same four leading fields as a 204.
    const std::optional<DownloadInfo> fields = ParseDownloadInfo(text);
    if (!fields || fields->port <= 0)
        return std::nullopt;
    return PushOrder{fields->holder, fields->address, fields->port, fields->fileName};
}

std::string FormatSendRequest(std::string_view user, std::string_view fileName, uint64_t size) {
    std::string text(user);
    text += ' ';
    text += Quoted(fileName);
    text += ' ';
    text += std::to_string(size);
    return text;
}

std::optional<uint32_t> ParseOffsetReply(std::string_view reply) {
    return DecimalField<uint32_t>(reply);
}

// The requester is trimmed here, so one space precedes the quote, where FormatUploadAccept keeps
// the received space and adds another.
std::string FormatUploadLimit(const UploadRequest& request, int slots) {
    std::string text(TrimmedName(request.requester));
    text += ' ';
    text += Quoted(request.fileName);
    text += ' ';
    text += std::to_string(slots);
    return text;
}

std::optional<QueueFull> ParseQueueFull(std::string_view text) {
    auto named = ParseHolderAndFile(text);
    if (!named)
        return std::nullopt;
    QueueFull full{std::move(named->first), std::move(named->second)};
    // After the closing quote: size, slots, then place and wait when said.
    std::string_view rest = text.substr(text.find('"', text.find('"') + 1) + 1);
    // A word that is missing or no number leaves its -1 but still uses up its position, so the
    // later ones do not shift. `5000 2 3 60` gives place 3 and wait 60; `5000 2` leaves both at
    // -1. A size too large for 32 bits does no harm to the words after it.
    std::array<int32_t, 4> numbers = {-1, -1, -1, -1};
    for (int32_t& number : numbers) {
        while (rest.starts_with(' '))
            rest.remove_prefix(1);
        const std::string_view word = rest.substr(0, rest.find(' '));
        rest.remove_prefix(word.size());
        int32_t value = 0;
        const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
        if (!word.empty() && error == std::errc() && end == word.data() + word.size())
            number = value;
    }
    const auto said = [](int32_t n) { return n >= 1 && n <= 86400 ? n : -1; };
    full.place = said(numbers[2]);
    full.waitSeconds = said(numbers[3]);
    return full;
}

// Takes the octets from the lowest byte up: 0x04030201 yields 1, 2, 3 and 4 in turn, hence
// 1.2.3.4.
std::string DottedAddress(uint32_t address) {
    std::string text;
    for (int octet = 0; octet < 4; ++octet) {
        if (octet > 0)
            text += '.';
        text += std::to_string((address >> (8 * octet)) & 0xFF);
    }
    return text;
}
