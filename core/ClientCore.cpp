#include "core/ClientCore.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cstdlib>
#include <string>

#include "QuaverVersion.h"
#include "kits/app/Looper.h"
#include "kits/storage/Directory.h"
#include "search/SearchResultsSink.h"
#include "server/CommsLoops.h"
#include "server/MessageTypes.h"
#include "server/Napster.h"
#include "settings/Preferences.h"
#include "transfer/Download.h"
#include "transfer/Listener.h"

ClientCore::ClientCore(Preferences& prefs, Seams seams, BLooper* owner)
    : prefs(prefs), seams(seams), owner(owner) {}

ClientCore::~ClientCore() {
    Shutdown();
}

void ClientCore::AssertIncomingThread() const {
    // Tests drive the handlers directly while no loop runs.
    assert(!inThread.Joinable() || inThread.IsCurrent());
}

void ClientCore::AssertOwnerThread() const {
    // An owner that has not started its thread yet is driven by its creator.
    assert(owner == nullptr || owner->Thread() < 0 || owner->IsLooperThread());
}

void ClientCore::Connect() {
    StartConnect(false);
}

void ClientCore::StartConnect(bool thenRegister) {
    AssertOwnerThread();
    // No loop may outlive its connection: end the current one first.
    Disconnect();
    if (shutDown)
        return;

    connections.push_back(std::make_unique<Napster>(&prefs));
    Napster* connection = connections.back().get();
    connection->directoryTimeout = directoryTimeout;
    connection->connectTimeout = connectTimeout;
    connection->lookup.resolver = hostResolver;
    napster = connection;
    newUserLoginSent = false;
    disconnecting = false;
    {
        std::lock_guard<std::mutex> guard(connectLock);
        connectUnderWay = true;
        loopsStarted = false;
        loginAcknowledged = false;
        registerAfterConnect = thenRegister;
    }
    if (!connectThread.Start("Connecting Thread", [this, connection] { RunConnect(connection); })) {
        std::lock_guard<std::mutex> guard(connectLock);
        connectUnderWay = false;
    }
}

std::string ClientCore::FindIndexServer(Napster* connection) {
    const char* index = prefs.GetIndex();
    if (index != nullptr && index[0] != '\0')
        return index;
    char reply[Napster::DIRECTORY_REPLY_MAX];
    if (connection->GetServer(reply) == nullptr)
        return "";
    return reply;
}

void ClientCore::RunConnect(Napster* connection) {
    const std::string server = FindIndexServer(connection);
    const size_t colon = server.find(':');
    if (!connection->Quit())
        LogMessage("Connecting...", LOG_PLAIN);
    if (colon != std::string::npos) {
        const std::string host = server.substr(0, colon);
        const long port = std::strtol(server.c_str() + colon + 1, nullptr, 10);
        // A port outside 1 to 65535 fails instead of being cut to 16 bits,
        // which would reach some other port.
        if (port > 0 && port <= 65535)
            connection->Connect(host.c_str(), port);
    }
    {
        std::lock_guard<std::mutex> guard(connectLock);
        // Abandoned by Disconnect, which reports it.
        if (connection->Quit()) {
            connectUnderWay = false;
            return;
        }
        if (!connection->connected)
            connectUnderWay = false;
    }
    if (!connection->connected) {
        LogMessage("Connection Failed...\n", LOG_ERROR);
        return;
    }

    LogMessage("Connected...", LOG_STATUS);
    bool login = false;
    bool check = false;
    {
        std::lock_guard<std::mutex> guard(connectLock);
        connectUnderWay = false;
        if (connection->Quit())
            return;
        outbox.Hold();
        (void)inThread.Start("Communications In Thread", [this] { InCommsLoop(*this); });
        (void)outThread.Start("Communications Out Thread", [this] { OutCommsLoop(*this); });
        if (!receiveThread.Joinable() && prefs.GetDataPort() > 0)
            (void)receiveThread.Start("Remote Thread", [this] { ReceiveLoop(*this); });
        loopsStarted = true;
        login = settingsLoaded;
        check = !login && registerAfterConnect;
        registerAfterConnect = false;
    }
    LogMessage("Logging in...", LOG_STATUS);
    if (check)
        connection->Register(prefs.GetUser());
    if (!login)
        return;
    connection->Login(prefs.GetUser(), prefs.GetPassword(), prefs.GetPort(),
                      "Quaver " QUAVER_VERSION, prefs.GetConnection());

    std::unique_lock<std::mutex> guard(connectLock);
    const bool answered =
        connectChanged.wait_for(guard, std::chrono::microseconds(loginTimeout),
                                [&] { return loginAcknowledged || connection->Quit(); });
    if (answered)
        return;
    guard.unlock();
    LogMessage("Login Failed: No Answer From The Server", LOG_ERROR);
    // The incoming loop reports the connection as closed.
    connection->Disconnect();
}

