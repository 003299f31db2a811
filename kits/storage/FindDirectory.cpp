#include "kits/storage/FindDirectory.h"

#include <cstdlib>
#include <string>

#include <pwd.h>
#include <unistd.h>

#include "kits/storage/Directory.h"
#include "kits/storage/Path.h"

namespace {

bool IsAbsolute(const char* path) {
    return path != nullptr && path[0] == '/';
}

std::string HomeDirectory() {
    const char* home = std::getenv("HOME");
    if (IsAbsolute(home))
        return home;
    struct passwd entry;
    struct passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr &&
        IsAbsolute(found->pw_dir))
        return found->pw_dir;
    return "";
}

// The directory an XDG variable names when it holds an absolute path, else
// the fallback below the home directory.
std::string XdgDirectory(const char* variable, const char* belowHome) {
    const char* named = std::getenv(variable);
    if (IsAbsolute(named))
        return named;
    const std::string home = HomeDirectory();
    return home.empty() ? std::string() : home + belowHome;
}

} // namespace

status_t find_directory(directory_which which, BPath* path, bool create) {
    if (path == nullptr)
        return B_BAD_VALUE;
    std::string directory;
    switch (which) {
    case B_USER_DIRECTORY:
        directory = HomeDirectory();
        break;
    case B_USER_SETTINGS_DIRECTORY:
        directory = XdgDirectory("XDG_CONFIG_HOME", "/.config");
        break;
    case B_USER_CACHE_DIRECTORY:
        directory = XdgDirectory("XDG_CACHE_HOME", "/.cache");
        break;
    case B_USER_STATE_DIRECTORY:
        directory = XdgDirectory("XDG_STATE_HOME", "/.local/state");
        break;
    case B_USER_DATA_DIRECTORY:
        directory = XdgDirectory("XDG_DATA_HOME", "/.local/share");
        break;
    case B_SYSTEM_TEMP_DIRECTORY: {
        const char* temp = std::getenv("TMPDIR");
        directory = IsAbsolute(temp) ? temp : "/tmp";
        break;
    }
    default:
        return B_BAD_VALUE;
    }
    if (directory.empty())
        return B_ENTRY_NOT_FOUND;
    if (create) {
        const status_t status = create_directory(directory.c_str(), 0700);
        if (status != B_OK)
            return status;
    }
    return path->SetTo(directory.c_str());
}
