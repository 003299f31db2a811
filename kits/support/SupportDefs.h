#pragma once

// Basic integer types, status codes and small helpers shared by every kit.

#include <cstddef>
#include <cstdint>

#include <sys/types.h>

typedef int8_t int8;
typedef uint8_t uint8;
typedef int16_t int16;
typedef uint16_t uint16;
typedef int32_t int32;
typedef uint32_t uint32;
typedef int64_t int64;
typedef uint64_t uint64;

typedef int32 status_t;
// Microseconds.
typedef int64 bigtime_t;
typedef uint32 type_code;
typedef uint32 perform_code;

// Status codes. B_OK is zero, every failure is negative and distinct.
enum : status_t {
    B_OK = 0,
    B_ERROR = -1,

    B_GENERAL_ERROR_BASE = INT32_MIN,
    B_NO_MEMORY = B_GENERAL_ERROR_BASE,
    B_IO_ERROR,
    B_PERMISSION_DENIED,
    B_BAD_INDEX,
    B_BAD_TYPE,
    B_BAD_VALUE,
    B_MISMATCHED_VALUES,
    B_NAME_NOT_FOUND,
    B_NAME_IN_USE,
    B_TIMED_OUT,
    B_INTERRUPTED,
    B_WOULD_BLOCK,
    B_CANCELED,
    B_NO_INIT,
    B_BUSY,
    B_NOT_ALLOWED,
    B_BAD_DATA,
    B_UNSUPPORTED,

    B_OS_ERROR_BASE = B_GENERAL_ERROR_BASE + 0x1000,
    B_BAD_SEM_ID = B_OS_ERROR_BASE,
    B_BAD_THREAD_ID,
    B_BAD_THREAD_STATE,
    B_BAD_PORT_ID,
    B_NO_MORE_THREADS,

    B_APP_ERROR_BASE = B_GENERAL_ERROR_BASE + 0x3000,
    B_BAD_REPLY = B_APP_ERROR_BASE,
    B_DUPLICATE_REPLY,
    B_MESSAGE_TO_SELF,
    B_BAD_HANDLER,
    B_ALREADY_RUNNING,
    B_LAUNCH_FAILED,

    B_STORAGE_ERROR_BASE = B_GENERAL_ERROR_BASE + 0x6000,
    B_FILE_ERROR = B_STORAGE_ERROR_BASE,
    B_FILE_NOT_FOUND,
    B_FILE_EXISTS,
    B_ENTRY_NOT_FOUND,
    B_NAME_TOO_LONG,
    B_NOT_A_DIRECTORY,
    B_DIRECTORY_NOT_EMPTY,
    B_DEVICE_FULL,
    B_READ_ONLY_DEVICE,
    B_IS_A_DIRECTORY,
    B_NO_MORE_FDS,
    B_CROSS_DEVICE_LINK,
    B_LINK_LIMIT,
    B_BUSTED_PIPE,

    B_NETWORK_ERROR_BASE = B_GENERAL_ERROR_BASE + 0x7000,
    B_NOT_CONNECTED = B_NETWORK_ERROR_BASE,
    B_CONNECTION_REFUSED,
    B_CONNECTION_RESET,
    B_HOST_UNREACHABLE,
    B_ADDRESS_IN_USE,
};

// A readable text for a status code, for log lines ("Entry not found").
const char* strerror_status(status_t status);

// The status code for a POSIX errno value (ENOENT becomes B_ENTRY_NOT_FOUND;
// an errno without its own code becomes B_ERROR).
status_t status_for_errno(int error);

#ifndef min_c
#define min_c(a, b) ((a) > (b) ? (b) : (a))
#endif
#ifndef max_c
#define max_c(a, b) ((a) > (b) ? (a) : (b))
#endif
