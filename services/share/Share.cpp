/*
 * Scans the shared folder, tells the server which files it holds and keeps the record that peers'
 * requests are looked up in. ShareMP3s, on the incoming thread, starts afresh and sends
 * announcements while the scan runs; RescanShare, on the owner's thread, starts a thread that
 * scans into separate lists, sends only the differences and then replaces the old state. Both
 * paths run ShareScanner with a CoreShareSink, whose names pointer picks between the two
 * behaviours. scanLock is held for a whole scan and guards announced and announcedFolder, while
 * rescanning keeps a second rescan thread from starting.
 */
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "services/share/Share.h"

#include "kits/app/LooperUnlocked.h"
#include "kits/storage/Directory.h"
#include "kits/support/Trace.h"
#include "server/FrameBatch.h"
#include "server/MessageTypes.h"
#include "server/Napster.h"
#include "services/session/Session.h"
#include "settings/Preferences.h"
#include "sharing/ShareCache.h"
#include "sharing/ShareChanges.h"
#include "sharing/ShareProgress.h"
#include "sharing/ShareScanner.h"

namespace {

constexpr const char* kNotSharingText =
    "Not Sharing: No Shared Folder Is Set (Server > Preferences)";

// The names (the first quoted fields) of announcement texts.
std::set<std::string> AnnouncedNames(const std::vector<std::string>& texts) {
    // A set folds repeated names into one; a text without a quoted first field adds nothing.
    std::set<std::string> names;
    for (const std::string& text : texts) {
        // The search starts at 1 to pass the opening quote: in "a/b.mp3" 123 the closing quote is
        // at 8, so the name is the 7 characters from 1, a/b.mp3. An empty text gives npos.
        const size_t close = text.find('"', 1);
        if (!text.empty() && text[0] == '"' && close != std::string::npos)
            names.insert(text.substr(1, close - 1));
    }
    return names;
}

// Sends a scan's output where the program wants it: traces to standard
// output, lines to the log, and each announcement into texts and, for the
// login's scan, onto the server connection and into the served-file record
// at once; a rescan collects the served names in names instead.
class CoreShareSink : public ShareScanSink {
public:
    // The references and pointers are borrowed, so the sink must not outlive the lists of the scan
    // it serves.
    CoreShareSink(Share& share, Session& session, LogSink& log, Napster* napster,
                  std::string shareRoot, std::vector<std::string>& texts,
                  std::map<std::string, std::string, std::less<>>* names = nullptr)
        : share(share), session(session), log(log), napster(napster),
          shareRoot(std::move(shareRoot)), texts(texts), names(names) {
        // Only a login scan with a connection gets a batch. Without one, Announce and Flush send
        // nothing and sendFailed stays false.
        if (napster != nullptr && names == nullptr)
            batch.emplace(*napster);
    }

    void Trace(const char* text) override { trace_text(text); }
    void Log(const char* text, unsigned short kind) override { log.LogMessage(text, kind); }
    void EnterSubdirectory() override { share.EnteredSubdirectory(); }
    // The file is recorded before its announcement is queued, so a peer that asks for it as soon
    // as the server knows the name finds it in the record.
    void Announce(const std::string& text) override {
        RememberSharedFile(text);
        texts.push_back(text);
        if (names != nullptr)
            return;
        // A failed send is not reported; the connection's own loops notice
        // it. The scan stops there: nobody is listening any more.
        if (batch && batch->Add(MT_SHARE_FILE, text.data(), text.size()) != B_OK)
            sendFailed = true;
    }
    void Flush() override {
        if (batch && batch->Flush() != B_OK)
            sendFailed = true;
    }
    // A disconnect, the program's end or a lost connection stops the scan
    // between two files.
    bool StopRequested() override {
        // With no connection given, only a disconnect of the session can stop the scan.
        return sendFailed || session.Disconnecting() ||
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
        // With shareRoot /boot/home/Music and the name Music/Rock/a.mp3, the slash is at 5, so
        // /Rock/a.mp3 is appended to the root and the path is /boot/home/Music/Rock/a.mp3.
        const size_t slash = name.find('/');
        if (slash == std::string::npos)
            return;
        if (names != nullptr)
            (*names)[name] = shareRoot + name.substr(slash);
        else
            share.Files().Announce(name, shareRoot + name.substr(slash));
    }

