#pragma once

#include <string>

#include "kits/support/SupportDefs.h"

struct entry_ref;
class BDirectory;
class BEntry;

// An absolute path text.
//
// SetTo(path, leaf, normalize): path nullptr or "" gives B_BAD_VALUE; a
// relative path is taken from the current directory; leaf, when given,
// must be relative and is appended. Normalisation makes the directory part
// canonical with realpath (".", ".." and symbolic links resolved, so that
// part must exist, else B_ENTRY_NOT_FOUND); the leaf itself need not exist
// and is not followed, unless it is "." or "..". Normalisation is also
// applied without normalize when the text needs it (relative, "." or ".."
// components, "//", a trailing "/"). Otherwise the text is only joined,
// and nothing is checked on disk.
class BPath {
public:
    BPath();
    explicit BPath(const char* path, const char* leaf = nullptr, bool normalize = false);
    BPath(const BDirectory* dir, const char* leaf, bool normalize = false);
    explicit BPath(const BDirectory* dir);
    explicit BPath(const BEntry* entry);
    explicit BPath(const entry_ref* ref);
    BPath(const BPath& other);
    BPath& operator=(const BPath& other);
    BPath& operator=(const char* path);
    ~BPath();

    status_t SetTo(const char* path, const char* leaf = nullptr, bool normalize = false);
    status_t SetTo(const BDirectory* dir, const char* leaf = nullptr, bool normalize = false);
    status_t SetTo(const BEntry* entry);
    status_t SetTo(const entry_ref* ref);
    void Unset();
    status_t InitCheck() const { return status_; }

    // Appends a relative path; B_BAD_VALUE for an absolute one.
    status_t Append(const char* path, bool normalize = false);

    // nullptr when uninitialised.
    const char* Path() const;
    // The last component: "c" for "/a/b/c", "" for "/"; nullptr when
    // uninitialised.
    const char* Leaf() const;
    // B_ENTRY_NOT_FOUND for "/".
    status_t GetParent(BPath* path) const;

    bool operator==(const BPath& other) const;
    bool operator==(const char* path) const;
    bool operator!=(const BPath& other) const { return !(*this == other); }
    bool operator!=(const char* path) const { return !(*this == path); }

private:
    std::string path_;
    status_t status_ = B_NO_INIT;
};
