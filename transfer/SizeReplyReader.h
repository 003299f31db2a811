#pragma once

#include <cstdint>

// Reads the size reply of a GET exchange one byte at a time: decimal digits
// that end at the first byte that is not a digit, which already belongs to
// the file's data.
class SizeReplyReader {
public:
    static constexpr int kMaxDigits = 49;

    enum class State {
        NeedMore, // give the next byte
        Complete, // Size() holds the size; the last byte given is the first data byte
        Failed    // no digits, more than kMaxDigits of them, or a size beyond 64 bits
    };

    // Takes the next byte of the reply.
    State Feed(unsigned char byte);
    // The connection ended before a byte ended the digits: a reply of digits
    // alone is complete (the file holds no data past them), anything else
    // failed.
    State End();

    State Current() const { return state_; }
    uint64_t Size() const { return size_; }

private:
    State state_ = State::NeedMore;
    int digits_ = 0;
    bool overflow_ = false;
    uint64_t size_ = 0;
};
