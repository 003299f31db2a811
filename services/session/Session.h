#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "kits/kernel/OS.h"
#include "kits/kernel/Thread.h"
#include "kits/support/ObserverList.h"
#include "server/CommsLoopHost.h"
#include "server/ConnectionStatus.h"
#include "server/HostLookup.h"
#include "server/Outbox.h"
#include "server/ReconnectTimer.h"

class BLooper;
class ConnectionObserver;
class Napster;
class Preferences;
class RegistrationPrompt;

// The index server session: finding the server, connecting, logging in or
// registering a new user, the outbox, the two loops, disconnecting, and the
// table that hands each incoming frame to the service registered for its
// type. It owns the connecting thread and the loops and joins them.
class Session : public CommsLoopHost {
public:
    // Runs on the incoming thread with a frame's payload (length bytes and a
    // terminating zero), which lives only for the call.
    using Handler = std::function<void(const char* payload, unsigned short length)>;
    // Runs on the thread that queues a message of its type, as it is
    // queued; the text lives only for the call.
    using SendWatch = std::function<void(const char* text)>;

    // What the client does at the session's turning points.
    struct Steps {
        // Runs on the connecting thread once the loops run, before the
        // login goes out: the listener starts here.
        std::function<void()> loopsStarted;
        // Runs on the incoming thread once the login was acknowledged and the
        // connection's observers were told: the hotlist and the share go out.
        std::function<void()> loggedIn;
        // Runs on the owner's thread once both loops of a connection were
        // joined: workers that use the connection end here.
        std::function<void()> loopsJoined;
        // Runs on the reconnect timer's thread when a reconnect is due: it
        // must get Reconnect called on the owner's thread. Unset, the
        // session posts kReconnectNow to its owner.
        std::function<void()> reconnectDue;
    };

    // Posted to the owner when a reconnect is due; the owner answers it
    // with Reconnect().
    static constexpr uint32 kReconnectNow = 'QVrn';

    // Time-outs of the directory query, of each connect and of the login's
    // acknowledgement, in microseconds.
    struct Timeouts {
        bigtime_t directory = 15'000'000;
        bigtime_t connect = 15'000'000;
        bigtime_t login = 30'000'000;
        // How long one second of a reconnect's countdown lasts.
        std::chrono::milliseconds reconnectSecond{1000};
    };

    // prefs and log must outlive the session; registration may be null.
    // owner is the looper whose thread runs Connect, Disconnect, Register
    // and Shutdown; its lock is released while they wait for threads. It
    // may be null.
    Session(Preferences& prefs, LogSink& log, RegistrationPrompt* registration, BLooper* owner);
    ~Session() override;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Before the first Connect: the steps, the table's entries and the send
    // watches. A type has one handler; a later one replaces it.
    void SetSteps(Steps steps);
    void Handle(unsigned short type, Handler handler);
    void WatchSend(unsigned short type, SendWatch watch);
    // Any thread: observers of the connection's state; each must stay valid
    // until removed (or the session has gone). Remove returns once nothing
    // is being told to any observer; never call it from inside one.
    void AddConnectionObserver(ConnectionObserver* observer);
    void RemoveConnectionObserver(ConnectionObserver* observer);

    // Runs on the owner's thread and returns at once. Ends a connection
    // that is still open first, then starts the connecting thread, which
    // finds the index server, connects, starts both loops (and, through the
    // steps, the listener), and logs in a registered user.
    void Connect();
    // Runs on the owner's thread: abandons a connect under way, ends the
    // current connection and both loops, waiting for them. Like Connect, it
    // ends a reconnect's wait.
    void Disconnect();
    // Runs on the owner's thread: the try a reconnect's countdown led to;
    // nothing when the user connected or disconnected since. A try that
    // fails, and a connection that drops again, wait longer for the next.
    void Reconnect();
    // Any thread: what the status bar shows now.
    ConnectionStatus Status() const;
    // Any thread: a reconnect's countdown runs.
    bool ReconnectWaiting() const { return reconnectTimer.Waiting(); }
    // Runs on the owner's thread: the settings were saved. A user who is not
    // registered yet asks the server whether the name is free (reconnecting
    // first when the connection has gone).
    void Register();
    // Runs on the owner's thread: ends the connection for good. Later calls
    // do nothing.
    void Shutdown();

    // Runs on the connecting thread ("Connecting Thread"): the connect
    // sequence for connection, then the wait for the login's acknowledgement.
    void RunConnect(Napster* connection);
    // Runs on the incoming thread: the server acknowledged the login.
    void LoginAcknowledged();

    // Runs on the incoming thread while the loops run (any thread when they
    // do not): hands the frame to the service registered for type; a type
    // nobody registered is logged as "[type]payload". payload holds length
    // bytes and a terminating zero and is only read during the call.
    void ActOnMessage(unsigned short type, unsigned short length, const char* payload) override;
    // Any thread: queues one server message (a copy of text is taken).
    // Messages go out in the order they were queued; a producer never waits.
    void QueueServerMessage(const char* text, unsigned short type);
    // Any thread: one frame of type written straight onto the connection,
    // bypassing the outbox; nothing while there is no connection.
    void SendNow(unsigned short type, const void* data, size_t length);

    // Any thread: the user counts as registered: the settings file was read
    // at start, or the server accepted a new user's first login.
    bool Registered() const { return registered.load(); }
    void SetRegistered(bool value) { registered = value; }
    // Any thread: logged in, the outbox open.
    bool LoggedIn() const { return outbox.GetState() == Outbox::State::Open; }
    // Any thread: queued messages wait to be sent.
    bool OutboxPending() const { return outboxPending.load(); }

