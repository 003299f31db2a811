#pragma once

// A resolver for HostLookup like a name service that never answers: each
// look-up waits until the test releases it (or the resolver goes, or a
// minute passes, so that a fault cannot hang the test run), and then
// answers 127.0.0.1 whatever the name. It never touches the system's
// resolver. Look-ups that it still holds when a test gives up on them may
// outlive it: they share its gate.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kits/net/NetAddress.h"
#include "server/HostLookup.h"

namespace testing_support {

class BlockingResolver {
public:
    BlockingResolver() = default;
    BlockingResolver(const BlockingResolver&) = delete;
    BlockingResolver& operator=(const BlockingResolver&) = delete;
    ~BlockingResolver() { Release(); }

    // The resolver to hand to a HostLookup. Runs on the lookup thread.
    HostLookup::Resolver Seam() const {
        return [gate = gate](const std::string& host, unsigned short port) {
            std::unique_lock<std::mutex> hold(gate->lock);
            gate->asked.push_back(host);
            ++gate->holding;
            gate->changed.wait_for(hold, std::chrono::minutes(1), [&] { return gate->released; });
            --gate->holding;
            return BNetAddress("127.0.0.1", port);
        };
    }
    // Lets every look-up, now and later, answer.
    void Release() {
        {
            std::lock_guard<std::mutex> hold(gate->lock);
            gate->released = true;
        }
        gate->changed.notify_all();
    }
    // The names asked for so far.
    std::vector<std::string> Asked() const {
        std::lock_guard<std::mutex> hold(gate->lock);
        return gate->asked;
    }
    // How many look-ups wait inside the resolver now.
    int Holding() const {
        std::lock_guard<std::mutex> hold(gate->lock);
        return gate->holding;
    }

private:
    struct Gate {
        std::mutex lock;
        std::condition_variable changed;
        bool released = false;
        std::vector<std::string> asked;
        int holding = 0;
    };
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
};

} // namespace testing_support
