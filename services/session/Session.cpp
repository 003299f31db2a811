/*
 * Drives a connection to the index server across threads. The owner's thread goes through
 * StartConnect, which ends the old connection and starts a thread on RunConnect; that one finds
 * the server, connects, starts both loops and sends a registered user's login. From then on the
 * incoming loop brings frames to ActOnMessage, whose table leads to LoginAck and the other
 * handlers, and ConnectionEnded decides what a lost connection means: a reconnect or Offline.
 * connectLock guards the hand-over flags, statusLock the status and endReason. The handler and
 * watch tables have no lock and must be filled before the first connect.
 */
#include "services/session/Session.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cstdlib>
#include <string>

#include "QuaverVersion.h"
#include "kits/app/Looper.h"
#include "kits/app/LooperUnlocked.h"
#include "server/CommsLoops.h"
#include "server/ConnectionObserver.h"
#include "server/MessageTypes.h"
#include "server/Napster.h"
#include "server/ServerProtocol.h"
#include "services/session/RegistrationPrompt.h"
#include "settings/Preferences.h"

Session::Session(Preferences& prefs, LogSink& log, RegistrationPrompt* registration, BLooper* owner)
    : prefs(prefs), log(log), registration(registration), owner(owner),
      reconnectTimer([this](std::chrono::seconds left) { ReconnectTick(left); },
                     [this](unsigned) { ReconnectDue(); }) {
    Handle(MT_LOGIN_ACK, [this](const char*, unsigned short) { LoginAck(); });
    Handle(MT_NICK_FREE, [this](const char*, unsigned short) { NickFree(); });
    Handle(MT_NICK_TAKEN, [this](const char*, unsigned short) {
        // this-> is needed: the plain name would be the constructor's parameter, which the lambda
        // does not capture.
        if (this->registration != nullptr)
            this->registration->AskForRegistration(
                "The Username you provided has been taken\nPlease choose another one.");
    });
    Handle(MT_NICK_INVALID, [this](const char*, unsigned short) {
        LogMessage("The nick requested is invalid", LOG_ERROR);
        if (this->registration != nullptr)
            this->registration->AskForRegistration(
                "The Username you provided is invalid\nPlease choose another one.");
    });
    Handle(MT_SERVER_TEXT,
           [this](const char* payload, unsigned short) { LogMessage(payload, LOG_STATUS); });
    Handle(MT_LOGIN_ERROR,
           [this](const char* payload, unsigned short length) { ServerRefusal(payload, length); });
    Handle(MT_SERVER_STATS,
           [this](const char* payload, unsigned short length) { ServerStats(payload, length); });
}

Session::~Session() {
    Shutdown();
}

void Session::SetSteps(Steps changed) {
    steps = std::move(changed);
}

void Session::Handle(unsigned short type, Handler handler) {
    handlers[type] = std::move(handler);
}

void Session::WatchSend(unsigned short type, SendWatch watch) {
    sendWatches[type] = std::move(watch);
}

void Session::AddConnectionObserver(ConnectionObserver* observer) {
    observers.Add(observer);
}

void Session::RemoveConnectionObserver(ConnectionObserver* observer) {
    observers.Remove(observer);
}

void Session::TellObservers(bool online) {
    observers.TellEach([&](ConnectionObserver* observer) { observer->ConnectionChanged(online); });
}

void Session::ChangeStatus(const std::function<void(ConnectionStatus&)>& change) {
    // Observers hear of the changes in the order they were made: the last
    // one they are told is the status.
    std::lock_guard<std::mutex> ordered(statusOrderLock);
    ConnectionStatus now;
    {
        std::lock_guard<std::mutex> hold(statusLock);
        change(status);
        now = status;
    }
    // Told with statusLock released, so an observer can call Status(). statusOrderLock is still
    // held, so an observer must not lead back into ChangeStatus on this thread.
    observers.TellEach(
        [&](ConnectionObserver* observer) { observer->ConnectionStatusChanged(now); });
}

ConnectionStatus Session::Status() const {
    std::lock_guard<std::mutex> hold(statusLock);
    return status;
}

std::string Session::FirstAddress() const {
    const char* index = prefs.GetIndex();
    if (index != nullptr && index[0] != '\0')
        return index;
    char host[Preferences::kTextCapacity] = "localhost";
    unsigned short port = Preferences::kDefaultDirectoryPort;
    prefs.GetServerHostPort(host, sizeof host, &port);
    return std::string(host) + ":" + std::to_string(port);
}

