#include "server/FrameBatch.h"

#include <string_view>

#include "server/Napster.h"
#include "server/ServerProtocol.h"

FrameBatch::FrameBatch(Napster& connection, size_t byteLimit)
    : napster(connection), limit(byteLimit) {}

FrameBatch::~FrameBatch() {
    (void)Flush();
}

status_t FrameBatch::Add(unsigned short type, const void* payload, size_t length) {
    if (length > kMaxFramePayload || (payload == nullptr && length > 0))
        return B_BAD_VALUE;
    if (frames.empty())
        frames.reserve(limit + 4 + length);
    if (!AppendFrame(frames, type, std::string_view(static_cast<const char*>(payload), length)))
        return B_BAD_VALUE;
    return frames.size() >= limit ? Flush() : B_OK;
}

status_t FrameBatch::Flush() {
    if (frames.empty())
        return B_OK;
    const status_t status = napster.SendFrames(frames);
    frames.clear();
    return status;
}
