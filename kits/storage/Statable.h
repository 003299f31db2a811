#pragma once

#include <sys/stat.h>
#include <time.h>

#include "kits/support/SupportDefs.h"

struct node_ref;

// Something whose stat information can be read: a node or an entry.
// A BEntry reports on the entry itself (a symbolic link is a link); a
// BNode on the node it opened (links followed).
class BStatable {
public:
    virtual ~BStatable() = default;

    virtual status_t GetStat(struct stat* st) const = 0;

    bool IsFile() const;
    bool IsDirectory() const;
    bool IsSymLink() const;

    status_t GetNodeRef(node_ref* ref) const;
    status_t GetSize(off_t* size) const;
    status_t GetModificationTime(time_t* mtime) const;
    status_t GetPermissions(mode_t* permissions) const;
    // Sets the permission bits (e.g. 0600).
    virtual status_t SetPermissions(mode_t permissions) = 0;
};
