#pragma once

// Rounds of a measure: enough of them for a median that a loaded machine
// cannot push around, and the spread printed beside it.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace bench {

// At least this many rounds, then more until one round moves the median of
// the judged series by less than kSettled of itself, and never more than
// kMaxRounds.
inline constexpr size_t kMinRounds = 7;
inline constexpr size_t kMaxRounds = 21;
inline constexpr double kSettled = 0.02;

struct Spread {
    double median = 0;
    double min = 0;
    double max = 0;
    size_t rounds = 0;
};

inline double Median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

inline Spread SpreadOf(const std::vector<double>& values) {
    Spread spread;
    if (values.empty())
        return spread;
    spread.median = Median(values);
    spread.min = *std::min_element(values.begin(), values.end());
    spread.max = *std::max_element(values.begin(), values.end());
    spread.rounds = values.size();
    return spread;
}

// The spread of amount / seconds over the rounds (a rate, as MiB/s).
inline Spread RateSpread(double amount, const std::vector<double>& seconds) {
    std::vector<double> rates;
    for (const double round : seconds)
        rates.push_back(amount / round);
    return SpreadOf(rates);
}

// True once judged (one value per round so far) needs no further round;
// a measure may ask for more rounds than the others take.
inline bool Settled(const std::vector<double>& judged, size_t minRounds = kMinRounds,
                    size_t maxRounds = kMaxRounds) {
    if (judged.size() < minRounds)
        return false;
    if (judged.size() >= maxRounds)
        return true;
    const double now = Median(judged);
    const double before = Median(std::vector<double>(judged.begin(), judged.end() - 1));
    return std::fabs(now - before) <= kSettled * std::fabs(now);
}

// The fields run.py reads for a ratio's spread.
inline std::string RatioFields(const Spread& ratio) {
    char text[128];
    std::snprintf(text, sizeof text, "ratio=%.3f ratio_min=%.3f ratio_max=%.3f rounds=%zu",
                  ratio.median, ratio.min, ratio.max, ratio.rounds);
    return text;
}

inline void PrintSpread(const char* label, const Spread& spread, const char* unit) {
    std::printf("%-34s median %9.3f %s (min %.3f, max %.3f, %zu rounds)\n", label, spread.median,
                unit, spread.min, spread.max, spread.rounds);
}

} // namespace bench
