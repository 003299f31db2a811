#include "kits/storage/EntryType.h"

#include <string>

#include <strings.h>
#include <sys/stat.h>

#include "kits/storage/Entry.h"
#include "kits/storage/StoragePrivate.h"
#include "kits/support/String.h"

status_t get_entry_type(const entry_ref& ref, BString* type) {
    if (type == nullptr)
        return B_BAD_VALUE;
    std::string path;
    const status_t status = resolve_entry_ref(ref, &path);
    if (status != B_OK)
        return status;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return B_ENTRY_NOT_FOUND;
    if (S_ISLNK(st.st_mode)) {
        type->SetTo("application/x-vnd.Be-symlink");
    } else if (S_ISDIR(st.st_mode)) {
        struct stat parent;
        const bool mountPoint =
            path == "/" || (stat(storage_private::DirectoryPart(path).c_str(), &parent) == 0 &&
                            parent.st_dev != st.st_dev);
        type->SetTo(mountPoint ? "application/x-vnd.Be-volume" : "application/x-vnd.Be-directory");
    } else {
        const std::string leaf = storage_private::LeafPart(path);
        const bool mp3 =
            leaf.size() >= 4 && strcasecmp(leaf.c_str() + leaf.size() - 4, ".mp3") == 0;
        type->SetTo(mp3 ? "audio/x-mpeg" : "application/octet-stream");
    }
    return B_OK;
}
