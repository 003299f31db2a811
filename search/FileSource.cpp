#include "search/FileSource.h"

#include <algorithm>

#include "search/SearchTexts.h"

namespace {

std::string_view LastComponent(std::string_view name) {
    const size_t separator = name.find_last_of("/\\");
    return separator == std::string_view::npos ? name : name.substr(separator + 1);
}

char Folded(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return Folded(x) == Folded(y);
           });
}

} // namespace

bool IsZeroDigest(std::string_view digest) {
    return std::all_of(digest.begin(), digest.end(), [](char c) { return c == '0'; });
}

bool IsSameFile(const FileSource& wanted, const FileSource& other) {
    if (wanted.size != other.size)
        return false;
    if (!IsZeroDigest(wanted.digest) && !IsZeroDigest(other.digest))
        return EqualIgnoringCase(wanted.digest, other.digest);
    return EqualIgnoringCase(LastComponent(wanted.remoteName), LastComponent(other.remoteName));
}

std::optional<FileSource> SourceFromResult(std::string_view line) {
    const std::optional<ResultDownload> result = ParseResultDownload(line);
    if (!result || !result->size)
        return std::nullopt;
    FileSource source;
    source.user = result->holder;
    source.remoteName = result->fileName;
    source.size = *result->size;
    source.digest = result->digest;
    return source;
}
