#include "transfer/SizeReplyReader.h"

#include <limits>

SizeReplyReader::SizeReplyReader(std::optional<uint64_t> announced)
    : announced_(announced ? std::to_string(*announced) : std::string()),
      matching_(announced.has_value()) {}

SizeReplyReader::State SizeReplyReader::Feed(unsigned char byte) {
    if (state_ != State::NeedMore)
        return state_;
    // The digits so far spell the announced size: this byte is data.
    if (matching_ && static_cast<size_t>(digits_) == announced_.size()) {
        state_ = State::Complete;
        return state_;
    }
    if (byte < '0' || byte > '9') {
        state_ = digits_ == 0 || overflow_ ? State::Failed : State::Complete;
        return state_;
    }
    if (matching_ && static_cast<char>(byte) != announced_[static_cast<size_t>(digits_)])
        matching_ = false;
    if (++digits_ > kMaxDigits) {
        state_ = State::Failed;
        return state_;
    }
    const uint64_t digit = byte - '0';
    if (size_ > (std::numeric_limits<uint64_t>::max() - digit) / 10)
        overflow_ = true;
    else
        size_ = size_ * 10 + digit;
    return state_;
}

SizeReplyReader::State SizeReplyReader::End() {
    if (state_ == State::NeedMore)
        state_ = digits_ == 0 || overflow_ ? State::Failed : State::Complete;
    return state_;
}
