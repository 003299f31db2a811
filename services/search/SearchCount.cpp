/*
 * Counts the results taken from a running search against the maximum its query names, with one
 * lock over flag, limit and count.
 */
#include "services/search/SearchCount.h"

#include <limits>

namespace {

constexpr std::string_view kMaxWord = " MAX_RESULTS ";

} // namespace

std::optional<int32_t> SearchCount::MaxResults(std::string_view query) {
    // The last match counts: a query ending in " MAX_RESULTS 250" gives 250.
    const size_t at = query.rfind(kMaxWord);
    if (at == std::string_view::npos)
        return std::nullopt;
    int64_t value = 0;
    size_t i = at + kMaxWord.size();
    const size_t first = i;
    for (; i < query.size() && query[i] >= '0' && query[i] <= '9'; ++i) {
        value = value * 10 + (query[i] - '0');
        // Checked after each digit, so the 64-bit value cannot overflow however long the number
        // is.
        if (value > std::numeric_limits<int32_t>::max())
            return std::nullopt;
    }
    // "0", "-5" and "250x" all give nothing.
    if (i == first || value <= 0 || (i < query.size() && query[i] != ' '))
        return std::nullopt;
    return static_cast<int32_t>(value);
}

void SearchCount::Begin(std::string_view query) {
    std::lock_guard<std::mutex> guard(lock);
    running = true;
    max = MaxResults(query).value_or(kDefaultMax);
    taken = 0;
}

bool SearchCount::Admit() {
    std::lock_guard<std::mutex> guard(lock);
    if (!running || taken >= max)
        return false;
    ++taken;
    return true;
}

void SearchCount::End() {
    std::lock_guard<std::mutex> guard(lock);
    running = false;
}
