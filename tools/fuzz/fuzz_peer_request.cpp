// A peer's GET or SEND request as the connection delivers it: the first
// byte of the input says where the stream is cut into pieces, the rest is
// the stream.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "transfer/PeerProtocol.h"
#include "transfer/RequestCollector.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const size_t pieceSize = static_cast<size_t>(data[0] % 64) + 1;
    const std::string_view stream(reinterpret_cast<const char*>(data + 1), size - 1);

    RequestCollector collector;
    RequestCollector::Result result = RequestCollector::Result::NeedMore;
    size_t taken = 0;
    while (taken < stream.size() && result == RequestCollector::Result::NeedMore) {
        const std::string_view piece = stream.substr(taken, pieceSize);
        result = collector.Add(piece);
        taken += piece.size();
    }
    // Once decided, the collector stays decided.
    if (result != RequestCollector::Result::NeedMore)
        FUZZ_CHECK(collector.Add("0") == result);

    const std::string& request = collector.Request();
    FUZZ_CHECK(request.size() <= RequestCollector::kMaxRequest);
    FUZZ_CHECK(stream.starts_with(request));
    if (result != RequestCollector::Result::Complete)
        return 0;

    FUZZ_CHECK(request.starts_with("GET") || request.starts_with("SEND"));
    // The same bytes in one piece make the same request.
    RequestCollector whole;
    FUZZ_CHECK(whole.Add(request) == RequestCollector::Result::Complete);
    FUZZ_CHECK(whole.Request() == request);

    const auto parsed = ParsePeerRequest(request);
    if (!parsed)
        return 0;
    FUZZ_CHECK(!TrimmedName(parsed->peer).empty());
    FUZZ_CHECK(parsed->peer.find('"') == std::string::npos);
    FUZZ_CHECK(request.find("\"" + parsed->fileName + "\"") != std::string::npos);
    FUZZ_CHECK((parsed->kind == PeerRequest::Kind::Send) == request.starts_with("SEND"));
    if (parsed->kind == PeerRequest::Kind::Send) {
        // A whole request ends in a space and digits after its last quote.
        uint64_t size = 0;
        for (const char c : std::string_view(request).substr(request.rfind('"') + 2))
            size = size * 10 + static_cast<uint64_t>(c - '0');
        FUZZ_CHECK(size == parsed->size);
    }
    return 0;
}
