#include "transfer/DigestCheck.h"

#include <algorithm>

DigestVerdict CompareDigests(const std::optional<std::string>& computed,
                             std::string_view announced) {
    if (std::all_of(announced.begin(), announced.end(), [](char c) { return c == '0'; }) ||
        !computed)
        return DigestVerdict::NotChecked;
    const auto folded = [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    const bool same = computed->size() == announced.size() &&
                      std::equal(announced.begin(), announced.end(), computed->begin(),
                                 [&](char a, char b) { return folded(a) == folded(b); });
    return same ? DigestVerdict::Matches : DigestVerdict::Differs;
}
