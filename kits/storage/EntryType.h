#pragma once

#include "kits/support/SupportDefs.h"

struct entry_ref;
class BString;

// A type text for an entry, as a file panel shows and filters them:
// "application/x-vnd.Be-symlink" for a symbolic link (not followed),
// "application/x-vnd.Be-volume" for the root of a mounted file system
// ("/" or a directory whose device differs from its parent's),
// "application/x-vnd.Be-directory" for another directory, "audio/x-mpeg"
// for a name ending in ".mp3" in any case, "application/octet-stream" for
// any other file. B_ENTRY_NOT_FOUND when the entry does not exist.
status_t get_entry_type(const entry_ref& ref, BString* type);
