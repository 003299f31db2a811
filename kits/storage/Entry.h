#pragma once

#include <string>

#include <sys/types.h>

#include "kits/storage/Statable.h"
#include "kits/support/SupportDefs.h"

class BDirectory;
class BPath;

// A reference to a named entry: the device and inode of its directory and
// its leaf name. It also carries, hidden, the directory's path as known
// when the reference was made; the kit resolves a reference through that
// path when it still names the same directory (same device and inode),
// else through the directories it has met (see node_ref). Copyable;
// comparison uses device, directory and name only.
struct entry_ref {
    entry_ref();
    entry_ref(dev_t dev, ino_t dir, const char* name);
    entry_ref(const entry_ref& other);
    entry_ref& operator=(const entry_ref& other);
    ~entry_ref();

    status_t set_name(const char* name);

    bool operator==(const entry_ref& other) const;
    bool operator!=(const entry_ref& other) const { return !(*this == other); }

    dev_t device;
    ino_t directory;
    // Owned by the reference; nullptr when unset.
    char* name;

    // Used by the kit: the directory's path as known when the reference
    // was made. Not part of the identity.
    std::string directoryPath;
};

// The reference of the entry at path (which need not exist; its directory
// must). B_OK, B_BAD_VALUE for nullptr or "", B_ENTRY_NOT_FOUND.
status_t get_ref_for_path(const char* path, entry_ref* ref);

// The absolute path an entry_ref resolves to; used inside the kits.
status_t resolve_entry_ref(const entry_ref& ref, std::string* path);

// An entry of the file system, named by its absolute path, that may or may
// not exist (its directory must). With traverse, symbolic links at the
// leaf are followed (to at most 16 levels, then B_LINK_LIMIT) and the
// entry is the final target; without, a link is the entry itself. The
// directory part is always made canonical (".", ".." and links resolved).
class BEntry : public BStatable {
public:
    BEntry();
    explicit BEntry(const char* path, bool traverse = false);
    explicit BEntry(const entry_ref* ref, bool traverse = false);
    BEntry(const BDirectory* dir, const char* path, bool traverse = false);
    BEntry(const BEntry& other);
    BEntry& operator=(const BEntry& other);
    ~BEntry() override;

    status_t SetTo(const char* path, bool traverse = false);
    status_t SetTo(const entry_ref* ref, bool traverse = false);
    status_t SetTo(const BDirectory* dir, const char* path, bool traverse = false);
    void Unset();
    status_t InitCheck() const { return status_; }

    bool Exists() const;
    status_t GetRef(entry_ref* ref) const;
    status_t GetPath(BPath* path) const;
    // Copies the leaf name (at most B_FILE_NAME_LENGTH bytes with the zero).
    status_t GetName(char* buffer) const;
    status_t GetParent(BEntry* entry) const;
    status_t GetParent(BDirectory* dir) const;

    // Renames or moves the entry; a relative path is taken in the entry's
    // directory. Without clobber an existing target gives B_FILE_EXISTS.
    status_t Rename(const char* path, bool clobber = false);
    // Deletes the entry (a file, a link or an empty directory).
    status_t Remove();

    // Stat of the entry itself (lstat): a link is reported as a link.
    status_t GetStat(struct stat* st) const override;
    status_t SetPermissions(mode_t permissions) override;

    bool operator==(const BEntry& other) const;
    bool operator!=(const BEntry& other) const { return !(*this == other); }

    // The absolute path (empty when uninitialised); used inside the kits.
    const std::string& EntryPath() const { return path_; }

private:
    std::string path_;
    status_t status_ = B_NO_INIT;
};
