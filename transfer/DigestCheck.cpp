#include "transfer/DigestCheck.h"

#include <algorithm>

#include "search/FileSource.h"
#include "sharing/ShareScanner.h"

DigestVerdict CheckDownloadDigest(const std::string& path, std::string_view announced) {
    if (IsZeroDigest(announced))
        return DigestVerdict::NotChecked;
    const std::optional<SharedFileFacts> facts = AnalyseSharedFile(path.c_str());
    if (!facts)
        return DigestVerdict::NotChecked;
    const auto folded = [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    const bool same = facts->md5.size() == announced.size() &&
                      std::equal(announced.begin(), announced.end(), facts->md5.begin(),
                                 [&](char a, char b) { return folded(a) == folded(b); });
    return same ? DigestVerdict::Matches : DigestVerdict::Differs;
}
