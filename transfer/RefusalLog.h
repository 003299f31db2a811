#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// Keeps a flood of refused peer requests out of the log. The first refusal
// from an address gets a line of its own; the ones that follow within the
// interval are only counted, and once the interval has passed they are
// summed up in one line ("Refused 1,234 Requests From 10.0.0.5 In The Last
// Minute"), which starts the next interval. So an address costs at most one
// line per interval, and memory stays bounded by the number of addresses
// kept. Any thread.
class RefusalLog {
public:
    using Clock = std::chrono::steady_clock;
    // Addresses counted one by one; refusals from further addresses are
    // counted together as "Other Addresses".
    static constexpr size_t kMaxAddresses = 1024;

    explicit RefusalLog(Clock::duration interval = std::chrono::minutes(1));

    void SetInterval(Clock::duration interval);
    // Records one refusal from address; true when the caller should log its
    // own line for it.
    [[nodiscard]] bool Refused(const std::string& address, Clock::time_point now = Clock::now());
    // The summaries that are due at now, each to be logged as it is.
    std::vector<std::string> Due(Clock::time_point now = Clock::now());

    // The addresses counted now.
    size_t Addresses();

private:
    struct Count {
        Clock::time_point since;
        unsigned long long refused = 0;
    };

    std::mutex lock_;
    Clock::duration interval_;
    std::map<std::string, Count> counts_;
};

// count with a comma between each group of three digits: 1234 is "1,234".
std::string GroupedNumber(unsigned long long count);
