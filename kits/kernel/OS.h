#pragma once

// Threads, time and the process's limits.

#include "kits/support/SupportDefs.h"

typedef int32 thread_id;
typedef int32 (*thread_func)(void* data);

enum : int32 {
    B_LOW_PRIORITY = 5,
    B_NORMAL_PRIORITY = 10,
    B_DISPLAY_PRIORITY = 15,
    B_URGENT_DISPLAY_PRIORITY = 20,
    B_REAL_TIME_DISPLAY_PRIORITY = 100,
    B_URGENT_PRIORITY = 110,
    B_REAL_TIME_PRIORITY = 120,
};

enum { B_OS_NAME_LENGTH = 32 };

constexpr bigtime_t B_INFINITE_TIMEOUT = INT64_MAX;

// Creates a thread that stays suspended until resume_thread(). The name is
// given to the system thread as well (cut to 15 bytes), so debuggers show
// it. The priority is recorded but not applied. Returns the new id (> 0) or
// a negative status. A thread that nobody waits for cleans up after itself.
thread_id spawn_thread(thread_func func, const char* name, int32 priority, void* data);

// Starts a thread made by spawn_thread; B_BAD_THREAD_STATE when it already runs.
status_t resume_thread(thread_id thread);

// Best effort: a thread that was never resumed is dropped without running
// its function. A running thread is NOT stopped (there is no safe way to stop
// a thread in the middle of C++ code); it is only marked, see kill_requested().
// Code that needs a thread to end makes its loop end, e.g. by closing the
// endpoint it blocks on and setting a flag the loop tests.
status_t kill_thread(thread_id thread);

// True once kill_thread() was called for the thread; lets a loop give up.
bool kill_requested(thread_id thread);

// Waits until the thread's function has returned and stores its result in
// exitValue (may be nullptr). A suspended thread is resumed first, as the
// Be API does. A thread that ended before anyone waited still gives its exit
// value to the first wait, as long as it is among the last 256 to end so;
// B_BAD_THREAD_ID for an unknown thread or one already waited for;
// B_NOT_ALLOWED for the calling thread.
status_t wait_for_thread(thread_id thread, status_t* exitValue);

// The calling thread's id when name is nullptr (threads not made by
// spawn_thread get an id the first time they ask), else the id of a live
// spawned thread of that name, or B_NAME_NOT_FOUND.
thread_id find_thread(const char* name);

status_t rename_thread(thread_id thread, const char* newName);

// Sleeps for the given number of microseconds.
status_t snooze(bigtime_t microseconds);

// Microseconds from a fixed point (monotonic clock).
bigtime_t system_time();

// The most descriptors (files, sockets, pipes) this process may hold open at
// once: its soft limit; INT32_MAX when it has none, 1024 when the system
// does not say.
int32 descriptor_limit();