void ClientCore::LoginAcknowledged() {
    {
        std::lock_guard<std::mutex> guard(connectLock);
        loginAcknowledged = true;
    }
    connectChanged.notify_all();
}

void ClientCore::Disconnect() {
    AssertOwnerThread();
    if (EndConnection())
        LogMessage("Disconnected", LOG_STATUS);
}

void ClientCore::Register() {
    AssertOwnerThread();
    if (settingsLoaded)
        return;
    Napster* connection = napster.load();
    bool sendNow = false;
    bool connect = false;
    {
        std::lock_guard<std::mutex> guard(connectLock);
        const bool open = connection != nullptr && !connection->Quit();
        if (open && loopsStarted && connection->connected)
            sendNow = true;
        else if (open && connectUnderWay)
            registerAfterConnect = true;
        else
            connect = true;
    }
    if (sendNow) {
        connection->Register(prefs.GetUser());
        return;
    }
    // Real servers drop a connection that has not logged in within a
    // minute, so a user who took longer over the form is reconnected; the
    // check goes out once the new connection stands.
    if (connect)
        StartConnect(true);
}

void ClientCore::Shutdown() {
    if (shutDown)
        return;
    shutDown = true;
    (void)EndConnection();
    StopListener();
    StopDownloads();
    StopPushes();
}

bool ClientCore::EndConnection() {
    Napster* connection = napster.load();
    if (connection == nullptr && !inThread.Joinable() && !outThread.Joinable() &&
        !connectThread.Joinable())
        return false;
    bool wasOpen = false;
    {
        std::lock_guard<std::mutex> guard(connectLock);
        wasOpen = connection != nullptr && !connection->Quit() &&
                  (connection->connected || connectUnderWay);
        disconnecting = true;
        if (connection != nullptr)
            connection->Disconnect();
        outbox.Close();
        connectUnderWay = false;
        loopsStarted = false;
        registerAfterConnect = false;
    }
    connectChanged.notify_all();
    // The connecting thread first: it may have started the loops.
    WaitUnlocked(connectThread);
    JoinLoops();
    JoinRescan();
    disconnecting = false;
    return wasOpen;
}

void ClientCore::JoinLoops() {
    WaitUnlocked(inThread);
    WaitUnlocked(outThread);
}

namespace {

// Releases every lock level the calling thread holds on owner for as long
// as it lives, and takes them again as it goes.
class OwnerUnlocked {
public:
    explicit OwnerUnlocked(BLooper* owner)
        : owner(owner), held(owner != nullptr && owner->IsLocked() &&
                                     owner->LockingThread() == find_thread(nullptr)
                                 ? owner->CountLocks()
                                 : 0) {
        for (int32 i = 0; i < held; ++i)
            owner->Unlock();
    }
    ~OwnerUnlocked() {
        for (int32 i = 0; i < held; ++i)
            owner->Lock();
    }
    OwnerUnlocked(const OwnerUnlocked&) = delete;
    OwnerUnlocked& operator=(const OwnerUnlocked&) = delete;

private:
    BLooper* owner;
    const int32 held;
};

} // namespace

