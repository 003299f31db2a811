#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

// After the socket headers, so that they define the endpoint types.
#include "kits/net/NetBuffer.h"
#include "kits/net/NetEndpoint.h"

static_assert(SOCK_STREAM == 1 && SOCK_DGRAM == 2, "the header's fallback values");

// The descriptor is guarded so that Close() from another thread can wake
// blocked calls (shutdown) without the number being reused under them:
// the descriptor is closed by whoever leaves it last.
struct BNetEndpoint::State {
    explicit State(int socketType) : type(socketType) {}

    // The descriptor for a call, or -1 when closed; pair with Leave().
    int Enter() {
        std::lock_guard lock(mutex);
        if (fd < 0 || closing)
            return -1;
        ++inCalls;
        return fd;
    }

    void Leave() {
        std::lock_guard lock(mutex);
        if (--inCalls == 0 && closing) {
            ::close(fd);
            fd = -1;
            closing = false;
        }
    }

    // Makes a socket when there is none (new, or closed before).
    status_t Open() {
        std::lock_guard lock(mutex);
        if (closing)
            return B_BUSY;
        if (fd >= 0)
            return B_OK;
        fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
        initStatus = fd >= 0 ? B_OK : status_for_errno(errno);
        return initStatus;
    }

    void Close() {
        std::lock_guard lock(mutex);
        if (fd < 0 || closing)
            return;
        ::shutdown(fd, SHUT_RDWR);
        if (inCalls == 0) {
            ::close(fd);
            fd = -1;
        } else {
            closing = true;
        }
    }

    // Holds the descriptor for the span of one call.
    class Call {
    public:
        explicit Call(State* state) : state_(state), fd_(state->Enter()) {}
        ~Call() {
            if (fd_ >= 0)
                state_->Leave();
        }
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;

        int fd() const { return fd_; }

    private:
        State* state_;
        int fd_;
    };

    const int type;
    std::mutex mutex;
    int fd = -1;
    int inCalls = 0;
    bool closing = false;
    bool reuseAddr = true;
    status_t initStatus = B_NO_INIT;
};

