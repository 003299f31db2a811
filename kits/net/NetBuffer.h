#pragma once

#include <vector>

#include "kits/support/SupportDefs.h"

// A growable byte buffer for assembling what an endpoint sends, or holding
// what it received. Removal takes bytes from the front.
class BNetBuffer {
public:
    explicit BNetBuffer(size_t initialSize = 0);
    BNetBuffer(const BNetBuffer& other) = default;
    BNetBuffer& operator=(const BNetBuffer& other) = default;
    virtual ~BNetBuffer() = default;

    status_t InitCheck() const { return B_OK; }

    // Appends size bytes in memory order.
    status_t AppendData(const void* data, size_t size);
    // Appends the text and its terminating zero.
    status_t AppendString(const char* text);
    status_t AppendInt8(int8 value);
    // Integers are appended in network (big-endian) order.
    status_t AppendUint16(uint16 value);
    status_t AppendUint32(uint32 value);

    // Copies up to size bytes from the front into data and removes them;
    // B_OK, or B_ERROR when fewer than size bytes are held (nothing taken).
    status_t RemoveData(void* data, size_t size);

    // The held bytes (nullptr when empty).
    unsigned char* Data() { return bytes_.empty() ? nullptr : bytes_.data(); }
    const unsigned char* Data() const { return bytes_.empty() ? nullptr : bytes_.data(); }
    size_t Size() const { return bytes_.size(); }
    size_t BytesRemaining() const { return bytes_.size(); }
    void MakeEmpty() { bytes_.clear(); }

private:
    std::vector<unsigned char> bytes_;
};
