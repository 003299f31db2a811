/*
 * Judges an entry by its MIME type alone, except that a symbolic link is resolved through its ref;
 * a null type, or a link without a ref, is refused.
 */
#include "windows/settings/OpenDirFilter.h"

#include <cstring>

#include "kits/storage/Entry.h"

bool OpenDirFilter::Filter(const entry_ref* ref, BNode* /*node*/, struct stat* /*stat*/,
                           const char* filetype) {
    if (filetype == nullptr)
        return false;
    if (strcmp(filetype, "application/x-vnd.Be-symlink") == 0)
        return ref != nullptr && BEntry(ref, true).IsDirectory();
    return strcmp(filetype, "application/x-vnd.Be-directory") == 0 ||
           strcmp(filetype, "application/x-vnd.Be-volume") == 0;
}
