#pragma once

#include <memory>

#include "kits/net/NetAddress.h"
#include "kits/support/SupportDefs.h"

class BNetBuffer;

// The endpoint types, with the system's values, for code that does not
// include the socket headers. A file that does include them must include
// them BEFORE this header.
#ifndef SOCK_STREAM
#define SOCK_STREAM 1
#endif
#ifndef SOCK_DGRAM
#define SOCK_DGRAM 2
#endif

// A TCP (or UDP) socket.
//
// Threads: one thread may Receive while another Sends. Close() may be
// called from any thread: it shuts the connection down at once, which
// wakes a thread blocked in Receive (it returns 0), IsDataPending (true:
// the next Receive will not block and reports the end) or Accept (nullptr);
// the descriptor itself is closed only when no call is inside it, so it
// can never be reused under a running call. After Close(), every call
// fails quickly; Connect() or Bind() on a closed endpoint opens a fresh
// socket. The destructor closes. Never raises SIGPIPE.
class BNetEndpoint {
public:
    explicit BNetEndpoint(int type = SOCK_STREAM);
    virtual ~BNetEndpoint();
    BNetEndpoint(const BNetEndpoint&) = delete;
    BNetEndpoint& operator=(const BNetEndpoint&) = delete;

    // B_OK, or why the socket could not be made.
    status_t InitCheck() const;

    // Blocking connect. B_OK, or a negative status.
    status_t Connect(const BNetAddress& address);
    status_t Connect(const char* host, unsigned short port);
    // Connects, waiting at most timeout microseconds: B_OK, B_TIMED_OUT, or
    // a negative status. A connect that times out is abandoned, nothing of
    // it left pending on the socket. A Close() from another thread ends the wait with
    // B_CANCELED. Unlike the blocking form it never reopens an endpoint
    // that has been closed (B_CANCELED at once), so a Close() that comes
    // just before it still abandons the connect.
    status_t Connect(const BNetAddress& address, bigtime_t timeout);

    // Binds to 0.0.0.0 and port (0: any free port; see LocalAddr()).
    // SO_REUSEADDR is set unless SetReuseAddr(false) was called.
    status_t Bind(int port = 0);
    // Binds to the address given (e.g. 127.0.0.1 in tests).
    status_t Bind(const BNetAddress& address);
    status_t Listen(int backlog = 5);
    // The longest queue of connections not yet accepted that the system
    // allows: with it, a peer is accepted (and told, when refused) rather
    // than left waiting for a place in the queue.
    static int MaxBacklog();
    // Waits up to timeoutMs milliseconds (-1: forever) for a connection;
    // a new connected endpoint the caller deletes, or nullptr on time-out,
    // error or Close().
    BNetEndpoint* Accept(int32 timeoutMs = -1);

    // Writes the whole buffer, looping over partial writes. The number of
    // bytes written (size), or a negative status when the connection
    // failed part-way.
    int32 Send(const void* buffer, size_t size, int flags = 0);
    // Sends the buffer's bytes whole; the buffer is left as it is.
    int32 Send(const BNetBuffer& buffer, int flags = 0);
    // Blocks until something arrives; returns the bytes received (up to
    // size, often fewer), 0 at the end of the stream or after Close(), a
    // negative status on error.
    int32 Receive(void* buffer, size_t size, int flags = 0);
    // Appends up to size received bytes to buffer; returns as Receive.
    int32 Receive(BNetBuffer& buffer, size_t size, int flags = 0);

    // True when a Receive would not block (data, the end of the stream, an
    // error, or a Close). Waits up to timeout microseconds: 0 polls, a
    // negative value waits forever.
    bool IsDataPending(bigtime_t timeout = 0);

    // Closes the connection; any thread; idempotent.
    void Close();

    // The bound or connected local address, and the peer's address.
    BNetAddress LocalAddr() const;
    BNetAddress RemoteAddr() const;

    status_t SetReuseAddr(bool reuse = true);
    // Sets or clears TCP_NODELAY.
    status_t SetNoDelay(bool noDelay = true);
    // From now on a Send that can write no byte for timeout microseconds
    // fails with B_TIMED_OUT (0 or less: it waits as long as it takes). Bytes
    // that do go out start the wait afresh. Applies to the connected socket.
    status_t SetSendTimeout(bigtime_t timeout);
    // The system descriptor, for diagnostics (-1 when closed).
    int Socket() const;

private:
    struct State;
    explicit BNetEndpoint(int type, int fd);

    std::unique_ptr<State> state_;
};
