#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kits/kernel/Thread.h"
#include "transfer/SharedFiles.h"

class BDirectory;
class BLooper;
class LogSink;
class Preferences;
class Session;

// The share service: the login's scan of the shared folder and its
// announcements, the rescan while logged in, and the record of the files
// announced, which peers may fetch. The walk itself is ShareScanner's.
class Share {
public:
    // session, prefs and log must outlive the service; owner as the
    // session's.
    Share(Session& session, Preferences& prefs, LogSink& log, BLooper* owner);
    ~Share();
    Share(const Share&) = delete;
    Share& operator=(const Share&) = delete;

    // Runs on the incoming thread, right after a login: scans the shared
    // folder and announces each file on the connection.
    void ShareMP3s();
    // Runs on the incoming thread; directory is a BDirectory.
    void FindAllMP3s(void* directory);
    // Runs on the owner's thread: scans the shared folder again while logged
    // in and tells the server only the difference (102 for each file gone
    // or changed, 100 for each new or changed one), on a thread of its own.
    // Asked while a rescan runs, it runs once more after it.
    void RescanShare();
    // Runs on the owner's thread: the settings were saved. A shared folder
    // changed while logged in is rescanned (old names removed, new ones
    // announced).
    void SettingsSaved();
    // Runs on the rescan thread: one rescan and its messages to the server.
    void Rescan();
    // Runs on the owner's thread: waits for the rescan thread.
    void JoinRescan();

    // Any thread: the files the last scan announced; peers may fetch only
    // these.
    SharedFiles& Files() { return sharedFiles; }
    // Incoming thread: the last scan entered a folder below the root.
    bool InSubdirectory() const { return inSubdirectory; }
    // Runs on the scanning thread: the scan entered a folder below the root.
    void EnteredSubdirectory() { inSubdirectory = true; }

private:
    // Runs on "Rescan Thread": rescans until no further rescan was asked
    // for.
    void RescanLoop();
    // The shared folder as the settings name it now; empty for none.
    std::string ShareFolderSetting() const;

    Session& session;
    Preferences& prefs;
    LogSink& log;
    BLooper* owner;
    bool inSubdirectory = false;
    SharedFiles sharedFiles;
    std::unique_ptr<BDirectory> shareDirectory;
    // Held by a scan, login or rescan, for its whole run: one at a time.
    std::mutex scanLock;
    // The announcement texts the server holds from this connection, in
    // order, and the shared folder they came from; scanLock held.
    std::vector<std::string> announced;
    std::string announcedFolder;
    // Whether another rescan was asked for while one runs.
    std::atomic<bool> rescanAgain{false};
    std::atomic<bool> rescanning{false};
    // Last: joined before anything it uses goes.
    Thread rescanThread;
};
