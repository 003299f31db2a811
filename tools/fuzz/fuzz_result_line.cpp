// The search result line (message type 201) and the download request built
// from it, as the server sends them: any bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "search/SearchTexts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const auto fields = ParseResultLine(line);
    const auto request = FormatGetString(line);
    // Both need the quoted name, and nothing else.
    FUZZ_CHECK(fields.has_value() == request.has_value());
    if (!fields)
        return 0;

    FUZZ_CHECK(fields->fileName.find('"') == std::string::npos);
    FUZZ_CHECK(line.find("\"" + fields->fileName + "\"") != std::string_view::npos);
    FUZZ_CHECK(fields->fileName.ends_with(fields->details));
    FUZZ_CHECK(fields->details.find_first_of("\\/") == std::string::npos);
    for (const std::string* token :
         {&fields->size, &fields->bitrate, &fields->frequency, &fields->length, &fields->nick}) {
        FUZZ_CHECK(token->size() <= kResultTokenMax);
        FUZZ_CHECK(token->find(' ') == std::string::npos);
    }
    FUZZ_CHECK(ConnectionName(fields->connection) != nullptr);

    // The request ends in the quoted name exactly as the line carries it.
    FUZZ_CHECK(request->ends_with(" \"" + fields->fileName + "\""));
    return 0;
}
