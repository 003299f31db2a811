#include "transfer/RefusalLog.h"

namespace {

constexpr const char* kOtherAddresses = "Other Addresses";

} // namespace

RefusalLog::RefusalLog(Clock::duration interval) : interval_(interval) {}

void RefusalLog::SetInterval(Clock::duration interval) {
    std::lock_guard<std::mutex> hold(lock_);
    interval_ = interval;
}

bool RefusalLog::Refused(const std::string& address, Clock::time_point now) {
    std::lock_guard<std::mutex> hold(lock_);
    auto found = counts_.find(address);
    if (found == counts_.end() && counts_.size() >= kMaxAddresses)
        found = counts_.try_emplace(kOtherAddresses, Count{now, 0}).first;
    if (found == counts_.end()) {
        counts_.emplace(address, Count{now, 0});
        return true;
    }
    found->second.refused++;
    return false;
}

std::vector<std::string> RefusalLog::Due(Clock::time_point now) {
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<std::string> lines;
    for (auto it = counts_.begin(); it != counts_.end();) {
        Count& count = it->second;
        if (now - count.since < interval_) {
            ++it;
            continue;
        }
        if (count.refused == 0) {
            // A quiet address: its next refusal gets a line of its own again.
            it = counts_.erase(it);
            continue;
        }
        lines.push_back("Refused " + GroupedNumber(count.refused) + " Requests From " + it->first +
                        " In The Last Minute");
        count = Count{now, 0};
        ++it;
    }
    return lines;
}

size_t RefusalLog::Addresses() {
    std::lock_guard<std::mutex> hold(lock_);
    return counts_.size();
}

std::string GroupedNumber(unsigned long long count) {
    const std::string digits = std::to_string(count);
    std::string text;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            text += ',';
        text += digits[i];
    }
    return text;
}