std::string Session::ServerName(const std::string& address) const {
    const int chosen = prefs.GetChosenServer();
    const std::vector<ServerEntry> servers = prefs.GetServerList();
    if (chosen >= 0 && static_cast<size_t>(chosen) < servers.size())
        return servers[static_cast<size_t>(chosen)].name;
    return address;
}

void Session::ReconnectTick(std::chrono::seconds left) {
    // Only the tick that still shows the attempt's full delay is logged, which gives one line per
    // countdown; the later ticks change the status alone.
    if (left == ReconnectDelay(reconnectTimer.Attempt())) {
        ConnectionStatus shown;
        shown.phase = ConnectionPhase::Reconnecting;
        shown.wait = left;
        LogMessage(FormatConnectionPhase(shown).c_str(), LOG_STATUS);
    }
    // A tick of a countdown that Connect, Disconnect or a login has just
    // ended changes nothing: their own status stays.
    ChangeStatus([&](ConnectionStatus& s) {
        // Tested inside the change, under statusLock. The observers are still told, but with the
        // status as it was.
        if (!reconnectTimer.Waiting())
            return;
        s.phase = ConnectionPhase::Reconnecting;
        s.wait = left;
        s.counts.reset();
    });
}

void Session::ReconnectDue() {
    // Set before the owner is asked, because Reconnect takes this flag and does nothing without
    // it.
    retryDue = true;
    if (steps.reconnectDue)
        steps.reconnectDue();
    else if (owner != nullptr)
        owner->PostMessage(kReconnectNow);
}

void Session::Reconnect() {
    AssertOwnerThread();
    // A countdown can come due just as Connect or Disconnect cancels it:
    // once cancelled (its attempts counted from none again) it asks for
    // nothing.
    if (!retryDue.exchange(false) || shutDown || reconnectTimer.Attempt() == 0)
        return;
    // Set before the connecting thread starts, since ConnectFailed reads it there. StartConnect is
    // used instead of Connect because Connect would clear this flag and cancel the timer, losing
    // the attempt count that sets the next wait.
    retrying = true;
    StartConnect(false);
}

void Session::ConnectFailed(const std::string& address, const std::string& reason) {
    LogMessage(FormatConnectionFailed(address, reason).c_str(), LOG_ERROR);
    // A failed try stays in the reconnect cycle: the timer's ticks set the status next, so it does
    // not pass through Offline.
    if (retrying) {
        reconnectTimer.Schedule();
        return;
    }
    ChangeStatus([](ConnectionStatus& s) {
        // Everything is reset except the transfer counts, which do not belong to the server
        // connection and are carried over from the old value.
        s = ConnectionStatus{ConnectionPhase::Offline, {}, {}, {}, {}, {}, s.downloads, s.uploads};
    });
}

void Session::ServerRefusal(const char* payload, unsigned short length) {
    if (length == 0)
        return;
    LogMessage((std::string("Server: ") + payload).c_str(), LOG_ERROR);
    // Before the login is acknowledged such a text usually precedes the close, so it is kept for
    // ConnectionEnded to give as the reason. The lock is needed because the connecting thread
    // writes endReason too.
    if (!LoggedIn()) {
        std::lock_guard<std::mutex> hold(statusLock);
        endReason = LoginRefusedReason(payload);
    }
}

void Session::AssertIncomingThread() const {
    // Tests drive the handlers directly while no loop runs. One reading of
    // the id: two could straddle a change made by another thread.
    [[maybe_unused]] const thread_id in = inThread.Id();
    assert(in == 0 || in == find_thread(nullptr));
}

void Session::AssertOwnerThread() const {
    // An owner that has not started its thread yet is driven by its creator.
    assert(owner == nullptr || owner->Thread() < 0 || owner->IsLooperThread());
}

void Session::Connect() {
    reconnectTimer.Cancel();
    retryDue = false;
    retrying = false;
    StartConnect(false);
}

