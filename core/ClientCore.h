#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/DownloadQueue.h"
#include "core/SearchCount.h"
#include "kits/kernel/OS.h"
#include "kits/kernel/Thread.h"
#include "kits/kernel/WorkerThreads.h"
#include "server/CommsLoopHost.h"
#include "server/HostLookup.h"
#include "server/Outbox.h"
#include "transfer/PeerProtocol.h"
#include "transfer/SharedFiles.h"
#include "transfer/TransferHost.h"
#include "transfer/TransferPermits.h"

class BDirectory;
class BLooper;
class Download;
class Listener;
class Napster;
class PeopleSink;
class Preferences;
class Push;
class RegistrationPrompt;
class SearchResultsSink;

// The client without any window: the index server connection and its two
// loops, the dispatcher of what the server sends, the outbox, the shared-file
// record, the transfer permits, the download places and the listener. It
// owns every thread it starts and waits for each before it goes. What it has
// to show goes out through the seams it was given.
class ClientCore : public CommsLoopHost, public TransferHost {
public:
    // Where the core reports. Each must outlive the core.
    struct Seams {
        LogSink* log = nullptr;
        SearchResultsSink* results = nullptr;
        RegistrationPrompt* registration = nullptr;
        TransferWindowFactory* transferWindows = nullptr;
        PeopleSink* people = nullptr;
    };

    // prefs is the program's settings store and must outlive the core.
    // owner is the looper whose thread runs Connect, Disconnect, Register
    // and Shutdown (the main window); its lock is released while they wait
    // for threads, so that those may write log lines meanwhile. It may be null.
    ClientCore(Preferences& prefs, Seams seams, BLooper* owner);
    ~ClientCore() override;
    ClientCore(const ClientCore&) = delete;
    ClientCore& operator=(const ClientCore&) = delete;

    // How long a login may wait for the server's acknowledgement before
    // the connection is given up, in microseconds.
    static constexpr bigtime_t kLoginTimeout = 30'000'000;

    // Runs on the owner's thread and returns at once. Ends a connection
    // that is still open first, then starts the connecting thread, which
    // finds the index server, connects, starts both loops and the listener,
    // and logs in a registered user.
    void Connect();
    // Runs on the owner's thread: abandons a connect under way, ends the
    // current connection and both loops, waiting for them.
    void Disconnect();
    // Runs on the owner's thread: the settings were saved. A user who is not
    // registered yet asks the server whether the name is free (reconnecting
    // first when the connection has gone).
    void Register();
    // Runs on the owner's thread: scans the shared folder again while logged
    // in and tells the server only the difference (102 for each file gone
    // or changed, 100 for each new or changed one), on a thread of its own.
    // Asked while a rescan runs, it runs once more after it.
    void RescanShare();
    // Runs on the owner's thread: the settings were saved. A shared folder
    // changed while logged in is rescanned (old names removed, new ones
    // announced).
    void SettingsSaved();
    // Runs on the owner's thread: ends the connection, closes the listener,
    // ends the running downloads and waits for every thread of the core.
    // Later calls do nothing.
    void Shutdown();

    // Runs on the connecting thread ("Connecting Thread"): the connect
    // sequence for connection, then the wait for the login's acknowledgement.
    void RunConnect(Napster* connection);
    // Runs on the incoming thread: the server acknowledged the login.
    void LoginAcknowledged();

    // Runs on the incoming thread while the loops run (any thread when they
    // do not). Takes over payload (allocated with new[], length bytes and a
    // terminating zero): frees it or hands it on.
    void ActOnMessage(unsigned short type, unsigned short length, char* payload) override;
    // Any thread (the main window's, for its Get): the user asks for the file
    // of a search result line. It waits in the download queue until a place
    // is free; then the server is asked (203) and its answer starts it.
    void RequestDownload(std::string_view resultLine);
    // Any thread (a transfer window's, for its Cancel): ends request id,
    // waiting, asked or running.
    void CancelDownloadRequest(uint64 id);
    // Runs on the incoming thread: a 204. Starts the download the queue asked
    // for; takes over text.
    void NewDownload(char* text, unsigned short length);
    // Runs on the incoming thread: a 206 ends the request it names.
    void RefuseDownload(const char* text);
    // Runs on the incoming thread.
    void ShareMP3s();
    // Runs on the incoming thread, right after a login is acknowledged: one
    // 208 per hotlist name, ahead of the share announcements.
    void SendHotlist();
    // Runs on the incoming thread: the messages about other users (browse,
    // who-is, private messages, hotlist, channels). False for any other type.
    bool ActOnPeopleMessage(unsigned short type, const char* payload);
    // Runs on the incoming thread; directory is a BDirectory.
    void FindAllMP3s(void* directory);
    // Runs on the rescan thread: one rescan and its messages to the server.
    void Rescan();
    // Runs on the incoming thread.
    void BeginUpload(char* text);
    // Runs on the incoming thread: the server's order to push a file (501).
    void BeginPush(const char* text);
    // Runs on the incoming thread: the server's error text (404).
    void ServerError(const char* text);

