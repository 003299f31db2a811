#include "transfer/RequestCollector.h"

#include <algorithm>

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// True while text can still grow into a request that starts with word.
bool CanStartWith(std::string_view text, std::string_view word) {
    const size_t n = std::min(text.size(), word.size());
    return text.substr(0, n) == word.substr(0, n);
}

// A request is whole when a space and decimal digits alone follow the last
// double quote, and a first quote stands before that one.
bool IsWhole(std::string_view text) {
    const size_t q2 = text.rfind('"');
    if (q2 == std::string_view::npos || text.find('"') == q2)
        return false;
    const std::string_view tail = text.substr(q2 + 1);
    if (tail.size() < 2 || tail[0] != ' ')
        return false;
    for (char c : tail.substr(1)) {
        if (!IsDigit(c))
            return false;
    }
    return true;
}

} // namespace

RequestCollector::Result RequestCollector::Add(std::string_view piece) {
    if (result_ != Result::NeedMore)
        return result_;
    if (request_.size() + piece.size() > kMaxRequest) {
        result_ = Result::Refused;
        return result_;
    }
    request_ += piece;
    if (!CanStartWith(request_, "GET") && !CanStartWith(request_, "SEND"))
        result_ = Result::Refused;
    else if (!request_.empty() && IsDigit(request_.back()) && IsWhole(request_))
        result_ = Result::Complete;
    return result_;
}
