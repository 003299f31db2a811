#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Transfers that this program agreed to through the index server, each
// naming a peer and a file: uploads it acknowledged (a 607 answered with 608)
// and pushes it asked for (500). A peer connection is served only when it
// takes a matching permit; each permit serves one connection and lapses a
// lifetime (ten minutes unless given) after it was granted. Any thread.
class TransferPermits {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::minutes kLifetime{10};

    explicit TransferPermits(Clock::duration lifetime = kLifetime) : lifetime_(lifetime) {}

    // Records one permit, for a file of size bytes when it is given. Names
    // are compared without surrounding spaces.
    void Grant(std::string_view peer, std::string_view fileName,
               Clock::time_point now = Clock::now(), std::optional<uint64_t> size = std::nullopt);
    // Takes one unlapsed permit for peer and fileName when the size offered
    // is the permit's (or it named none): Taken; SizeDiffers when the only
    // permits there are name another size, which are kept; None otherwise.
    enum class Offer { Taken, SizeDiffers, None };
    [[nodiscard]] Offer TakeSized(std::string_view peer, std::string_view fileName, uint64_t size,
                                  std::optional<uint64_t>* expected = nullptr,
                                  Clock::time_point now = Clock::now());
    // Removes and reports one unlapsed permit for peer and fileName.
    [[nodiscard]] bool Take(std::string_view peer, std::string_view fileName,
                            Clock::time_point now = Clock::now());
    // The permits not lapsed yet.
    size_t Count(Clock::time_point now = Clock::now());

private:
    struct Permit {
        std::string peer;
        std::string fileName;
        Clock::time_point granted;
        std::optional<uint64_t> size;
    };
    void DropLapsed(Clock::time_point now);

    const Clock::duration lifetime_;
    std::mutex lock_;
    std::vector<Permit> permits_;
};
