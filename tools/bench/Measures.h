#pragma once

// What a benchmark reads of itself: wall time and peak memory.

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

namespace bench {

inline double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// The peak resident size of this process, from /proc: getrusage's maximum
// also counts the process that started this one (it survives exec).
inline long MaxResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return 0;
}

} // namespace bench
