#pragma once

#include <sys/types.h>

#include "kits/storage/Node.h"
#include "kits/storage/StorageDefs.h"
#include "kits/support/SupportDefs.h"

struct entry_ref;
class BDirectory;
class BEntry;

// A regular file opened for reading and/or writing. openMode is one of
// B_READ_ONLY, B_WRITE_ONLY, B_READ_WRITE or-ed with B_CREATE_FILE,
// B_ERASE_FILE (truncate), B_FAIL_IF_EXISTS (with B_CREATE_FILE: refuse an
// existing file, B_FILE_EXISTS) and B_OPEN_AT_END (every write appends).
// Files are created with permissions 0644 (less the umask) unless a
// permissions argument is given (e.g. 0600 for private settings).
// Anything but a regular file in the path's place is refused without
// waiting: a directory with B_IS_A_DIRECTORY, a FIFO, device or socket with
// B_BAD_TYPE (or the failure its opening reported). Constructors report
// through InitCheck().
class BFile : public BNode {
public:
    BFile();
    BFile(const char* path, uint32 openMode);
    BFile(const char* path, uint32 openMode, mode_t createPermissions);
    BFile(const entry_ref* ref, uint32 openMode);
    BFile(const BEntry* entry, uint32 openMode);
    BFile(const BDirectory* dir, const char* path, uint32 openMode);
    ~BFile() override;

    status_t SetTo(const char* path, uint32 openMode);
    status_t SetTo(const char* path, uint32 openMode, mode_t createPermissions);
    status_t SetTo(const entry_ref* ref, uint32 openMode);
    status_t SetTo(const BEntry* entry, uint32 openMode);
    status_t SetTo(const BDirectory* dir, const char* path, uint32 openMode);
    void Unset() override;

    bool IsReadable() const;
    bool IsWritable() const;

    // Byte counts; 0 at the end of the file; negative status on failure.
    ssize_t Read(void* buffer, size_t size);
    ssize_t Write(const void* buffer, size_t size);
    ssize_t ReadAt(off_t position, void* buffer, size_t size);
    ssize_t WriteAt(off_t position, const void* buffer, size_t size);

    // seekMode is SEEK_SET, SEEK_CUR or SEEK_END; the new position or a
    // negative status.
    off_t Seek(off_t position, uint32 seekMode);
    off_t Position() const;

    status_t GetSize(off_t* size) const;
    status_t SetSize(off_t size);
    // Writes the file's data to the device.
    status_t Sync();

    // How the caller means to read: RANDOM turns the system's read-ahead
    // off, WILL_NEED starts reading length bytes from position, DONT_NEED
    // lets the system drop them from its cache. A length of 0 runs to the
    // end of the file. Advice only: reads give the same bytes whatever it.
    enum Advice { ADVISE_NORMAL, ADVISE_RANDOM, ADVISE_WILL_NEED, ADVISE_DONT_NEED };
    status_t Advise(Advice advice, off_t position = 0, off_t length = 0);

private:
    uint32 openMode_ = 0;
};
