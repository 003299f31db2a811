#pragma once

// Server frames as they arrive on a connection: a two-byte length and a
// two-byte type (both little-endian), then the payload.

#include <cstddef>
#include <string>
#include <string_view>

namespace bench {

// Hands each whole frame at the start of pending to each(type, payload) and
// removes it; a frame not yet whole stays.
template <class Each> void TakeFrames(std::string& pending, Each each) {
    size_t at = 0;
    while (pending.size() - at >= 4) {
        const auto* h = reinterpret_cast<const unsigned char*>(pending.data() + at);
        const size_t length = h[0] | h[1] << 8;
        const unsigned type = h[2] | h[3] << 8;
        if (pending.size() - at < 4 + length)
            break;
        each(type, std::string_view(pending).substr(at + 4, length));
        at += 4 + length;
    }
    pending.erase(0, at);
}

} // namespace bench
