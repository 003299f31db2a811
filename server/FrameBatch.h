#pragma once

#include <cstddef>
#include <string>

#include "kits/support/SupportDefs.h"

class Napster;

// Whole frames for one connection, gathered and written together: a share
// scan announces thousands of files, and one write of many frames costs
// little more than one write of one. The bytes on the wire are those that
// SendFrame would write for each frame, in the order they were added; each
// write is made under the connection's send lock, so no other writer's frame
// comes between the frames of one write or inside any of them. Used by one
// thread at a time.
class FrameBatch {
public:
    // Bytes gathered before a write: dozens of announcements.
    static constexpr size_t kDefaultLimit = 32 * 1024;

    explicit FrameBatch(Napster& napster, size_t limit = kDefaultLimit);
    // Writes what is still gathered.
    ~FrameBatch();
    FrameBatch(const FrameBatch&) = delete;
    FrameBatch& operator=(const FrameBatch&) = delete;

    // Adds one frame, refused as SendFrame refuses it (B_BAD_VALUE, nothing
    // added). Once the gathered frames reach the limit they are written;
    // the result is then that write's.
    status_t Add(unsigned short type, const void* payload, size_t length);
    // Writes the gathered frames, if any. They are dropped whatever the
    // outcome: a failed write is not tried again.
    status_t Flush();
    // Bytes gathered and not yet written.
    size_t Pending() const { return frames.size(); }

private:
    Napster& napster;
    size_t limit;
    std::string frames;
};