namespace {

sockaddr_in ToSockaddr(const BNetAddress& address) {
    sockaddr_in result{};
    result.sin_family = AF_INET;
    result.sin_port = htons(address.Port());
    const uint32 number = address.AddressNumber();
    // The number holds the bytes in memory order, as s_addr does.
    static_assert(sizeof result.sin_addr.s_addr == sizeof number);
    uint8 bytes[4];
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<uint8>(number >> (8 * i));
    std::memcpy(&result.sin_addr.s_addr, bytes, sizeof bytes);
    return result;
}

BNetAddress FromSockaddr(const sockaddr_in& address) {
    uint8 bytes[4];
    std::memcpy(bytes, &address.sin_addr.s_addr, sizeof bytes);
    uint32 number = 0;
    for (int i = 0; i < 4; ++i)
        number |= static_cast<uint32>(bytes[i]) << (8 * i);
    BNetAddress result;
    result.SetTo(number, ntohs(address.sin_port));
    return result;
}

// What getName (getsockname or getpeername) reports for the descriptor; an
// unset address when it is closed (-1) or the call fails.
BNetAddress SocketAddress(int fd, int (*getName)(int, sockaddr*, socklen_t*)) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (fd < 0 || getName(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return BNetAddress();
    return FromSockaddr(address);
}

} // namespace

BNetEndpoint::BNetEndpoint(int type) : state_(std::make_unique<State>(type)) {
    state_->Open();
}

BNetEndpoint::BNetEndpoint(int type, int fd) : state_(std::make_unique<State>(type)) {
    state_->fd = fd;
    state_->initStatus = B_OK;
}

BNetEndpoint::~BNetEndpoint() {
    Close();
}

status_t BNetEndpoint::InitCheck() const {
    std::lock_guard lock(state_->mutex);
    return state_->initStatus;
}

status_t BNetEndpoint::Connect(const BNetAddress& address) {
    if (address.InitCheck() != B_OK)
        return B_BAD_VALUE;
    status_t status = state_->Open();
    if (status != B_OK)
        return status;
    State::Call call(state_.get());
    if (call.fd() < 0)
        return B_FILE_ERROR;
    const sockaddr_in target = ToSockaddr(address);
    if (::connect(call.fd(), reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0)
        return B_OK;
    if (errno != EINTR)
        return status_for_errno(errno);
    // Interrupted: the connection goes on; wait for its outcome.
    pollfd waiting{call.fd(), POLLOUT, 0};
    while (::poll(&waiting, 1, -1) < 0 && errno == EINTR) {
    }
    int error = 0;
    socklen_t length = sizeof error;
    ::getsockopt(call.fd(), SOL_SOCKET, SO_ERROR, &error, &length);
    return error == 0 ? B_OK : status_for_errno(error);
}

status_t BNetEndpoint::Connect(const BNetAddress& address, bigtime_t timeout) {
    if (address.InitCheck() != B_OK)
        return B_BAD_VALUE;
    State::Call call(state_.get());
    if (call.fd() < 0)
        return B_CANCELED;
    const int flags = ::fcntl(call.fd(), F_GETFL);
    if (flags < 0 || ::fcntl(call.fd(), F_SETFL, flags | O_NONBLOCK) < 0)
        return status_for_errno(errno);
    const sockaddr_in target = ToSockaddr(address);
    int result = ::connect(call.fd(), reinterpret_cast<const sockaddr*>(&target), sizeof target);
    int error = result == 0 ? 0 : errno;
    if (error == EINPROGRESS || error == EINTR) {
        using Clock = std::chrono::steady_clock;
        const Clock::time_point deadline = Clock::now() + std::chrono::microseconds(timeout);
        pollfd waiting{call.fd(), POLLOUT, 0};
        int ready;
        do {
            int wait = -1;
            if (timeout >= 0) {
                const auto left =
                    std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
                wait = static_cast<int>(std::max<int64_t>(left.count(), 0));
            }
            ready = ::poll(&waiting, 1, wait);
        } while (ready < 0 && errno == EINTR);
        if (ready == 0) {
            error = ETIMEDOUT;
            // Giving up ends the attempt, so that no half-open socket keeps
            // sending its SYNs: a connect to no address dissolves it and
            // leaves the socket unconnected.
            sockaddr none{};
            none.sa_family = AF_UNSPEC;
            (void)::connect(call.fd(), &none, sizeof none);
        } else {
            socklen_t length = sizeof error;
            if (::getsockopt(call.fd(), SOL_SOCKET, SO_ERROR, &error, &length) != 0)
                error = errno;
        }
    }
    (void)::fcntl(call.fd(), F_SETFL, flags);
    {
        // A Close() while the connect waited wins over whatever it reported.
        std::lock_guard lock(state_->mutex);
        if (state_->closing)
            return B_CANCELED;
    }
    if (error == 0)
        return B_OK;
    return error == ETIMEDOUT ? B_TIMED_OUT : status_for_errno(error);
}

status_t BNetEndpoint::Connect(const char* host, unsigned short port) {
    BNetAddress address;
    const status_t status = address.SetTo(host, port);
    if (status != B_OK)
        return status;
    return Connect(address);
}

status_t BNetEndpoint::Bind(int port) {
    if (port < 0 || port > 65535)
        return B_BAD_VALUE;
    BNetAddress any;
    any.SetTo(static_cast<uint32>(0), static_cast<unsigned short>(port));
    return Bind(any);
}

status_t BNetEndpoint::Bind(const BNetAddress& address) {
    if (address.InitCheck() != B_OK)
        return B_BAD_VALUE;
    const status_t status = state_->Open();
    if (status != B_OK)
        return status;
    State::Call call(state_.get());
    if (call.fd() < 0)
        return B_FILE_ERROR;
    bool reuse;
    {
        std::lock_guard lock(state_->mutex);
        reuse = state_->reuseAddr;
    }
    const int on = reuse ? 1 : 0;
    ::setsockopt(call.fd(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const sockaddr_in local = ToSockaddr(address);
    if (::bind(call.fd(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)
        return status_for_errno(errno);
    return B_OK;
}

int BNetEndpoint::MaxBacklog() {
    int most = SOMAXCONN;
    if (FILE* file = std::fopen("/proc/sys/net/core/somaxconn", "re")) {
        int read = 0;
        if (std::fscanf(file, "%d", &read) == 1 && read > 0)
            most = read;
        std::fclose(file);
    }
    return most;
}

status_t BNetEndpoint::Listen(int backlog) {
    State::Call call(state_.get());
    if (call.fd() < 0)
        return B_FILE_ERROR;
    return ::listen(call.fd(), backlog) == 0 ? B_OK : status_for_errno(errno);
}

BNetEndpoint* BNetEndpoint::Accept(int32 timeoutMs) {
    State::Call call(state_.get());
    if (call.fd() < 0)
        return nullptr;
    pollfd waiting{call.fd(), POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&waiting, 1, timeoutMs < 0 ? -1 : timeoutMs);
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0)
        return nullptr;
    int fd;
    do {
        fd = ::accept4(call.fd(), nullptr, nullptr, SOCK_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return nullptr; // also after a Close(): the listener was shut down
    return new BNetEndpoint(state_->type, fd);
}

int32 BNetEndpoint::Send(const void* buffer, size_t size, int flags) {
    if (buffer == nullptr && size > 0)
        return B_BAD_VALUE;
    State::Call call(state_.get());
    if (call.fd() < 0)
        return B_FILE_ERROR;
    const char* bytes = static_cast<const char*>(buffer);
    size_t done = 0;
    while (done < size) {
        const ssize_t sent = ::send(call.fd(), bytes + done, size - done, flags | MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR)
                continue;
            // A send time-out ran out with nothing written.
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return B_TIMED_OUT;
            return status_for_errno(errno);
        }
        done += static_cast<size_t>(sent);
    }
    return static_cast<int32>(done);
}

int32 BNetEndpoint::Send(const BNetBuffer& buffer, int flags) {
    return Send(buffer.Data(), buffer.Size(), flags);
}

int32 BNetEndpoint::Receive(void* buffer, size_t size, int flags) {
    if (buffer == nullptr && size > 0)
        return B_BAD_VALUE;
    State::Call call(state_.get());
    if (call.fd() < 0)
        return 0; // closed: the end of the stream
    ssize_t received;
    do {
        received = ::recv(call.fd(), buffer, size, flags);
    } while (received < 0 && errno == EINTR);
    return received >= 0 ? static_cast<int32>(received) : status_for_errno(errno);
}

int32 BNetEndpoint::Receive(BNetBuffer& buffer, size_t size, int flags) {
    std::unique_ptr<unsigned char[]> bytes(new unsigned char[size > 0 ? size : 1]);
    const int32 received = Receive(bytes.get(), size, flags);
    if (received > 0)
        buffer.AppendData(bytes.get(), static_cast<size_t>(received));
    return received;
}

bool BNetEndpoint::IsDataPending(bigtime_t timeout) {
    State::Call call(state_.get());
    if (call.fd() < 0)
        return true; // a Receive would not block: it reports the end
    pollfd waiting{call.fd(), POLLIN, 0};
    timespec limit{};
    timespec* limitPointer = nullptr;
    if (timeout >= 0) {
        limit.tv_sec = static_cast<time_t>(timeout / 1000000);
        limit.tv_nsec = static_cast<long>((timeout % 1000000) * 1000);
        limitPointer = &limit;
    }
    int ready;
    do {
        ready = ::ppoll(&waiting, 1, limitPointer, nullptr);
    } while (ready < 0 && errno == EINTR);
    return ready > 0;
}

void BNetEndpoint::Close() {
    state_->Close();
}

BNetAddress BNetEndpoint::LocalAddr() const {
    State::Call call(state_.get());
    return SocketAddress(call.fd(), ::getsockname);
}

BNetAddress BNetEndpoint::RemoteAddr() const {
    State::Call call(state_.get());
    return SocketAddress(call.fd(), ::getpeername);
}

status_t BNetEndpoint::SetReuseAddr(bool reuse) {
    std::lock_guard lock(state_->mutex);
    state_->reuseAddr = reuse;
    return B_OK;
}

status_t BNetEndpoint::SetNoDelay(bool noDelay) {
    State::Call call(state_.get());
    if (call.fd() < 0)
        return B_FILE_ERROR;
    const int on = noDelay ? 1 : 0;
    return ::setsockopt(call.fd(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) == 0
               ? B_OK
               : status_for_errno(errno);
}

status_t BNetEndpoint::SetSendTimeout(bigtime_t timeout) {
    State::Call call(state_.get());
    if (call.fd() < 0)
        return B_FILE_ERROR;
    timeval limit{};
    if (timeout > 0) {
        limit.tv_sec = static_cast<time_t>(timeout / 1000000);
        limit.tv_usec = static_cast<suseconds_t>(timeout % 1000000);
    }
    return ::setsockopt(call.fd(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) == 0
               ? B_OK
               : status_for_errno(errno);
}

int BNetEndpoint::Socket() const {
    std::lock_guard lock(state_->mutex);
    return state_->fd;
}
