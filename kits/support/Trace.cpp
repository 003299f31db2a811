#include "kits/support/Trace.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// -1 until the environment has been read.
std::atomic<int> tracing{-1};
// Keeps the traces of several threads whole.
std::mutex printing;

bool FromEnvironment() {
    const char* value = std::getenv("QUAVER_VERBOSE");
    return value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0;
}

} // namespace

void set_tracing(bool on) {
    tracing.store(on ? 1 : 0);
}

bool is_tracing() {
    int state = tracing.load();
    if (state < 0) {
        int unknown = -1;
        state = FromEnvironment() ? 1 : 0;
        if (!tracing.compare_exchange_strong(unknown, state))
            state = unknown;
    }
    return state == 1;
}

void trace_text(const char* text) {
    if (text == nullptr || !is_tracing())
        return;
    std::lock_guard<std::mutex> hold(printing);
    std::fputs(text, stdout);
    std::fflush(stdout);
}

void trace_printf(const char* format, ...) {
    if (!is_tracing())
        return;
    std::lock_guard<std::mutex> hold(printing);
    va_list arguments;
    va_start(arguments, format);
    std::vprintf(format, arguments);
    va_end(arguments);
    std::fflush(stdout);
}

void set_tracing_from_environment() {
    set_tracing(FromEnvironment());
}

void set_tracing_from_arguments(int argc, const char* const* argv) {
    for (int i = 1; i < argc; i++) {
        if (argv[i] != nullptr && std::strcmp(argv[i], "--verbose") == 0)
            set_tracing(true);
    }
}
