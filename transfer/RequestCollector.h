#pragma once

#include <string>
#include <string_view>

// Collects a peer's GET or SEND request from the pieces the connection
// delivers. Peers send the command word and the request text separately, so
// a request is whole only once it ends in the decimal number that follows
// the quoted file name.
class RequestCollector {
public:
    // Longest request accepted, in bytes.
    static constexpr size_t kMaxRequest = 4096;

    enum class Result {
        Complete, // Request() holds the whole request
        NeedMore, // wait for the next piece
        Refused   // neither GET nor SEND, or longer than kMaxRequest
    };

    // Appends the next piece received.
    Result Add(std::string_view piece);

    const std::string& Request() const { return request_; }

private:
    Result result_ = Result::NeedMore;
    std::string request_;
};