    // Any thread: one line to the log sink.
    void LogMessage(const char* text, unsigned short kind) override;
    // Any thread: queues one server message (a copy of text is taken).
    // Messages go out in the order they were queued; a producer never waits.
    // A search query starts the count of its results.
    void QueueServerMessage(const char* text, unsigned short type);

    // Debug builds abort unless called where the declaration says.
    void AssertIncomingThread() const;
    void AssertOwnerThread() const;

    // CommsLoopHost; any thread.
    Napster* CurrentConnection() override { return napster.load(); }
    Outbox& ServerOutbox() override { return outbox; }
    bool Disconnecting() const override { return disconnecting.load(); }
    void ConnectionEnded() override;

    // TransferHost; any thread.
    SharedFiles& Shared() override { return sharedFiles; }
    TransferPermits& UploadPermits() override { return uploadPermits; }
    TransferPermits& PushPermits() override { return pushPermits; }
    std::string UserName() override;
    std::string DownloadPath() override;
    int DataPort() override;
    void NotifyServer(unsigned short type) override;
    TransferWindowFactory* TransferWindows() override { return seams.transferWindows; }
    TransferTimeouts Timeouts() override;
    void UploadStarted() override { runningUploads.fetch_add(1); }
    void UploadEnded() override { runningUploads.fetch_sub(1); }
    // Any thread; tests shorten the time-outs with this.
    void SetTimeouts(const TransferTimeouts& changed);
    void DownloadStarted(Download* download) override;
    void DownloadEnded(Download* download, Download::Result result) override;
    [[nodiscard]] bool AttachListener(Listener* listener) override;
    void DetachListener(Listener* listener) override;

