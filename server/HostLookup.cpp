#include "server/HostLookup.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>

#include "kits/kernel/OS.h"
#include "kits/kernel/Thread.h"

// Shared by the asking thread and the lookup thread: whichever ends last
// frees it.
struct HostLookup::Request {
    // Set before the lookup thread starts; read-only from then on.
    Resolver resolver;
    std::string host;
    unsigned short port = 0;

    std::mutex lock;
    std::condition_variable changed;
    bool answered = false;
    bool abandoned = false;
    BNetAddress address;
};

namespace {

// Far beyond any time-out the program sets; a longer wait would overflow
// the clock's arithmetic.
constexpr bigtime_t kLongestWait = 365LL * 24 * 3600 * 1'000'000;

} // namespace

void HostLookup::LookUp(const std::shared_ptr<Request>& request) {
    const BNetAddress address = request->resolver(request->host, request->port);
    {
        std::lock_guard<std::mutex> hold(request->lock);
        request->address = address;
        request->answered = true;
    }
    request->changed.notify_all();
}

BNetAddress HostLookup::SystemResolver(const std::string& host, unsigned short port) {
    return BNetAddress(host.c_str(), port);
}

status_t HostLookup::Resolve(const char* host, unsigned short port, bigtime_t timeout,
                             BNetAddress& address) {
    if (host == nullptr || host[0] == '\0')
        return B_BAD_VALUE;
    auto request = std::make_shared<Request>();
    request->resolver = resolver;
    request->host = host;
    request->port = port;
    {
        std::lock_guard<std::mutex> hold(lock);
        if (abandoned)
            return B_CANCELED;
        waiting = request;
    }
    status_t status = B_OK;
    // The look-up may outlast this object: its thread holds the request.
    if (!Thread::StartDetached("Name Lookup Thread", [request] { LookUp(request); })) {
        status = B_NO_MORE_THREADS;
    } else {
        std::unique_lock<std::mutex> hold(request->lock);
        const auto limit =
            std::chrono::microseconds(std::clamp<bigtime_t>(timeout, 0, kLongestWait));
        const bool ended = request->changed.wait_for(
            hold, limit, [&] { return request->answered || request->abandoned; });
        if (request->abandoned)
            status = B_CANCELED;
        else if (!ended)
            status = B_TIMED_OUT;
        else if ((status = request->address.InitCheck()) == B_OK)
            address = request->address;
    }
    std::lock_guard<std::mutex> hold(lock);
    waiting.reset();
    return status;
}

void HostLookup::Abandon() {
    std::shared_ptr<Request> request;
    {
        std::lock_guard<std::mutex> hold(lock);
        abandoned = true;
        request = waiting;
    }
    if (!request)
        return;
    {
        std::lock_guard<std::mutex> hold(request->lock);
        request->abandoned = true;
    }
    request->changed.notify_all();
}
