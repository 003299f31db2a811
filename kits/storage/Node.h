#pragma once

#include <string>

#include <sys/types.h>

#include "kits/storage/Statable.h"
#include "kits/support/SupportDefs.h"

struct entry_ref;
class BEntry;

// A node (file, directory) named by device and inode. The storage kit
// turns it back into a path through the directories it has met: every
// directory opened or listed, or named by an entry_ref or BEntry, is
// remembered with its path, and the path is checked against the device
// and inode before use. A node_ref of a directory the kit never met does
// not resolve (B_ENTRY_NOT_FOUND).
struct node_ref {
    node_ref() = default;
    node_ref(dev_t dev, ino_t ino) : device(dev), node(ino) {}

    bool operator==(const node_ref& other) const {
        return device == other.device && node == other.node;
    }
    bool operator!=(const node_ref& other) const { return !(*this == other); }
    bool operator<(const node_ref& other) const {
        return device != other.device ? device < other.device : node < other.node;
    }

    dev_t device = static_cast<dev_t>(-1);
    ino_t node = static_cast<ino_t>(-1);
};

// An open node (links followed). InitCheck() is B_NO_INIT until SetTo
// succeeds. Not copyable.
class BNode : public BStatable {
public:
    BNode();
    explicit BNode(const char* path);
    explicit BNode(const entry_ref* ref);
    explicit BNode(const BEntry* entry);
    ~BNode() override;
    BNode(const BNode&) = delete;
    BNode& operator=(const BNode&) = delete;

    status_t SetTo(const char* path);
    status_t SetTo(const entry_ref* ref);
    status_t SetTo(const BEntry* entry);
    virtual void Unset();
    status_t InitCheck() const { return status_; }

    status_t GetStat(struct stat* st) const override;
    status_t SetPermissions(mode_t permissions) override;

    // The absolute path the node was opened on (empty when unset).
    const char* NodePath() const { return path_.c_str(); }

protected:
    // Opens path with the given open(2) flags and mode, replacing any
    // previous descriptor; sets and returns the status.
    status_t OpenNode(const std::string& path, int flags, mode_t mode);

    int fd_ = -1;
    status_t status_ = B_NO_INIT;
    std::string path_;
};