    // Any thread: tests shorten the time-outs, also between connections (a
    // login under way waits as long as they say once it is sent).
    void SetTimeouts(const Timeouts& changed) {
        std::lock_guard<std::mutex> guard(connectLock);
        timeouts = changed;
        reconnectTimer.SetSecondLength(changed.reconnectSecond);
    }
    // Before Connect: tests replace the resolver.
    void SetResolver(HostLookup::Resolver resolver) { hostResolver = std::move(resolver); }

    // The threads' ids; 0 while none runs. Any thread.
    thread_id IncomingThread() const { return inThread.Id(); }
    thread_id OutgoingThread() const { return outThread.Id(); }
    thread_id ConnectingThread() const { return connectThread.Id(); }

    // Runs on the owner's thread, for tests that make the connection
    // themselves: connection (connected, not logged in) becomes the current
    // one and both loops start on it; Disconnect ends them as usual.
    void RunLoopsOn(Napster* connection);
    // Any thread, for tests driving handlers without any loop: connection
    // (null for none) is the current one.
    void UseConnection(Napster* connection);

    // Debug builds abort unless called where the declaration says.
    void AssertIncomingThread() const;
    void AssertOwnerThread() const;

    // CommsLoopHost; any thread.
    Napster* CurrentConnection() override { return napster.load(); }
    Outbox& ServerOutbox() override { return outbox; }
    bool Disconnecting() const override { return disconnecting.load(); }
    void ConnectionEnded() override;
    void LogMessage(const char* text, unsigned short kind) override;

private:
    // Runs on the owner's thread: Connect, sending the name check once the
    // connection stands when thenRegister is set.
    void StartConnect(bool thenRegister);
    // Runs on the owner's thread: closes the connection and waits for both
    // loops. True when the connection was open.
    bool EndConnection();
    // Runs on the owner's thread: joins thread with the owner unlocked.
    void WaitUnlocked(Thread& thread);
    // Runs on the connecting thread: the directory query, or the index
    // server setting; "host:port", or empty when there is none.
    std::string FindIndexServer(Napster* connection);
    // Runs on the incoming thread: the account messages.
    void LoginAck();
    void NickFree();
    void ServerStats(const char* payload, unsigned short length);
    // Any thread: tells the connection's observers.
    void TellObservers(bool online);
    // Any thread: changes the status with change and tells the observers.
    void ChangeStatus(const std::function<void(ConnectionStatus&)>& change);
    // Runs on the connecting thread: a connect that did not get through;
    // a reconnect's try then waits for the next.
    void ConnectFailed(const std::string& address, const std::string& reason);
    // The address Connect tries first: the index server setting, else the
    // directory server's host:port.
    std::string FirstAddress() const;
    // The server's name for the status bar: the server list's entry in use,
    // else address.
    std::string ServerName(const std::string& address) const;
    // Runs on the reconnect timer's thread.
    void ReconnectTick(std::chrono::seconds left);
    void ReconnectDue();
    // Runs on the incoming thread: type 0, the server refusing the login or
    // telling of an error.
    void ServerRefusal(const char* payload, unsigned short length);

    Preferences& prefs;
    LogSink& log;
    RegistrationPrompt* registration;
    BLooper* owner;
    Steps steps;
    std::unordered_map<unsigned short, Handler> handlers;
    std::unordered_map<unsigned short, SendWatch> sendWatches;
    ObserverList<ConnectionObserver> observers;

    std::atomic<bool> outboxPending{false};
    Outbox outbox{outboxPending};
    std::atomic<bool> registered{false};
    // The current connection; null before the first Connect.
    std::atomic<Napster*> napster{nullptr};
    // Every connection object made; they live as long as the session, since
    // other threads may still hold one.
    std::vector<std::unique_ptr<Napster>> connections;
    Timeouts timeouts;
    HostLookup::Resolver hostResolver = HostLookup::SystemResolver;
    // Set while the session ends a connection on purpose, so that the
    // incoming loop does not report it as lost.
    std::atomic<bool> disconnecting{false};
    // The new-user login went out on this connection; its acknowledgement
    // makes the user registered.
    std::atomic<bool> newUserLoginSent{false};
    // Guards the hand-over between the owner and the connecting thread: the
    // connecting thread starts the loops only while the connection has not
    // been abandoned. Never held while logging.
    std::mutex connectLock;
    std::condition_variable connectChanged;
    bool connectUnderWay = false;
    bool loopsStarted = false;
    bool registerAfterConnect = false;
    bool loginAcknowledged = false;
    bool shutDown = false;

    // Held across a whole ChangeStatus, observers' calls included.
    std::mutex statusOrderLock;
    mutable std::mutex statusLock;
    ConnectionStatus status;
    // Why the connection under way ended before the login was acknowledged,
    // when the server said so ("login refused: ..."), or "" once that was
    // logged already; unset for a plain close.
    std::optional<std::string> endReason;
    // The connection under way is a reconnect's try.
    std::atomic<bool> retrying{false};
    // A reconnect is due and no Connect or Disconnect came since.
    std::atomic<bool> retryDue{false};
    // The connection under way was logged in.
    std::atomic<bool> wasOnline{false};
    ReconnectTimer reconnectTimer;
    // Last: joined before anything they use goes.
    Thread connectThread;
    Thread inThread;
    Thread outThread;
};