    // True while queued messages wait to be sent; the incoming thread reads
    // nothing while an open outbox holds messages.
    std::atomic<bool> outboxPending{false};
    // The user counts as registered: set when the settings file was read at
    // start, or once the server accepted a new user's first login.
    std::atomic<bool> settingsLoaded{false};
    // The current connection; null before the first Connect.
    std::atomic<Napster*> napster{nullptr};
    Preferences& prefs;
    // The loops (started by the connecting thread) and the listener; each
    // joined by the owner's thread.
    Thread inThread;
    Thread outThread;
    Thread receiveThread;
    // The connecting thread of the last Connect, until waited for.
    Thread connectThread;
    // Time-outs of the directory query, of each connect and of the login,
    // in microseconds; tests shorten them. Set before Connect.
    bigtime_t directoryTimeout = 15'000'000;
    bigtime_t connectTimeout = 15'000'000;
    bigtime_t loginTimeout = kLoginTimeout;
    // Looks up the servers' names for each connection; tests hand it one of
    // their own. Set before Connect.
    HostLookup::Resolver hostResolver = HostLookup::SystemResolver;
    // Download threads running now; at most kMaxDownloads at a time.
    std::atomic<int32> downloadCount{0};
    // The downloads asked for, waiting, asked of the server or running.
    DownloadQueue downloadQueue{kMaxDownloads};
    // Incoming thread: the share scan has entered a folder below the root.
    bool inSubdirectory = false;
    // The files the last share scan announced; peers may fetch only these.
    SharedFiles sharedFiles;
    // Uploads acknowledged with 608, each good for one GET from its requester.
    TransferPermits uploadPermits;
    // Push requests sent with 500, each good for one SEND from its holder.
    TransferPermits pushPermits;
    // Files going out to peers now (served GETs and pushes), counted against
    // the upload slots of the settings.
    std::atomic<int32> runningUploads{0};
    // The server messages waiting to be sent; OutCommsLoop drains it.
    Outbox outbox{outboxPending};
    // Set while the core ends a connection on purpose, so that the incoming
    // loop does not report it as lost.
    std::atomic<bool> disconnecting{false};
    // The new-user login went out on this connection; its acknowledgement
    // makes the user registered.
    std::atomic<bool> newUserLoginSent{false};
    // The results of the running search.
    SearchCount searchCount;

private:
    // Runs on the owner's thread: Connect, sending the name check once the
    // connection stands when thenRegister is set.
    void StartConnect(bool thenRegister);
    // Runs on the owner's thread: closes the connection and waits for both
    // loops. True when the connection was open.
    bool EndConnection();
    // Runs on the owner's thread: waits for loops that have ended or are
    // ending.
    void JoinLoops();
    // Runs on the connecting thread: the directory query, or the index
    // server setting; "host:port", or empty when there is none.
    std::string FindIndexServer(Napster* connection);
    // Runs on the owner's thread: closes the listener and waits for its thread.
    void StopListener();
    // Runs on the owner's thread: cancels the running downloads and waits
    // for every download thread.
    void StopDownloads();
    // Runs on the owner's thread: joins thread with every lock level of the
    // owner released.
    void WaitUnlocked(Thread& thread);
    // Runs on the owner's thread: joins every worker of workers likewise.
    void WaitUnlocked(WorkerThreads& workers);
    // Runs on the owner's thread: waits for the rescan thread.
    void JoinRescan();
    // Runs on "Rescan Thread": rescans until no further rescan was asked
    // for.
    void RescanLoop();
    // The shared folder as the settings name it now; empty for none.
    std::string ShareFolderSetting() const;
    // Runs on the incoming thread: starts a push thread for order.
    void StartPush(PushOrder order, std::string path);
    // Runs on "Pushing Thread": one push, then its end.
    void PushLoop(Push& push);
    // Runs on the owner's thread: cancels the running pushes and waits for
    // every push thread.
    void StopPushes();
    // Any thread: asks the server for what got a place, and reports what lapsed.
    void ApplyQueueChanges(const DownloadQueue::Changes& changes);
    // Any thread: ends the row that showed a request.
    void EndRequestRow(const BMessenger& window, const DownloadView* row, const std::string& text);
    // Runs on the incoming thread: the download thread for the answered entry.
    bool StartDownload(const char* acknowledgement, const DownloadQueue::Entry& entry);

    Seams seams;
    BLooper* owner;
    // Guards the hand-over between the owner and the connecting thread: the
    // connecting thread starts the loops only while the connection has not
    // been abandoned. Never held while logging.
    std::mutex connectLock;
    std::condition_variable connectChanged;
    // The connect sequence has not finished yet (neither failed nor started
    // the loops).
    bool connectUnderWay = false;
    // The loops of the current connection run.
    bool loopsStarted = false;
    // A name check waits for the connect under way.
    bool registerAfterConnect = false;
    // The server acknowledged the current connection's login.
    bool loginAcknowledged = false;
    bool shutDown = false;
    std::unique_ptr<BDirectory> shareDirectory;
    // Every connection object made; they live as long as the core, since
    // other threads may still hold one.
    std::vector<std::unique_ptr<Napster>> connections;
    std::mutex listenerLock;
    Listener* listener = nullptr;
    bool listenerStopped = false;
    // The downloads running now, so that they can be cancelled.
    std::mutex downloadsLock;
    std::set<Download*> runningDownloads;
    bool downloadsStopped = false;
    // Held by a scan, login or rescan, for its whole run: one at a time.
    std::mutex scanLock;
    // The announcement texts the server holds from this connection, in
    // order, and the shared folder they came from; scanLock held.
    std::vector<std::string> announced;
    std::string announcedFolder;
    // The rescan thread while one runs (owner's thread), and whether
    // another rescan was asked for meanwhile.
    Thread rescanThread;
    std::atomic<bool> rescanAgain{false};
    std::atomic<bool> rescanning{false};
    // Likewise for pushes.
    std::mutex pushesLock;
    std::set<Push*> runningPushes;
    bool pushesStopped = false;
    std::mutex timeoutsLock;
    TransferTimeouts timeouts;
    // The latest download requests (203) sent, holder and file name, newest
    // last, so that a server's text about one of them can name the file.
    std::mutex requestsLock;
    std::deque<std::pair<std::string, std::string>> requestedDownloads;
    // The download and push threads; last, so that they are joined before
    // anything they use goes.
    WorkerThreads downloadWorkers;
    WorkerThreads pushWorkers;
};
