#pragma once

#include <string>
#include <string_view>
#include <vector>

// What a rescan tells the server: the difference between the announcements
// it has made and those a new scan would make. Built from plain texts so
// that it can be checked without files or sockets.
struct ShareChanges {
    // Payloads of message type 102: the announced name alone, unquoted, for
    // each file gone or changed, in the order they were announced.
    std::vector<std::string> unshares;
    // Payloads of message type 100 for each file new or changed, in the
    // order of the new scan.
    std::vector<std::string> announcements;

    bool Empty() const { return unshares.empty() && announcements.empty(); }
};

// The announced name of an announcement text: its first field without the
// quotes. Empty when the text does not begin with a quoted name.
std::string_view AnnouncedNameOf(std::string_view announcement);

// The changes from the announcements made (announced) to those of a new
// scan (current). A file is changed when its name is announced in both
// with different texts: it is unshared, then announced again. The unshares
// come before the announcements on the wire, so that a changed file is
// never announced twice at once. Texts without a quoted name are left out.
ShareChanges DiffShares(const std::vector<std::string>& announced,
                        const std::vector<std::string>& current);