void Session::StartConnect(bool thenRegister) {
    AssertOwnerThread();
    // No loop may outlive its connection: end the current one first.
    if (EndConnection())
        LogMessage("Disconnected", LOG_STATUS);
    if (shutDown)
        return;
    // EndConnection has joined the old threads by now, so none of them can write these leftovers
    // again after they are cleared.
    wasOnline = false;
    {
        std::lock_guard<std::mutex> hold(statusLock);
        endReason.reset();
    }
    const std::string address = FirstAddress();
    ChangeStatus([&](ConnectionStatus& s) {
        s.phase = ConnectionPhase::Connecting;
        s.address = address;
        s.counts.reset();
    });

    connections.push_back(std::make_unique<Napster>(&prefs));
    Napster* connection = connections.back().get();
    connection->lookup.resolver = hostResolver;
    napster = connection;
    newUserLoginSent = false;
    disconnecting = false;
    {
        // The time-outs are copied under the lock because SetTimeouts may change them from any
        // thread. connectUnderWay is set before the thread starts, so that a Register arriving
        // early is put off to this connect instead of starting another one.
        std::lock_guard<std::mutex> guard(connectLock);
        connection->directoryTimeout = timeouts.directory;
        connection->connectTimeout = timeouts.connect;
        connectUnderWay = true;
        loopsStarted = false;
        loginAcknowledged = false;
        registerAfterConnect = thenRegister;
    }
    if (!connectThread.Start("Connecting Thread", [this, connection] { RunConnect(connection); })) {
        {
            std::lock_guard<std::mutex> guard(connectLock);
            connectUnderWay = false;
        }
        ConnectFailed(address, "no thread to connect on");
    }
}

// The index server setting wins over the directory query. An empty result means the query failed,
// and RunConnect then reports the failure under the directory server's address.
std::string Session::FindIndexServer(Napster* connection) {
    const char* index = prefs.GetIndex();
    if (index != nullptr && index[0] != '\0')
        return index;
    char reply[Napster::DIRECTORY_REPLY_MAX];
    if (connection->GetServer(reply) == nullptr)
        return "";
    return reply;
}

void Session::RunConnect(Napster* connection) {
    const std::string first = FirstAddress();
    const std::string server = FindIndexServer(connection);
    // Without a colon nothing is tried. "host:8888" connects to port 8888, while "host:70000"
    // skips the connect, leaves no failure code and is reported further down as B_BAD_VALUE.
    const size_t colon = server.find(':');
    if (!connection->Quit())
        LogMessage("Connecting...", LOG_PLAIN);
    if (!server.empty() && server != first)
        ChangeStatus([&](ConnectionStatus& s) { s.address = server; });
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
        // After a successful connect the flag stays set until the loops are started, so a Register
        // in between still finds a connect under way and leaves its name check to this thread.
        if (!connection->connected)
            connectUnderWay = false;
    }
    if (!connection->connected) {
        // A failed directory query names the directory server; a bad reply
        // or a failed connect, the index server.
        const std::string where = server.empty() ? first : server;
        const status_t failure = connection->failure.load();
        // Without a failure of its own the address had no port to try.
        ConnectFailed(where, ConnectFailureReason(failure == B_OK ? B_BAD_VALUE : failure));
        return;
    }

    LogMessage("Connected...", LOG_STATUS);
    ChangeStatus([](ConnectionStatus& s) { s.phase = ConnectionPhase::LoggingIn; });
    bool login = false;
    bool check = false;
    {
        std::lock_guard<std::mutex> guard(connectLock);
        connectUnderWay = false;
        // Asked again because the lock was let go for the log line and the status change, and a
        // Disconnect may have come meanwhile.
        if (connection->Quit())
            return;
        // Held before the loops start and opened by LoginAck, so queued messages wait for the
        // acknowledgement. The login itself is sent on the connection directly. The loops start
        // under connectLock, so EndConnection either stops this thread before they exist or finds
        // them to join.
        outbox.Hold();
        (void)inThread.Start("Communications In Thread", [this] { InCommsLoop(*this); });
        (void)outThread.Start("Communications Out Thread", [this] { OutCommsLoop(*this); });
        // Runs with connectLock held, so the step must not call anything that takes it, such as
        // Register, SetTimeouts or Disconnect.
        if (steps.loopsStarted)
            steps.loopsStarted();
        loopsStarted = true;
        // A registered user logs in. Otherwise the name check goes out if Register asked for it
        // during the connect; with neither, the connection stays open without a login until
        // Register is called.
        login = registered;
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
    // The condition is tested before the first wait, so an acknowledgement that came while the
    // login was still being sent is not missed. EndConnection ends the wait early through Quit.
    const bool answered =
        connectChanged.wait_for(guard, std::chrono::microseconds(timeouts.login),
                                [&] { return loginAcknowledged || connection->Quit(); });
    if (answered)
        return;
    // Let go before logging, as connectLock is never held while a line is logged.
    guard.unlock();
    LogMessage("Login Failed: No Answer From The Server", LOG_ERROR);
    {
        // Said already: the connection's end adds no line of its own.
        std::lock_guard<std::mutex> hold(statusLock);
        // Set before Disconnect, after which the incoming loop may reach ConnectionEnded and read
        // it at once.
        endReason = std::string();
    }
    // The incoming loop reports the connection as closed.
    connection->Disconnect();
}

