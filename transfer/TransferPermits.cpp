#include "transfer/TransferPermits.h"

#include <algorithm>

#include "transfer/PeerProtocol.h"

void TransferPermits::Grant(std::string_view peer, std::string_view fileName, Clock::time_point now,
                            std::optional<uint64_t> size) {
    std::lock_guard<std::mutex> hold(lock_);
    DropLapsed(now);
    permits_.push_back({std::string(TrimmedName(peer)), std::string(fileName), now, size});
}

TransferPermits::Offer TransferPermits::TakeSized(std::string_view peer, std::string_view fileName,
                                                  uint64_t size, std::optional<uint64_t>* expected,
                                                  Clock::time_point now) {
    std::lock_guard<std::mutex> hold(lock_);
    DropLapsed(now);
    const std::string_view name = TrimmedName(peer);
    bool named = false;
    for (auto it = permits_.begin(); it != permits_.end(); ++it) {
        if (it->peer != name || it->fileName != fileName)
            continue;
        if (it->size && *it->size != size) {
            named = true;
            if (expected != nullptr)
                *expected = it->size;
            continue;
        }
        permits_.erase(it);
        return Offer::Taken;
    }
    return named ? Offer::SizeDiffers : Offer::None;
}

bool TransferPermits::Take(std::string_view peer, std::string_view fileName,
                           Clock::time_point now) {
    std::lock_guard<std::mutex> hold(lock_);
    DropLapsed(now);
    const std::string_view name = TrimmedName(peer);
    auto found = std::find_if(permits_.begin(), permits_.end(), [&](const Permit& permit) {
        return permit.peer == name && permit.fileName == fileName;
    });
    if (found == permits_.end())
        return false;
    permits_.erase(found);
    return true;
}

size_t TransferPermits::Count(Clock::time_point now) {
    std::lock_guard<std::mutex> hold(lock_);
    DropLapsed(now);
    return permits_.size();
}

void TransferPermits::DropLapsed(Clock::time_point now) {
    std::erase_if(permits_,
                  [this, now](const Permit& permit) { return now - permit.granted > lifetime_; });
}
