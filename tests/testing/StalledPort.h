#pragma once

// A port on 127.0.0.1 to which a connect neither succeeds nor fails: its
// listener's queue is full and nobody accepts, so the system drops every
// further connection request, as a host that drops packets does.

#include <memory>
#include <vector>

#include "kits/net/NetAddress.h"
#include "kits/net/NetEndpoint.h"

namespace testing_support {

class StalledPort {
public:
    StalledPort() {
        listener.Bind(BNetAddress("127.0.0.1", 0));
        listener.Listen(0);
        address = BNetAddress("127.0.0.1", listener.LocalAddr().Port());
        // Fill the queue until a connect stays unanswered.
        for (int i = 0; i < 64 && !stalled; ++i) {
            auto filler = std::make_unique<BNetEndpoint>();
            const status_t status = filler->Connect(address, 200'000);
            if (status == B_OK)
                fillers.push_back(std::move(filler));
            else
                stalled = status == B_TIMED_OUT;
        }
    }

    unsigned short Port() const { return address.Port(); }

    BNetEndpoint listener;
    BNetAddress address;
    std::vector<std::unique_ptr<BNetEndpoint>> fillers;
    // True when a connect to the port was seen to stall.
    bool stalled = false;
};

} // namespace testing_support
