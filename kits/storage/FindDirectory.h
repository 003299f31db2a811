#pragma once

#include "kits/support/SupportDefs.h"

class BPath;

enum directory_which {
    // $HOME.
    B_USER_DIRECTORY = 3000,
    // $XDG_CONFIG_HOME when it is set to an absolute path, else $HOME/.config.
    B_USER_SETTINGS_DIRECTORY = 3005,
    // $XDG_CACHE_HOME when it is set to an absolute path, else $HOME/.cache.
    B_USER_CACHE_DIRECTORY = 3006,
    // $XDG_STATE_HOME when it is set to an absolute path, else $HOME/.local/state.
    B_USER_STATE_DIRECTORY = 3007,
    // $XDG_DATA_HOME when it is set to an absolute path, else $HOME/.local/share.
    B_USER_DATA_DIRECTORY = 3008,
    // $TMPDIR, else /tmp.
    B_SYSTEM_TEMP_DIRECTORY = 1011,
};

// Stores the directory in path. With create, the directory and missing
// parents are made (0700); without, it need not exist. The environment is
// read on every call, so tests point it elsewhere with setenv.
status_t find_directory(directory_which which, BPath* path, bool create = false);
