#include <cerrno>

#include "kits/support/SupportDefs.h"

const char* strerror_status(status_t status) {
    switch (status) {
    case B_OK:
        return "No error";
    case B_ERROR:
        return "General error";
    case B_NO_MEMORY:
        return "Out of memory";
    case B_IO_ERROR:
        return "I/O error";
    case B_PERMISSION_DENIED:
        return "Permission denied";
    case B_BAD_INDEX:
        return "Index out of range";
    case B_BAD_TYPE:
        return "Bad type";
    case B_BAD_VALUE:
        return "Invalid argument";
    case B_MISMATCHED_VALUES:
        return "Mismatched values";
    case B_NAME_NOT_FOUND:
        return "Name not found";
    case B_NAME_IN_USE:
        return "Name in use";
    case B_TIMED_OUT:
        return "Operation timed out";
    case B_INTERRUPTED:
        return "Interrupted system call";
    case B_WOULD_BLOCK:
        return "Operation would block";
    case B_CANCELED:
        return "Operation canceled";
    case B_NO_INIT:
        return "Initialization failed";
    case B_BUSY:
        return "Device/resource busy";
    case B_NOT_ALLOWED:
        return "Operation not allowed";
    case B_BAD_DATA:
        return "Bad data";
    case B_UNSUPPORTED:
        return "Not supported";
    case B_BAD_SEM_ID:
        return "Bad semaphore ID";
    case B_BAD_THREAD_ID:
        return "No such thread";
    case B_BAD_THREAD_STATE:
        return "Thread is inappropriate state";
    case B_BAD_PORT_ID:
        return "Bad port ID";
    case B_NO_MORE_THREADS:
        return "No more threads";
    case B_BAD_REPLY:
        return "Bad reply";
    case B_DUPLICATE_REPLY:
        return "Duplicate reply";
    case B_MESSAGE_TO_SELF:
        return "Can't send message to self";
    case B_BAD_HANDLER:
        return "Bad handler";
    case B_ALREADY_RUNNING:
        return "Already running";
    case B_LAUNCH_FAILED:
        return "Launch failed";
    case B_FILE_ERROR:
        return "Bad file descriptor";
    case B_FILE_NOT_FOUND:
        return "File not found";
    case B_FILE_EXISTS:
        return "File or Directory already exists";
    case B_ENTRY_NOT_FOUND:
        return "No such file or directory";
    case B_NAME_TOO_LONG:
        return "File or Directory name too long";
    case B_NOT_A_DIRECTORY:
        return "Not a directory";
    case B_DIRECTORY_NOT_EMPTY:
        return "Directory not empty";
    case B_DEVICE_FULL:
        return "No space left on device";
    case B_READ_ONLY_DEVICE:
        return "Read-only file system";
    case B_IS_A_DIRECTORY:
        return "Is a directory";
    case B_NO_MORE_FDS:
        return "Too many open files";
    case B_CROSS_DEVICE_LINK:
        return "Cross-device link";
    case B_LINK_LIMIT:
        return "Too many symbolic links";
    case B_BUSTED_PIPE:
        return "Broken pipe";
    case B_NOT_CONNECTED:
        return "Socket is not connected";
    case B_CONNECTION_REFUSED:
        return "Connection refused";
    case B_CONNECTION_RESET:
        return "Connection reset by peer";
    case B_HOST_UNREACHABLE:
        return "No route to host";
    case B_ADDRESS_IN_USE:
        return "Address in use";
    default:
        return "Unknown error";
    }
}

status_t status_for_errno(int error) {
    switch (error) {
    case 0:
        return B_OK;
    case ENOMEM:
        return B_NO_MEMORY;
    case EIO:
        return B_IO_ERROR;
    case EACCES:
    case EPERM:
        return B_PERMISSION_DENIED;
    case EINVAL:
        return B_BAD_VALUE;
    case ETIMEDOUT:
        return B_TIMED_OUT;
    case EINTR:
        return B_INTERRUPTED;
    case EAGAIN:
        return B_WOULD_BLOCK;
    case EBUSY:
        return B_BUSY;
    case EBADF:
        return B_FILE_ERROR;
    case EEXIST:
        return B_FILE_EXISTS;
    case ENOENT:
        return B_ENTRY_NOT_FOUND;
    case ENAMETOOLONG:
        return B_NAME_TOO_LONG;
    case ENOTDIR:
        return B_NOT_A_DIRECTORY;
    case ENOTEMPTY:
        return B_DIRECTORY_NOT_EMPTY;
    case ENOSPC:
        return B_DEVICE_FULL;
    case EROFS:
        return B_READ_ONLY_DEVICE;
    case EISDIR:
        return B_IS_A_DIRECTORY;
    case EMFILE:
    case ENFILE:
        return B_NO_MORE_FDS;
    case EXDEV:
        return B_CROSS_DEVICE_LINK;
    case ELOOP:
        return B_LINK_LIMIT;
    case EPIPE:
        return B_BUSTED_PIPE;
    case ENOTCONN:
        return B_NOT_CONNECTED;
    case ECONNREFUSED:
        return B_CONNECTION_REFUSED;
    case ECONNRESET:
        return B_CONNECTION_RESET;
    case EHOSTUNREACH:
    case ENETUNREACH:
        return B_HOST_UNREACHABLE;
    case EADDRINUSE:
        return B_ADDRESS_IN_USE;
    case ENOTSUP:
        return B_UNSUPPORTED;
    default:
        return B_ERROR;
    }
}
