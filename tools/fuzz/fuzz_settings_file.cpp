// The settings file "Quaver.prefs" as anything may have left it: the text
// functions over the input, then the store reading it from a settings
// directory of its own.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "settings/Preferences.h"
#include "settings/PreferencesFile.h"

namespace {

std::string settingsDir;

void RemoveSettings() {
    std::error_code ignored;
    std::filesystem::remove_all(settingsDir, ignored);
}

bool SameValues(const SettingsValues& a, const SettingsValues& b) {
    return a.user == b.user && a.password == b.password && a.port == b.port &&
           a.connection == b.connection && a.email == b.email && a.shareDir == b.shareDir &&
           a.downloadPath == b.downloadPath && a.server == b.server && a.index == b.index;
}

// What a getter hands out for a stored value: cut to the field, as a C text.
std::string Stored(const std::string& value, size_t capacity) {
    const std::string_view cut = CutToCapacity(value, capacity);
    return std::string(cut.substr(0, cut.find('\0')));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    settingsDir = MakeTempFolder();
    std::atexit(RemoveSettings);
    // The store finds its file through the settings directory.
    setenv("XDG_CONFIG_HOME", settingsDir.c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const SettingsValues values = ParseSettingsFile(text);
    for (const std::string* value :
         {&values.user, &values.password, &values.port, &values.connection, &values.email,
          &values.shareDir, &values.downloadPath, &values.server, &values.index})
        FUZZ_CHECK(value->find('\n') == std::string::npos);

    // What is written reads back the same.
    const std::string file = FormatSettingsFile(values);
    FUZZ_CHECK(file.ends_with("\n."));
    FUZZ_CHECK(SameValues(ParseSettingsFile(file), values));
    FUZZ_CHECK(ConnectionSpeedText(Stored(values.connection, 100).c_str()) != nullptr);

    {
        std::ofstream out(settingsDir + "/Quaver.prefs", std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        if (!out)
            std::abort();
    }
    Preferences prefs(nullptr);
    FUZZ_CHECK(prefs.InitPreferences());
    FUZZ_CHECK(Stored(values.user, Preferences::kTextCapacity) == prefs.GetUser());
    FUZZ_CHECK(Stored(values.password, Preferences::kTextCapacity) == prefs.GetPassword());
    FUZZ_CHECK(Stored(values.port, Preferences::kTextCapacity) == prefs.GetPort());
    FUZZ_CHECK(Stored(values.connection, Preferences::kTextCapacity) == prefs.GetConnection());
    FUZZ_CHECK(Stored(values.email, Preferences::kTextCapacity) == prefs.GetEmail());
    FUZZ_CHECK(Stored(values.downloadPath, Preferences::kPathCapacity) == prefs.GetDownloadPath());
    FUZZ_CHECK(Stored(values.index, Preferences::kTextCapacity) == prefs.GetIndex());
    FUZZ_CHECK(prefs.GetConnectionText() != nullptr);
    FUZZ_CHECK(prefs.GetServer() != nullptr);
    (void)prefs.GetShareDir();
    char host[64];
    unsigned short port = 0;
    prefs.GetServerHostPort(host, sizeof host, &port);
    FUZZ_CHECK(std::memchr(host, '\0', sizeof host) != nullptr);
    return 0;
}