void ClientCore::WaitUnlocked(Thread& thread) {
    if (!thread.Joinable())
        return;
    OwnerUnlocked unlocked(owner);
    thread.Join();
}

void ClientCore::WaitUnlocked(WorkerThreads& workers) {
    OwnerUnlocked unlocked(owner);
    workers.JoinAll();
}

bool ClientCore::AttachListener(Listener* started) {
    std::lock_guard<std::mutex> guard(listenerLock);
    if (listenerStopped)
        return false;
    listener = started;
    return true;
}

void ClientCore::DetachListener(Listener* ended) {
    std::lock_guard<std::mutex> guard(listenerLock);
    if (listener == ended)
        listener = nullptr;
}

void ClientCore::StopListener() {
    {
        std::lock_guard<std::mutex> guard(listenerLock);
        listenerStopped = true;
        if (listener != nullptr)
            listener->Close();
    }
    WaitUnlocked(receiveThread);
}

void ClientCore::DownloadStarted(Download* download) {
    std::lock_guard<std::mutex> guard(downloadsLock);
    runningDownloads.insert(download);
    if (downloadsStopped)
        download->Cancel();
}

void ClientCore::DownloadEnded(Download* download, Download::Result result) {
    if (download != nullptr) {
        DownloadQueue::Changes changes;
        if (result != Download::Result::SizeChanged ||
            !downloadQueue.Retry(download->RequestId(), system_time(), changes))
            (void)downloadQueue.Ended(download->RequestId(), system_time(), changes);
        ApplyQueueChanges(changes);
    }
    {
        std::lock_guard<std::mutex> guard(downloadsLock);
        runningDownloads.erase(download);
    }
    // Last: once the place is free the core may be shut down.
    downloadCount.fetch_sub(1);
}

void ClientCore::StopDownloads() {
    {
        std::lock_guard<std::mutex> guard(downloadsLock);
        downloadsStopped = true;
        (void)downloadQueue.Close();
        downloadWorkers.Stop();
        for (Download* download : runningDownloads)
            download->Cancel();
    }
    WaitUnlocked(downloadWorkers);
}

void ClientCore::ConnectionEnded() {
    if (seams.results != nullptr)
        seams.results->ConnectionChanged(false);
}

void ClientCore::LogMessage(const char* text, unsigned short kind) {
    if (seams.log != nullptr)
        seams.log->LogMessage(text, kind);
}

void ClientCore::QueueServerMessage(const char* text, unsigned short type) {
    if (type == MT_DOWNLOAD_REQUEST && text != nullptr) {
        if (const std::optional<UploadRequest> asked = ParseUploadRequest(text)) {
            std::lock_guard<std::mutex> hold(requestsLock);
            requestedDownloads.emplace_back(TrimmedName(asked->requester), asked->fileName);
            if (requestedDownloads.size() > 32)
                requestedDownloads.pop_front();
        }
    }
    if (type == MT_SEARCH)
        searchCount.Begin(text != nullptr ? text : "");
    outbox.Queue(text != nullptr ? text : "", type);
}

TransferTimeouts ClientCore::Timeouts() {
    std::lock_guard<std::mutex> hold(timeoutsLock);
    return timeouts;
}

void ClientCore::SetTimeouts(const TransferTimeouts& changed) {
    std::lock_guard<std::mutex> hold(timeoutsLock);
    timeouts = changed;
}

std::string ClientCore::UserName() {
    const char* user = prefs.GetUser();
    return user != nullptr ? user : "";
}

std::string ClientCore::DownloadPath() {
    const char* path = prefs.GetDownloadPath();
    return path != nullptr ? path : "";
}

int ClientCore::DataPort() {
    return prefs.GetDataPort();
}

void ClientCore::NotifyServer(unsigned short type) {
    if (Napster* connection = napster.load())
        (void)connection->SendFrame(type, nullptr, 0);
}
