#pragma once

// What the targets that run a whole ClientCore share: a home of their own,
// the loopback endpoints, frames as the index server writes them, offers
// pointed at this machine, and the check that the core left no thread.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "FuzzCheck.h"
#include "kits/kernel/OS.h"
#include "kits/net/NetAddress.h"
#include "kits/net/NetEndpoint.h"
#include "transfer/PeerProtocol.h"

namespace fuzz_core {

// 127.0.0.1 as the server writes an address: its bytes in network order
// read as a little-endian number.
inline constexpr uint32_t kLoopback = 16777343;

// Names of the threads a core starts; none may be left after Shutdown.
inline constexpr const char* kCoreThreads[] = {
    "Communications In Thread",
    "Communications Out Thread",
    "Downloading Thread",
    "Rescan Thread",
    "Remote Thread",
    "Post-Connection Accept",
    "Connecting Thread",
    "Pushing Thread",
};

inline std::string& HomeFolder() {
    static std::string home;
    return home;
}

inline void RemoveHome() {
    std::error_code ignored;
    std::filesystem::remove_all(HomeFolder(), ignored);
}

// A new folder under TMPDIR that is the run's HOME, XDG_CONFIG_HOME and
// (below it) XDG_CACHE_HOME, with "share" and "downloads" in it; removed at
// exit. Standard output, where the share scan and the downloads trace, goes
// to /dev/null.
inline std::string MakeHome() {
    std::string home = MakeTempFolder();
    HomeFolder() = home;
    if (std::freopen("/dev/null", "w", stdout) == nullptr)
        std::abort();
    std::atexit(RemoveHome);
    std::filesystem::create_directories(home + "/share");
    std::filesystem::create_directories(home + "/downloads");
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
    return home;
}

// "Quaver.prefs" in home for user "fuzzer", firewalled, sharing home/share,
// storing into home/downloads and logging in to 127.0.0.1:indexPort; extra
// lines (each ending in a newline) go before the end mark.
inline void WritePrefs(const std::string& home, unsigned short indexPort,
                       const std::string& extra) {
    std::ofstream file(home + "/Quaver.prefs", std::ios::binary);
    file << "USER=fuzzer\nPASSWORD=secret\nPORT=0\nCONNECTION=4\nEMAIL=fuzzer@example.org"
         << "\nSHAREDIR=" << home << "/share\nDLPATH=" << home << "/downloads"
         << "\nINDEX=127.0.0.1:" << indexPort << "\n"
         << extra << ".";
}

// An endpoint bound to a free port of 127.0.0.1, listening when listen is
// set (else a connect to it is refused at once).
inline BNetEndpoint* LoopbackEndpoint(bool listen) {
    auto* endpoint = new BNetEndpoint();
    if (endpoint->Bind(BNetAddress("127.0.0.1", 0)) != B_OK ||
        (listen && endpoint->Listen(16) != B_OK))
        std::abort();
    return endpoint;
}

// Appends a frame as the wire carries it, without the checks of the
// protocol's own AppendFrame: inputs may hold any length and type.
inline void AppendRawFrame(std::string& stream, unsigned type, std::string_view payload) {
    stream += static_cast<char>(payload.size() & 0xff);
    stream += static_cast<char>(payload.size() >> 8);
    stream += static_cast<char>(type & 0xff);
    stream += static_cast<char>(type >> 8);
    stream += payload;
}

// A 204 payload (read up to its first zero byte, as the core reads it) with
// its address made 127.0.0.1 and its port made port; the bytes after the
// zero stay. Nothing when the core would not read it as an offer.
inline std::optional<std::string> OfferTo(const std::string& payload, unsigned short port) {
    const std::string_view text(payload.c_str());
    if (!ParseDownloadInfo(text))
        return std::nullopt;
    const size_t space1 = text.find(' ');
    const size_t space3 = text.find(' ', text.find(' ', space1 + 1) + 1);
    std::string local(text.substr(0, space1));
    local += " " + std::to_string(kLoopback) + " " + std::to_string(port);
    local += text.substr(space3);
    local += payload.substr(text.size());
    return local;
}

// After Shutdown: no thread of the core is left, and each of threads (ids
// seen on the core's threads) was joined, not merely ended: a second wait
// finds no such thread.
inline void CheckCoreJoined(const std::vector<thread_id>& threads) {
    for (const char* thread : kCoreThreads)
        FUZZ_CHECK(find_thread(thread) == B_NAME_NOT_FOUND);
    for (const thread_id thread : threads) {
        status_t ignored = B_OK;
        FUZZ_CHECK(thread > 0);
        FUZZ_CHECK(wait_for_thread(thread, &ignored) == B_BAD_THREAD_ID);
    }
}

} // namespace fuzz_core
