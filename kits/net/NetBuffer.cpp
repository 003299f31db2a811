#include "kits/net/NetBuffer.h"

#include <cstring>

BNetBuffer::BNetBuffer(size_t initialSize) {
    bytes_.reserve(initialSize);
}

status_t BNetBuffer::AppendData(const void* data, size_t size) {
    if (data == nullptr && size > 0)
        return B_BAD_VALUE;
    const auto* begin = static_cast<const unsigned char*>(data);
    bytes_.insert(bytes_.end(), begin, begin + size);
    return B_OK;
}

status_t BNetBuffer::AppendString(const char* text) {
    if (text == nullptr)
        return B_BAD_VALUE;
    return AppendData(text, std::strlen(text) + 1);
}

status_t BNetBuffer::AppendInt8(int8 value) {
    return AppendData(&value, 1);
}

status_t BNetBuffer::AppendUint16(uint16 value) {
    const unsigned char bytes[2] = {static_cast<unsigned char>(value >> 8),
                                    static_cast<unsigned char>(value)};
    return AppendData(bytes, sizeof bytes);
}

status_t BNetBuffer::AppendUint32(uint32 value) {
    const unsigned char bytes[4] = {
        static_cast<unsigned char>(value >> 24), static_cast<unsigned char>(value >> 16),
        static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
    return AppendData(bytes, sizeof bytes);
}

status_t BNetBuffer::RemoveData(void* data, size_t size) {
    if (size > bytes_.size())
        return B_ERROR;
    if (data != nullptr && size > 0)
        std::memcpy(data, bytes_.data(), size);
    bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(size));
    return B_OK;
}
