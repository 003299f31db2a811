#pragma once

// The client side of a benchmark's loopback exchanges, every wait bounded:
// a peer that goes quiet fails the round (and its row) instead of hanging
// the bench.

#include <cstddef>
#include <cstdio>
#include <string>

#include "kits/net/NetAddress.h"
#include "kits/net/NetEndpoint.h"

namespace bench {

// The longest a client waits for a connect or for its next bytes.
inline constexpr bigtime_t kClientWait = 20'000'000;

// Connects to 127.0.0.1:port within kClientWait.
inline bool ConnectWithin(BNetEndpoint& endpoint, unsigned short port) {
    return endpoint.Connect(BNetAddress("127.0.0.1", port), kClientWait) == B_OK &&
           endpoint.SetSendTimeout(kClientWait) == B_OK;
}

// Receive that waits at most kClientWait for the first byte: the bytes
// received, 0 at the end of the stream, negative on an error or time-out
// (which is also reported on standard error).
inline int32 ReceiveWithin(BNetEndpoint& endpoint, void* buffer, size_t size) {
    if (!endpoint.IsDataPending(kClientWait)) {
        std::fputs("bench client: nothing arrived within the time-out\n", stderr);
        return B_TIMED_OUT;
    }
    return endpoint.Receive(buffer, size);
}

// Connects, reads the greeting and sends a GET for name from offset as
// the protocol's downloader does; false when any step fails or times out.
inline bool AskForFile(BNetEndpoint& endpoint, unsigned short port, const std::string& nick,
                       const std::string& name, unsigned long long offset = 0) {
    char greeting = 0;
    if (!ConnectWithin(endpoint, port) || ReceiveWithin(endpoint, &greeting, 1) != 1)
        return false;
    const std::string request = "GET" + nick + " \"" + name + "\" " + std::to_string(offset);
    return endpoint.Send(request.data(), request.size()) == static_cast<int32>(request.size());
}

} // namespace bench
