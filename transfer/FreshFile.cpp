#include "transfer/FreshFile.h"

#include "kits/storage/File.h"
#include "kits/storage/Path.h"
#include "transfer/PeerProtocol.h"

namespace {

// Enough alternatives for any folder a person keeps; past them the
// download fails instead of probing without end.
constexpr int kMaxAlternatives = 9999;

} // namespace

std::string DownloadDirectory(const std::string& setting) {
    if (setting.empty())
        return {};
    BPath path(setting.c_str(), nullptr, true);
    return path.InitCheck() == B_OK ? std::string(path.Path()) : std::string();
}

std::optional<std::string> CreateFreshFile(const std::string& directory, const std::string& name,
                                           BFile& file) {
    const std::string prefix = directory.empty() ? std::string() : directory + "/";
    for (int n = 0; n <= kMaxAlternatives; n++) {
        const std::string path = prefix + (n == 0 ? name : NumberedName(name, n));
        const status_t status =
            file.SetTo(path.c_str(), B_WRITE_ONLY | B_CREATE_FILE | B_FAIL_IF_EXISTS);
        if (status == B_OK)
            return path;
        if (status != B_FILE_EXISTS)
            return std::nullopt;
    }
    return std::nullopt;
}