    Share& share;
    Session& session;
    LogSink& log;
    Napster* napster;
    std::string shareRoot;
    std::vector<std::string>& texts;
    // Null for the login's scan. A rescan passes its own map, so lookups keep using the old record
    // until the new one is complete.
    std::map<std::string, std::string, std::less<>>* names;
    // The login's announcements, written a batch at a time.
    std::optional<FrameBatch> batch;
    bool sendFailed = false;
};

} // namespace

Share::Share(Session& session, Preferences& prefs, LogSink& log, BLooper* owner)
    : session(session), prefs(prefs), log(log), owner(owner) {}

// The rescan thread works on this object's members, so it must have ended before they are
// destroyed.
Share::~Share() {
    JoinRescan();
}

void Share::ShareMP3s() {
    session.AssertIncomingThread();
    inSubdirectory = false;
    const char* shareDir = prefs.GetShareDir();
    // The lock waits out a running rescan, which would otherwise write its results over the
    // cleared lists.
    if (shareDir == nullptr) {
        // Nothing to share is a choice, not a failure.
        std::lock_guard<std::mutex> scanning(scanLock);
        sharedFiles.Clear();
        announced.clear();
        announcedFolder.clear();
        log.LogMessage(kNotSharingText, LOG_STATUS);
        return;
    }
    log.LogMessage("Sharing MP3's...", LOG_STATUS);

    shareDirectory = shareDir != nullptr ? std::make_unique<BDirectory>(shareDir)
                                         : std::make_unique<BDirectory>();
    if (shareDirectory->InitCheck() != B_OK) {
        std::string line = "Error While Sharing MP3's: could not open share directory";
        if (shareDir != nullptr)
            line += shareDir;
        log.LogMessage(line.c_str(), LOG_ERROR);
        return;
    }
    FindAllMP3s(shareDirectory.get());
}

// directory must be the folder the settings name: the walk follows directory, but the recorded
// paths are built from the setting.
void Share::FindAllMP3s(void* directory) {
    session.AssertIncomingThread();
    std::lock_guard<std::mutex> scanning(scanLock);
    const std::string shareDir = ShareFolderSetting();
    // Old entries go before the scan because the sink adds to sharedFiles and announced file by
    // file. A scan that is stopped leaves the files reached so far and logs no summary.
    sharedFiles.Clear();
    announced.clear();
    announcedFolder = shareDir;
    CoreShareSink sink(*this, session, log, session.CurrentConnection(), shareDir, announced);
    ShareScanner scanner(sink);
    scanner.UseCache(ShareCache::DefaultPath());
    const ShareScanSummary summary = scanner.Scan(static_cast<BDirectory*>(directory));
    if (!summary.stopped)
        log.LogMessage(FormatShareSummary(summary.announced, summary.bytes).c_str(), LOG_STATUS);
}

// A null setting becomes the empty string, so folders can be compared and stored as plain strings.
std::string Share::ShareFolderSetting() const {
    const char* shareDir = prefs.GetShareDir();
    return shareDir != nullptr ? shareDir : "";
}

void Share::RescanShare() {
    session.AssertOwnerThread();
    Napster* connection = session.CurrentConnection();
    if (connection == nullptr || !connection->connected || connection->Quit() ||
        !session.LoggedIn()) {
        log.LogMessage("Cannot Rescan Share: Not Logged In", LOG_ERROR);
        return;
    }
    // exchange sets the flag and reads its old value in one step, so only the caller that finds it
    // false goes on to start a thread.
    if (rescanning.exchange(true)) {
        rescanAgain = true;
        return;
    }
    // An earlier rescan may have finished its loop without being joined; its thread is joined
    // before the member is started again.
    JoinRescan();
    // If the thread cannot start, no RescanLoop will clear the flag, so it is cleared here;
    // otherwise later requests would only set rescanAgain.
    if (!rescanThread.Start("Rescan Thread", [this] { RescanLoop(); }))
        rescanning = false;
}