void Session::UseConnection(Napster* connection) {
    napster = connection;
    std::lock_guard<std::mutex> guard(connectLock);
    loginAcknowledged = false;
}

// The connection is not added to connections, so the caller keeps ownership and must keep it alive
// while the loops run.
void Session::RunLoopsOn(Napster* connection) {
    AssertOwnerThread();
    Disconnect();
    napster = connection;
    disconnecting = false;
    std::lock_guard<std::mutex> guard(connectLock);
    loginAcknowledged = false;
    outbox.Hold();
    (void)inThread.Start("Communications In Thread", [this] { InCommsLoop(*this); });
    (void)outThread.Start("Communications Out Thread", [this] { OutCommsLoop(*this); });
    loopsStarted = true;
}

void Session::LoginAcknowledged() {
    {
        std::lock_guard<std::mutex> guard(connectLock);
        loginAcknowledged = true;
    }
    connectChanged.notify_all();
}

void Session::LoginAck() {
    {
        // A login is acknowledged once: a repeated acknowledgement starts no
        // second share announcement.
        std::lock_guard<std::mutex> guard(connectLock);
        if (loginAcknowledged)
            return;
    }
    LogMessage("Login completed", LOG_STATUS);
    LoginAcknowledged();
    // The server accepted a new user's first login, so from now on RunConnect logs this user in by
    // itself.
    if (newUserLoginSent)
        registered = true;
    // Opened before the observers and the loggedIn step run, so what they queue can go out.
    outbox.Open();
    wasOnline = true;
    // The try succeeded. Cancelling also starts the attempt count from none again, so a later drop
    // does not inherit the long waits of this one.
    retrying = false;
    reconnectTimer.Cancel();
    const std::string nick = prefs.GetUser();
    ChangeStatus([&](ConnectionStatus& s) {
        s.phase = ConnectionPhase::Online;
        s.nick = nick;
        s.server = ServerName(s.address);
    });
    TellObservers(true);
    if (steps.loggedIn)
        steps.loggedIn();
}

void Session::NickFree() {
    if (Napster* connection = napster.load()) {
        connection->FirstLogin(prefs.GetUser(), prefs.GetPassword(), prefs.GetPort(),
                               "Quaver v" QUAVER_NEXT_VERSION, prefs.GetConnection(),
                               prefs.GetEmail());
        // LoginAck cannot run before this is set, although the login has already gone out: both
        // handlers run on the incoming thread. RunConnect does not wait for this login's answer.
        newUserLoginSent = true;
    }
}

void Session::ServerStats(const char* payload, unsigned short length) {
    // A payload that cannot be formatted is logged raw in the same "[type]payload" form as an
    // unregistered type, and the status keeps its old counts.
    if (const auto line = FormatServerStats(payload)) {
        LogMessage(line->c_str(), LOG_STATUS);
        if (const auto counts = ParseServerCounts(payload))
            ChangeStatus([&](ConnectionStatus& s) { s.counts = counts; });
        return;
    }
    if (length != 0)
        LogMessage(("[" + std::to_string(MT_SERVER_STATS) + "]" + payload).c_str(), LOG_ERROR);
}

void Session::ActOnMessage(unsigned short type, unsigned short length, const char* payload) {
    AssertIncomingThread();
    const auto found = handlers.find(type);
    if (found != handlers.end()) {
        // The handler runs right here, so the frames behind this one wait until it returns.
        found->second(payload, length);
        return;
    }
    if (length != 0) {
        const std::string line = "[" + std::to_string(type) + "]" + payload;
        LogMessage(line.c_str(), LOG_ERROR);
    }
}

void Session::Disconnect() {
    AssertOwnerThread();
    // Read before the cancel clears both, so that giving up a mere countdown also logs
    // "Disconnected".
    const bool waited = reconnectTimer.Waiting() || retryDue.load();
    reconnectTimer.Cancel();
    retryDue = false;
    retrying = false;
    if (EndConnection() || waited)
        LogMessage("Disconnected", LOG_STATUS);
    // Comes after the threads were joined, so no late change of theirs can replace Offline.
    ChangeStatus([](ConnectionStatus& s) {
        s = ConnectionStatus{ConnectionPhase::Offline, {}, {}, {}, {}, {}, s.downloads, s.uploads};
    });
}

