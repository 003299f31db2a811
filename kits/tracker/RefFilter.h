#pragma once

#include <sys/stat.h>

class BNode;
struct entry_ref;

// Decides which entries a file panel lists. The panel calls Filter on its
// window's thread, with the window locked, once for every entry of the
// directory it shows.
class BRefFilter {
public:
    virtual ~BRefFilter();

    // ref names the entry, node is the entry opened (links followed; it may
    // have failed to open), stat is the entry's own stat record (a link is
    // reported as a link) and filetype its type text (see EntryType.h).
    // True lists the entry.
    virtual bool Filter(const entry_ref* ref, BNode* node, struct stat* stat,
                        const char* filetype) = 0;
};
