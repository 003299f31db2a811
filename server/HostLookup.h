#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "kits/net/NetAddress.h"
#include "kits/support/SupportDefs.h"

// Looks a host name up on a thread of its own, so that the thread that asks
// can give up after a time-out, or be told to stop at once: the system's
// look-up offers neither. A look-up that was given up on runs to its end on
// its own thread, and its answer is dropped.
class HostLookup {
public:
    // Turns a host (a name or a dotted address) and a port into an address
    // whose InitCheck() tells whether it resolved. May block as long as it
    // likes. Runs on the lookup thread.
    using Resolver = std::function<BNetAddress(const std::string& host, unsigned short port)>;
    // The system's resolver.
    static BNetAddress SystemResolver(const std::string& host, unsigned short port);

    // Runs on the asking thread; blocks. B_OK with address set; B_TIMED_OUT
    // when the resolver has not answered within timeout microseconds;
    // B_CANCELED once Abandon() was called; else why the host did not
    // resolve (B_BAD_VALUE for an empty host, B_NAME_NOT_FOUND).
    [[nodiscard]] status_t Resolve(const char* host, unsigned short port, bigtime_t timeout,
                                   BNetAddress& address);
    // Any thread: ends a Resolve that waits, and every later one, with
    // B_CANCELED.
    void Abandon();

    // Tests replace it, before the first Resolve, with one that blocks.
    Resolver resolver = SystemResolver;

private:
    struct Request;
    // Runs on "Name Lookup Thread": answers request.
    static void LookUp(const std::shared_ptr<Request>& request);

    std::mutex lock;
    bool abandoned = false;
    // The request a Resolve waits for, so that Abandon can wake it.
    std::shared_ptr<Request> waiting;
};
