// The client's share scan: ClientCore::ShareMP3s and ClientCore::FindAllMP3s.
// The walk and the announcements are ShareScanner's.

#include <cstdio>
#include <memory>
#include <string>

#include "core/ClientCore.h"
#include "kits/storage/Directory.h"
#include "server/MessageTypes.h"
#include "server/Napster.h"
#include "settings/Preferences.h"
#include "sharing/ShareCache.h"
#include "sharing/ShareScanner.h"

namespace {

// Sends a scan's output where the program wants it: traces to standard
// output, lines to the log, announcements onto the server connection.
class CoreShareSink : public ShareScanSink {
public:
    CoreShareSink(ClientCore& core, Napster* napster, std::string shareRoot)
        : core(core), napster(napster), shareRoot(std::move(shareRoot)) {}

    void Trace(const char* text) override { std::fputs(text, stdout); }
    void Log(const char* text, unsigned short kind) override { core.LogMessage(text, kind); }
    void EnterSubdirectory() override { core.inSubdirectory = true; }
    void Announce(const std::string& text) override {
        RememberSharedFile(text);
        // A failed send is not reported; the connection's own loops notice
        // it. The scan stops there: nobody is listening any more.
        if (napster != nullptr &&
            napster->SendFrame(MT_SHARE_FILE, text.data(), text.size()) != B_OK)
            sendFailed = true;
    }
    // A disconnect, the program's end or a lost connection stops the scan
    // between two files.
    bool StopRequested() override {
        return sendFailed || core.Disconnecting() ||
               (napster != nullptr && (napster->Quit() || !napster->connected));
    }

private:
    // Peers may fetch exactly the files announced: the announced name (the
    // first quoted field) is the shared directory's leaf, "/", and the path
    // below the shared directory.
    void RememberSharedFile(const std::string& text) {
        const size_t close = text.find('"', 1);
        if (shareRoot.empty() || text.empty() || text[0] != '"' || close == std::string::npos)
            return;
        const std::string name = text.substr(1, close - 1);
        const size_t slash = name.find('/');
        if (slash != std::string::npos)
            core.sharedFiles.Announce(name, shareRoot + name.substr(slash));
    }

    ClientCore& core;
    Napster* napster;
    std::string shareRoot;
    bool sendFailed = false;
};

} // namespace

void ClientCore::ShareMP3s() {
    AssertIncomingThread();
    LogMessage("Sharing MP3's...", LOG_STATUS);
    inSubdirectory = false;

    const char* shareDir = prefs.GetShareDir();
    shareDirectory = shareDir != nullptr ? std::make_unique<BDirectory>(shareDir)
                                         : std::make_unique<BDirectory>();
    if (shareDirectory->InitCheck() != B_OK) {
        std::string line = "Error While Sharing MP3's: could not open share directory";
        if (shareDir != nullptr)
            line += shareDir;
        LogMessage(line.c_str(), LOG_ERROR);
        return;
    }
    FindAllMP3s(shareDirectory.get());
}

void ClientCore::FindAllMP3s(void* directory) {
    AssertIncomingThread();
    const char* shareDir = prefs.GetShareDir();
    sharedFiles.Clear();
    CoreShareSink sink(*this, napster.load(), shareDir != nullptr ? shareDir : "");
    ShareScanner scanner(sink);
    scanner.UseCache(ShareCache::DefaultPath());
    scanner.Scan(static_cast<BDirectory*>(directory));
}
