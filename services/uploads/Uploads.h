#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "kits/kernel/Thread.h"
#include "kits/kernel/WorkerThreads.h"
#include "transfer/PeerProtocol.h"
#include "transfer/TransferDescriptors.h"
#include "transfer/TransferObservers.h"
#include "transfer/TransferPermits.h"

class BLooper;
class Listener;
class LogSink;
class Preferences;
class Push;
class Session;
class Share;
class TransferHost;

// The uploads service: the server's upload requests (607) answered within
// the upload slots, the push orders (501) carried out on threads of their
// own, the listener on the data port, and the permits a peer's GET or SEND
// must hold. Registers 607 and 501 with the session. Every file served or
// pushed, and every pushed file arriving, is reported to the observers as
// TransferEvents under an id of its own (from Transferring to its end).
class Uploads {
public:
    // Everything given must outlive the service; host is what the listener
    // and the pushes run with (the client); owner as the session's.
    Uploads(Session& session, Share& share, Preferences& prefs, TransferHost& host, LogSink& log,
            BLooper* owner);
    ~Uploads();
    Uploads(const Uploads&) = delete;
    Uploads& operator=(const Uploads&) = delete;

    // Any thread: observer is told of every upload from now on; it must
    // stay valid until removed, or until the service has stopped.
    void AddObserver(TransferObserver* observer) { observers.Add(observer); }
    void RemoveObserver(TransferObserver* observer) { observers.Remove(observer); }
    // Any thread: what the workers report to.
    TransferObserver* Observers() { return &observers; }

    // Runs on the incoming thread: a 607.
    void BeginUpload(const char* text);
    // Runs on the incoming thread: the server's order to push a file (501).
    void BeginPush(const char* text);

    // Runs on the connecting thread: starts the listener ("Remote Thread")
    // unless it runs already or the data port setting is 0.
    void StartListener();
    // Runs on the owner's thread: closes the listener and waits for its
    // thread; cancels the running pushes and waits for every push thread.
    // Later calls do nothing.
    void Stop();

    // Any thread: a push was asked for (500): holder may SEND fileName once.
    void ExpectPush(const std::string& holder, const std::string& fileName,
                    std::optional<uint64> size = std::nullopt);
    // Any thread: the permits a peer's GET (upload) or SEND (push) must hold.
    TransferPermits& UploadPermits() { return uploadPermits; }
    TransferPermits& PushPermits() { return pushPermits; }
    // Any thread: a file begins to go out to a peer, and has ended.
    void UploadStarted() { runningUploads.fetch_add(1); }
    void UploadEnded() { runningUploads.fetch_sub(1); }
    int32 RunningUploads() const { return runningUploads.load(); }
    // Any thread: the upload slots taken: files going out, acknowledgements
    // whose GET has not come yet (until they lapse), and pushes that have not
    // begun to send.
    int32 SlotsInUse();

    // How long an acknowledged upload (608) waits for its GET or push
    // order, holding its slot.
    static constexpr std::chrono::seconds kGrantLifetime{60};

    // Runs on the listener thread: see TransferHost.
    [[nodiscard]] bool AttachListener(Listener* listener);
    void DetachListener(Listener* listener);
    // The listener thread's id; 0 while none was started. Any thread.
    thread_id ListenerThread() const { return receiveThread.Id(); }

private:
    // Runs on the incoming thread: starts a push thread for order, holding
    // held until it ends.
    void StartPush(PushOrder order, std::string path, TransferDescriptors::Hold held);
    // Runs on "Pushing Thread": one push, then its end.
    void PushLoop(Push& push);

    Session& session;
    Share& share;
    Preferences& prefs;
    TransferHost& host;
    LogSink& log;
    BLooper* owner;
    TransferObservers observers;
    // Uploads acknowledged with 608, each good for one GET from its requester.
    TransferPermits uploadPermits{kGrantLifetime};
    // Push requests sent with 500, each good for one SEND from its holder.
    TransferPermits pushPermits;
    // Files going out to peers now (served GETs and pushes), counted against
    // the upload slots of the settings.
    std::atomic<int32> runningUploads{0};
    std::mutex listenerLock;
    Listener* listener = nullptr;
    bool listenerStopped = false;
    // The pushes running now, so that they can be cancelled.
    std::mutex pushesLock;
    std::set<Push*> runningPushes;
    bool pushesStopped = false;
    // Last: joined before anything they use goes.
    Thread receiveThread;
    WorkerThreads pushWorkers;
};
