#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "kits/net/NetEndpoint.h"
#include "kits/support/SupportDefs.h"

class BNetAddress;
class TransferHost;

// Accepts peer connections on the data port and serves each on a thread of
// its own ("Post-Connection Accept"): greeting, request, then the file sent
// (GET) or received (SEND).
class Listener {
public:
    // Peer connections served at once; further ones are closed after the
    // greeting.
    static constexpr int32 kMaxConnections = 64;
    // A peer that sends nothing for this long while its request is being
    // collected is dropped, in microseconds.
    static constexpr bigtime_t kRequestTimeout = 30'000'000;

    explicit Listener(TransferHost* host);
    // Closes the listening endpoint and waits for every serving thread.
    ~Listener();

    // Binds to port on every interface, or to address, and listens.
    [[nodiscard]] status_t Bind(int port);
    [[nodiscard]] status_t Bind(const BNetAddress& address);
    unsigned short Port() const;
    // How long a peer may stay silent while its request is collected, in
    // microseconds; kRequestTimeout unless set. Any thread.
    void SetRequestTimeout(bigtime_t timeout) { requestTimeout.store(timeout); }

    // Runs on the listener thread: accepts until Close.
    void Run();
    // Any thread: makes Run return.
    void Close();

    // Connections being served now. Any thread.
    int32 Serving();

    // Runs on a serving thread; takes over connection.
    void Serve(BNetEndpoint* connection);

private:
    void Release();

    TransferHost* host;
    std::atomic<bigtime_t> requestTimeout{kRequestTimeout};
    BNetEndpoint endpoint;
    std::mutex lock;
    std::condition_variable idle;
    int32 serving = 0;
};

// Thread body of "Remote Thread": listens on the data port of the
// TransferHost given until the host closes the listener; returns 0, at once
// when the port cannot be bound.
int32 ReceiveLoop(void* host);

// Thread body of "Post-Connection Accept": start is a heap AcceptStart,
// taken over. Returns 0.
int32 DoAccept(void* start);

struct AcceptStart {
    Listener* listener;
    BNetEndpoint* connection;
};
