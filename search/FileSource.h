#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// One user's copy of a file, as a search result announced it: who holds it,
// under which name, how big it is and its digest. Downloads take other
// copies of the same file as further sources; the result list counts them.
struct FileSource {
    std::string user;
    // The name as the holder announced it (the full remote path).
    std::string remoteName;
    uint64_t size = 0;
    // As announced; empty or zeros when the server did not pass one on.
    std::string digest;
};

// True for a digest that says nothing: empty, or only zeros.
bool IsZeroDigest(std::string_view digest);

// True when other is a copy of wanted's file: the same size and the same
// digest, or, when either digest is zeros, the same size and the same last
// name component (after the last slash or backslash, compared without
// regard to ASCII case). The users are not compared.
bool IsSameFile(const FileSource& wanted, const FileSource& other);

// The source a search result line (type 201) announces. Nothing when the
// line has no quoted name, no holder or no decimal size.
std::optional<FileSource> SourceFromResult(std::string_view line);