void Session::Register() {
    AssertOwnerThread();
    if (registered)
        return;
    Napster* connection = napster.load();
    bool sendNow = false;
    bool connect = false;
    {
        // One case is chosen under the lock and acted on after it is released: a standing
        // connection is asked at once, a connect under way is told to ask later, and anything else
        // needs a new connection.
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

void Session::Shutdown() {
    if (shutDown)
        return;
    // Set before the connection ends, so that a later StartConnect or Reconnect starts nothing.
    // The destructor's second call then returns at once.
    shutDown = true;
    reconnectTimer.Cancel();
    retryDue = false;
    (void)EndConnection();
}

bool Session::EndConnection() {
    Napster* connection = napster.load();
    if (connection == nullptr && !inThread.Joinable() && !outThread.Joinable() &&
        !connectThread.Joinable())
        return false;
    bool wasOpen = false;
    {
        std::lock_guard<std::mutex> guard(connectLock);
        // Worked out before Disconnect below, because a connection that has quit no longer counts
        // as open.
        wasOpen = connection != nullptr && !connection->Quit() &&
                  (connection->connected || connectUnderWay);
        // Set before the connection is closed, or the incoming loop would take the close for a
        // drop and schedule a reconnect.
        disconnecting = true;
        if (connection != nullptr)
            connection->Disconnect();
        outbox.Close();
        connectUnderWay = false;
        loopsStarted = false;
        registerAfterConnect = false;
    }
    // Wakes RunConnect from its wait for the login's answer; otherwise the join below could last
    // the whole login time-out, 30 seconds by default.
    connectChanged.notify_all();
    // The connecting thread first: it may have started the loops.
    WaitUnlocked(connectThread);
    WaitUnlocked(inThread);
    WaitUnlocked(outThread);
    if (steps.loopsJoined)
        steps.loopsJoined();
    // Cleared only after the joins, because ConnectionEnded reads it on the incoming thread.
    disconnecting = false;
    return wasOpen;
}

void Session::WaitUnlocked(Thread& thread) {
    if (!thread.Joinable())
        return;
    // The thread being joined may need the owner's lock; if this thread kept it while waiting,
    // neither would go on. Other threads can therefore lock the owner during the join.
    LooperUnlocked unlocked(owner);
    thread.Join();
}

void Session::ConnectionEnded() {
    TellObservers(false);
    if (disconnecting)
        return; // ended on purpose; whoever ended it tells
    std::optional<std::string> reason;
    std::string address;
    {
        std::lock_guard<std::mutex> hold(statusLock);
        // Taken and emptied in one step, so the reason serves this connection only.
        reason = std::exchange(endReason, std::nullopt);
        address = status.address;
    }
    if (wasOnline) {
        // A drop: the reconnect's countdown starts at once.
        reconnectTimer.Schedule();
        return;
    }
    // An unset reason logs "closed by the server", a text logs itself, and an empty one logs
    // nothing because RunConnect has already reported the missing answer.
    if (!reason || !reason->empty())
        LogMessage(
            FormatConnectionFailed(address, reason ? *reason : "closed by the server").c_str(),
            LOG_ERROR);
    if (retrying) {
        reconnectTimer.Schedule();
        return;
    }
    ChangeStatus([](ConnectionStatus& s) {
        s = ConnectionStatus{ConnectionPhase::Offline, {}, {}, {}, {}, {}, s.downloads, s.uploads};
    });
}

void Session::LogMessage(const char* text, unsigned short kind) {
    log.LogMessage(text, kind);
}

void Session::QueueServerMessage(const char* text, unsigned short type) {
    const char* queued = text != nullptr ? text : "";
    // The watch runs before the message is queued, so a search's count has begun before its first
    // result can arrive. A null text reaches both as an empty one.
    if (const auto watch = sendWatches.find(type); watch != sendWatches.end())
        watch->second(queued);
    outbox.Queue(queued, type);
}

void Session::SendNow(unsigned short type, const void* data, size_t length) {
    // Loaded once, so the pointer tested is the one used even if another thread changes the
    // current connection.
    if (Napster* connection = napster.load())
        (void)connection->SendFrame(type, data, length);
}