void Share::SettingsSaved() {
    session.AssertOwnerThread();
    if (!session.LoggedIn())
        return;
    // The folder is copied out and scanLock released before RescanShare is called, since that may
    // wait for a rescan thread which itself needs scanLock.
    std::string folder;
    {
        std::lock_guard<std::mutex> scanning(scanLock);
        folder = announcedFolder;
    }
    if (folder != ShareFolderSetting())
        RescanShare();
}

void Share::JoinRescan() {
    if (!rescanThread.Joinable())
        return;
    // The owner's looper is unlocked only for the wait, so a rescan thread that needs it can still
    // finish.
    LooperUnlocked unlocked(owner);
    rescanThread.Join();
}

void Share::Rescan() {
    std::lock_guard<std::mutex> scanning(scanLock);
    // Read once the lock is held, because the wait for an earlier scan may have outlasted the
    // connection.
    Napster* connection = session.CurrentConnection();
    if (connection == nullptr || session.Disconnecting())
        return;
    log.LogMessage("Rescanning Share...", LOG_STATUS);
    const std::string folder = ShareFolderSetting();
    // The new state is gathered apart from announced and sharedFiles. A stopped scan returns below
    // with both untouched, so they still match what the server was told.
    std::vector<std::string> current;
    std::map<std::string, std::string, std::less<>> names;
    BDirectory directory(folder.c_str());
    ShareScanSummary summary;
    // With no folder set, current stays empty, so the comparison below withdraws every name
    // announced before.
    if (folder.empty()) {
        log.LogMessage(kNotSharingText, LOG_STATUS);
    } else if (directory.InitCheck() == B_OK) {
        CoreShareSink sink(*this, session, log, connection, folder, current, &names);
        ShareScanner scanner(sink);
        scanner.UseCache(ShareCache::DefaultPath());
        summary = scanner.Scan(&directory);
        if (summary.stopped)
            return;
    } else {
        // Nothing can be served from a folder that is gone: every name goes.
        log.LogMessage(
            ("Error While Sharing MP3's: could not open share directory" + folder).c_str(),
            LOG_ERROR);
    }
    const ShareChanges changes = DiffShares(announced, current);
    // A file whose facts changed is both gone and new; the names tell.
    const std::set<std::string> before = AnnouncedNames(announced);
    const std::set<std::string> after = AnnouncedNames(current);
    // The counts go by name, not by text. With a, b and c before and b, c and d after, where c has
    // changed, added is 1 and gone is 1, although c is both withdrawn and announced again.
    size_t added = 0;
    size_t gone = 0;
    for (const std::string& name : after)
        added += before.count(name) == 0 ? 1 : 0;
    for (const std::string& name : before)
        gone += after.count(name) == 0 ? 1 : 0;

    {
        FrameBatch batch(*connection);
        // Withdrawals go first: a changed file is in both lists, and withdrawing its name after
        // announcing it would leave the server without it.
        for (const std::string& name : changes.unshares)
            (void)batch.Add(MT_UNSHARE_FILE, name.data(), name.size());
        for (const std::string& text : changes.announcements)
            (void)batch.Add(MT_SHARE_FILE, text.data(), text.size());
        (void)batch.Flush();
    }
    // Replaced only now, because the comparison and the counts above needed the old list.
    announced = std::move(current);
    announcedFolder = folder;
    sharedFiles.ReplaceAll(std::move(names));
    log.LogMessage(FormatRescanSummary(summary.announced, summary.bytes, added, gone).c_str(),
                   LOG_STATUS);
}

void Share::RescanLoop() {
    do {
        // Cleared before the scan, not after it, so a request made while Rescan runs is still set
        // at the loop's test and brings another pass.
        rescanAgain = false;
        Rescan();
    } while (rescanAgain && !session.Disconnecting());
    rescanning = false;
}
