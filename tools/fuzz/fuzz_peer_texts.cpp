// The server's texts that broker transfers: the download acknowledgement
// (message type 204) and the upload request (607), plus the names taken
// from them for local files and the size reply a holder sends.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "kits/support/TextEncoding.h"
#include "transfer/PeerProtocol.h"
#include "transfer/SizeReplyReader.h"

namespace {

void CheckDownloadInfo(std::string_view text) {
    const auto info = ParseDownloadInfo(text);
    if (!info)
        return;
    FUZZ_CHECK(!info->holder.empty());
    FUZZ_CHECK(info->holder.find(' ') == std::string::npos);
    FUZZ_CHECK(text.starts_with(info->holder + " "));
    FUZZ_CHECK(info->fileName.find('"') == std::string::npos);
    FUZZ_CHECK(text.find("\"" + info->fileName + "\"") != std::string_view::npos);

    if (const auto local = LocalName(info->fileName)) {
        FUZZ_CHECK(!local->empty() && *local != "." && *local != "..");
        FUZZ_CHECK(local->find_first_of("/\\") == std::string::npos);
        // The leaf of the remote name, as it is shown when it is in an older
        // peer's 8-bit encoding.
        const std::string_view remote(info->fileName);
        const size_t separator = remote.find_last_of("/\\");
        const std::string_view leaf =
            separator == std::string_view::npos ? remote : remote.substr(separator + 1);
        FUZZ_CHECK(*local == leaf || *local == ShownForm(leaf));
        const std::string numbered = NumberedName(*local, 7);
        FUZZ_CHECK(numbered.find(" (7)") != std::string::npos);
        FUZZ_CHECK(numbered.size() == local->size() + 4);
    }
}

void CheckUploadRequest(std::string_view text) {
    const auto request = ParseUploadRequest(text);
    if (!request)
        return;
    FUZZ_CHECK(!TrimmedName(request->requester).empty());
    FUZZ_CHECK(!request->fileName.empty());
    FUZZ_CHECK(request->fileName.find('"') == std::string::npos);
    FUZZ_CHECK(request->requester.find('"') == std::string::npos);
    // The acknowledgement names the same file for the same requester.
    const auto again = ParseUploadRequest(FormatUploadAccept(*request));
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(again->fileName == request->fileName);
    FUZZ_CHECK(TrimmedName(again->requester) == TrimmedName(request->requester));
}

// What the size reply means, written out plainly: leading decimal digits,
// at most kMaxDigits of them, whose value fits 64 bits.
void CheckSizeReply(std::string_view reply) {
    SizeReplyReader reader;
    SizeReplyReader::State state = SizeReplyReader::State::NeedMore;
    size_t fed = 0;
    while (fed < reply.size() && state == SizeReplyReader::State::NeedMore)
        state = reader.Feed(static_cast<unsigned char>(reply[fed++]));
    if (state == SizeReplyReader::State::NeedMore)
        state = reader.End();

    size_t digits = 0;
    bool overflow = false;
    uint64_t value = 0;
    while (digits < reply.size() && reply[digits] >= '0' && reply[digits] <= '9') {
        const uint64_t digit = static_cast<uint64_t>(reply[digits] - '0');
        if (value > (UINT64_MAX - digit) / 10)
            overflow = true;
        else
            value = value * 10 + digit;
        ++digits;
    }
    const bool good = digits > 0 && digits <= SizeReplyReader::kMaxDigits && !overflow;
    FUZZ_CHECK((state == SizeReplyReader::State::Complete) == good);
    if (good)
        FUZZ_CHECK(reader.Size() == value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    CheckDownloadInfo(text);
    CheckUploadRequest(text);
    CheckSizeReply(text);
    return 0;
}
