#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Reads the size reply of a GET exchange one byte at a time: decimal digits
// that end at the first byte that is not a digit, which already belongs to
// the file's data.
//
// The data follows the digits at once, so data that begins with a digit
// runs on from them. Given the size the search result announced, the reply
// ends as soon as its digits spell that size: the next byte is the data's
// first, whatever it is. Digits that part from the announced size's are
// read as before, to the first byte that is not a digit.
class SizeReplyReader {
public:
    static constexpr int kMaxDigits = 49;

    enum class State {
        NeedMore, // give the next byte
        Complete, // Size() holds the size; the last byte given is the first data byte
        Failed    // no digits, more than kMaxDigits of them, or a size beyond 64 bits
    };

    SizeReplyReader() = default;
    explicit SizeReplyReader(std::optional<uint64_t> announced);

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
    // The announced size's digits, while every digit so far is theirs.
    std::string announced_;
    bool matching_ = false;
};
