#include "sharing/ShareChanges.h"

#include <string_view>
#include <unordered_map>

std::string_view AnnouncedNameOf(std::string_view announcement) {
    if (announcement.size() < 2 || announcement[0] != '"')
        return {};
    const size_t close = announcement.find('"', 1);
    if (close == std::string_view::npos)
        return {};
    return announcement.substr(1, close - 1);
}

ShareChanges DiffShares(const std::vector<std::string>& announced,
                        const std::vector<std::string>& current) {
    // The text each name has now; a name listed twice keeps its first text,
    // the one the server took.
    std::unordered_map<std::string_view, std::string_view> now;
    now.reserve(current.size());
    for (const std::string& text : current) {
        if (const std::string_view name = AnnouncedNameOf(text); !name.empty())
            now.emplace(name, text);
    }
    std::unordered_map<std::string_view, std::string_view> before;
    before.reserve(announced.size());
    for (const std::string& text : announced) {
        if (const std::string_view name = AnnouncedNameOf(text); !name.empty())
            before.emplace(name, text);
    }

    ShareChanges changes;
    for (const std::string& text : announced) {
        const std::string_view name = AnnouncedNameOf(text);
        if (name.empty() || before.at(name).data() != text.data())
            continue;
        const auto found = now.find(name);
        if (found == now.end() || found->second != text)
            changes.unshares.emplace_back(name);
    }
    for (const std::string& text : current) {
        const std::string_view name = AnnouncedNameOf(text);
        if (name.empty() || now.at(name).data() != text.data())
            continue;
        const auto found = before.find(name);
        if (found == before.end() || found->second != text)
            changes.announcements.push_back(text);
    }
    return changes;
}
