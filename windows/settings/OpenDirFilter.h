#pragma once

#include "kits/tracker/RefFilter.h"

// Lets a file panel list directories, volumes and symbolic links that lead
// to a directory: plain files and other links are hidden. Keeps no state,
// so one filter serves every panel of a window.
class OpenDirFilter : public BRefFilter {
public:
    // Runs on the panel window's thread. True exactly when filetype is
    // "application/x-vnd.Be-directory" or "application/x-vnd.Be-volume", or
    // "application/x-vnd.Be-symlink" for a link whose target is a directory.
    bool Filter(const entry_ref* ref, BNode* node, struct stat* stat,
                const char* filetype) override;
};
