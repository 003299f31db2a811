#include "kits/storage/Statable.h"

#include "kits/storage/Node.h"

namespace {

// Stats the object and, when that succeeds, lets fill copy what it needs
// from the stat into *out.
template <typename T, typename Fill>
status_t FromStat(const BStatable& statable, T* out, Fill fill) {
    if (out == nullptr)
        return B_BAD_VALUE;
    struct stat st;
    const status_t status = statable.GetStat(&st);
    if (status == B_OK)
        fill(st, out);
    return status;
}

} // namespace

bool BStatable::IsFile() const {
    struct stat st;
    return GetStat(&st) == B_OK && S_ISREG(st.st_mode);
}

bool BStatable::IsDirectory() const {
    struct stat st;
    return GetStat(&st) == B_OK && S_ISDIR(st.st_mode);
}

bool BStatable::IsSymLink() const {
    struct stat st;
    return GetStat(&st) == B_OK && S_ISLNK(st.st_mode);
}

status_t BStatable::GetNodeRef(node_ref* ref) const {
    return FromStat(*this, ref, [](const struct stat& st, node_ref* out) {
        out->device = st.st_dev;
        out->node = st.st_ino;
    });
}

status_t BStatable::GetSize(off_t* size) const {
    return FromStat(*this, size, [](const struct stat& st, off_t* out) { *out = st.st_size; });
}

status_t BStatable::GetModificationTime(time_t* mtime) const {
    return FromStat(*this, mtime, [](const struct stat& st, time_t* out) { *out = st.st_mtime; });
}

status_t BStatable::GetPermissions(mode_t* permissions) const {
    return FromStat(*this, permissions,
                    [](const struct stat& st, mode_t* out) { *out = st.st_mode & 07777; });
}
