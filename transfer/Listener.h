#pragma once

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "kits/kernel/WorkerThreads.h"
#include "kits/net/NetEndpoint.h"
#include "kits/support/SupportDefs.h"
#include "transfer/PeerProtocol.h"
#include "transfer/RefusalLog.h"
#include "transfer/TransferDescriptors.h"
#include "transfer/TransferTimeouts.h"

class BNetAddress;
class TransferHost;

// Accepts peer connections on the data port and serves each on a thread of
// its own ("Post-Connection Accept"): greeting, request, then the file sent
// (GET) or received (SEND). A request must be whole within the host's
// request deadline of the accept, and one address holds at most a few
// connections whose request is not whole yet; when every place is taken, a
// new connection takes the place of the oldest one whose request is not
// whole, so slow or idle peers cannot keep real ones out. Each connection
// counts against the host's share of descriptors for transfers; one beyond
// it is closed after the greeting, as when every place is taken. Refusals
// are logged through a RefusalLog.
class Listener {
public:
    // Peer connections served at once. A further one takes the place of
    // the oldest whose request is not whole yet; with none such, it is
    // closed after the greeting.
    static constexpr int32 kMaxConnections = 64;
    // Serving threads at once, those still ending after their connection
    // lost its place included.
    static constexpr int32 kMaxThreads = 2 * kMaxConnections;
    // Connections from one address whose request is not whole yet; further
    // ones are closed at once.
    static constexpr int32 kMaxUnfinishedPerAddress = 4;
    // A peer that sends nothing for this long while its request is being
    // collected is dropped, in microseconds.
    static constexpr bigtime_t kRequestTimeout = 30'000'000;

    // Takes its time-outs from host as it is made.
    explicit Listener(TransferHost* host);
    // Closes the listening endpoint and every connection being served, and
    // waits for every serving thread, which then ends promptly.
    ~Listener();

    // Binds to port on every interface, or to address, and listens.
    [[nodiscard]] status_t Bind(int port);
    [[nodiscard]] status_t Bind(const BNetAddress& address);
    unsigned short Port() const;
    // How long a peer may stay silent while its request is collected, in
    // microseconds; kRequestTimeout unless set. Any thread.
    void SetRequestTimeout(bigtime_t timeout) { requestTimeout.store(timeout); }
    // Replaces the time-outs taken from the host. Call before Run.
    void SetTimeouts(const TransferTimeouts& timeouts);
    // Replaces kMaxUnfinishedPerAddress. Any thread.
    void SetUnfinishedPerAddress(int32 limit) { unfinishedPerAddress.store(limit); }

    // Runs on the listener thread: accepts until Close.
    void Run();
    // Any thread: makes Run return and closes every connection being
    // served, which wakes a serving thread blocked on a stalled peer.
    void Close();

    // Connections holding a place now. Any thread.
    int32 Serving();

    // Runs on a serving thread: serves connection, accepted at accepted
    // (system_time) from the address given.
    void Serve(std::unique_ptr<BNetEndpoint> connection, uint32 address, bigtime_t accepted);

private:
    // Why a request was not read, or the request.
    struct Collected {
        std::optional<PeerRequest> request;
        std::string refusal;
    };

    Collected CollectRequest(BNetEndpoint& connection, bigtime_t accepted);
    void ServeGet(BNetEndpoint& connection, const PeerRequest& request, const std::string& from);
    void ServeSend(BNetEndpoint& connection, const PeerRequest& request, const std::string& from);
    // Logs line as an error unless from has been refused lately; then it is
    // only counted for the next summary.
    void Refuse(const std::string& from, const std::string& line);
    // Logs the summaries of refusals that are due.
    void LogRefusalSummaries();
    // The request on connection is whole, or never will be; true when the
    // connection lost its place to a newer one before.
    bool Finished(BNetEndpoint* connection);
    // Any thread: connection's serving thread is done with it.
    void Release(BNetEndpoint* connection);
    // Closes the oldest connection whose request is not whole and frees its
    // place; what it held, empty when there is none. lock held.
    TransferDescriptors::Hold EvictOldestUnfinished();

    // A connection's place. lock guards it.
    struct Place {
        uint32 address;
        bigtime_t accepted;
        // Its request is not whole yet.
        bool unfinished = true;
        // It lost its place to a newer connection; its thread is ending.
        bool evicted = false;
        // Its connection and the file it may move, until it is released.
        TransferDescriptors::Hold descriptors;
    };

    TransferHost* host;
    std::atomic<bigtime_t> requestTimeout{kRequestTimeout};
    TransferTimeouts timeouts;
    std::atomic<int32> unfinishedPerAddress{kMaxUnfinishedPerAddress};
    RefusalLog refusals;
    BNetEndpoint endpoint;
    std::mutex lock;
    std::condition_variable idle;
    // Serving threads running, those of evicted connections included.
    int32 threads = 0;
    // Places held: connections being served and not evicted.
    int32 serving = 0;
    // Connections whose request is not whole yet, by address number.
    std::map<uint32, int32> unfinished;
    // Every connection a serving thread still has; lock guards it.
    std::map<BNetEndpoint*, Place> connections;
    bool closed = false;
    // The serving threads; last, so that they are joined first.
    WorkerThreads servers;
};

// Runs on "Remote Thread": listens on the host's data port until the host
// closes the listener; returns at once when the port cannot be bound.
void ReceiveLoop(TransferHost& host);

// Runs on "Post-Connection Accept": serves connection, accepted at accepted
// (system_time) from address, for listener.
void DoAccept(Listener& listener, std::unique_ptr<BNetEndpoint> connection, uint32 address,
              bigtime_t accepted);
