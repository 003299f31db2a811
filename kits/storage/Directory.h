#pragma once

#include <string>

#include <sys/types.h>

#include "kits/storage/Node.h"
#include "kits/storage/StorageDefs.h"
#include "kits/support/SupportDefs.h"

struct entry_ref;
class BEntry;
class BFile;

// One raw directory entry as GetNextDirents() returns it. Records have a
// fixed size (d_reclen == sizeof(BDirent)), so an array of them can be
// filled at once. The system's struct dirent has no device field, hence
// our own type.
struct BDirent {
    dev_t d_dev;  // device of the entry
    dev_t d_pdev; // device of the directory
    ino_t d_ino;  // inode of the entry
    ino_t d_pino; // inode of the directory
    unsigned short d_reclen;
    char d_name[B_FILE_NAME_LENGTH];
};

// An open directory and one reading position shared by GetNextEntry,
// GetNextDirents and GetNextRef.
class BDirectory : public BNode {
public:
    BDirectory();
    explicit BDirectory(const char* path);
    explicit BDirectory(const node_ref* ref);
    explicit BDirectory(const entry_ref* ref);
    explicit BDirectory(const BEntry* entry);
    BDirectory(const BDirectory* dir, const char* path);
    ~BDirectory() override;

    status_t SetTo(const char* path);
    status_t SetTo(const node_ref* ref);
    status_t SetTo(const entry_ref* ref);
    status_t SetTo(const BEntry* entry);
    status_t SetTo(const BDirectory* dir, const char* path);
    void Unset() override;

    // The next entry, "." and ".." skipped; with traverse, a symbolic link
    // becomes its target. B_ENTRY_NOT_FOUND at the end. An entry whose
    // link cannot be followed is still returned (as the link).
    status_t GetNextEntry(BEntry* entry, bool traverse = false);
    status_t GetNextRef(entry_ref* ref);
    // Up to count raw entries, "." and ".." INCLUDED, into buffer (bufferSize
    // bytes: room for at least one BDirent, else B_BAD_VALUE). Returns the
    // number stored, 0 at the end, or a negative status.
    int32 GetNextDirents(BDirent* buffer, size_t bufferSize, int32 count = INT32_MAX);
    status_t Rewind();
    // Entries other than "." and ".."; rewinds.
    int32 CountEntries();

    status_t GetEntry(BEntry* entry) const;
    // The entry at path (relative to this directory, or absolute).
    status_t FindEntry(const char* path, BEntry* entry, bool traverse = false) const;
    // The stat of the entry at path (relative to this directory, or
    // absolute), without the work of a BEntry: one system call. With
    // traverse, a symbolic link reports its target.
    status_t GetStatFor(const char* path, struct stat* st, bool traverse = false) const;
    // Whether an entry at path (relative or absolute) exists and is of one
    // of the kinds in nodeFlags (links not followed).
    bool Contains(const char* path, int32 nodeFlags = B_ANY_NODE) const;
    bool Contains(const BEntry* entry, int32 nodeFlags = B_ANY_NODE) const;

    // Create an entry in this directory (path relative to it, or absolute).
    status_t CreateFile(const char* path, BFile* file, bool failIfExists = false);
    status_t CreateDirectory(const char* path, BDirectory* dir);

    bool IsRootDirectory() const;

private:
    status_t OpenDirectory(const std::string& path);
    std::string Resolve(const char* path) const;

    // The open DIR stream.
    void* dir_ = nullptr;
};

// Creates path and any missing parents with the given permissions; B_OK
// also when it exists already as a directory.
status_t create_directory(const char* path, mode_t mode);
