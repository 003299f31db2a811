#include "settings/OpenDirFilter.h"

#include <cstring>

bool OpenDirFilter::Filter(const entry_ref* /*ref*/, BNode* /*node*/, struct stat* /*stat*/,
                           const char* filetype) {
    if (filetype == nullptr)
        return false;
    return strcmp(filetype, "application/x-vnd.Be-directory") == 0 ||
           strcmp(filetype, "application/x-vnd.Be-volume") == 0;
}
