#pragma once

// What the system says about this process's threads, from /proc: lets a
// test see that another thread has really gone to sleep in a call before it
// checks what the sleep is for.

#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace testing_support {

// The calling thread's system id.
inline pid_t SystemThreadId() {
    return static_cast<pid_t>(::syscall(SYS_gettid));
}

// True while the system thread tid of this process sleeps inside the system
// call numbered call (SYS_recvfrom, SYS_futex, ...).
inline bool SleepsInSystemCall(pid_t tid, long call) {
    const std::string task = "/proc/self/task/" + std::to_string(tid);
    std::ifstream stat(task + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return false;
    // The name in parentheses may hold spaces: the state follows the last ')'.
    const size_t close = line.rfind(')');
    if (close == std::string::npos || close + 2 >= line.size() || line[close + 2] != 'S')
        return false;
    std::ifstream syscall(task + "/syscall");
    long number = -1;
    return static_cast<bool>(syscall >> number) && number == call;
}

// The system ids of this process's threads whose system name is name (which
// the system keeps to 15 bytes).
inline std::vector<pid_t> SystemThreadsNamed(const std::string& name) {
    std::vector<pid_t> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream comm(entry.path() / "comm");
        std::string text;
        if (std::getline(comm, text) && text == name.substr(0, 15))
            found.push_back(static_cast<pid_t>(std::stol(entry.path().filename().string())));
    }
    return found;
}

} // namespace testing_support
