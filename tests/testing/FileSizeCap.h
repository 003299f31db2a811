#pragma once

// Caps the size of every file this process writes while it lives, with the
// signal that would end the process ignored, so that writes past the cap
// fail the way they do on a full disk.

#include <csignal>

#include <sys/resource.h>

namespace testing_support {

class FileSizeCap {
public:
    explicit FileSizeCap(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved);
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit capped = saved;
        capped.rlim_cur = bytes;
        applied = setrlimit(RLIMIT_FSIZE, &capped) == 0;
    }
    ~FileSizeCap() {
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);
    }
    FileSizeCap(const FileSizeCap&) = delete;
    FileSizeCap& operator=(const FileSizeCap&) = delete;

    bool applied = false;

private:
    rlimit saved{};
    void (*previousHandler)(int) = nullptr;
};

} // namespace testing_support
