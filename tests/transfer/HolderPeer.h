#pragma once

// A peer on 127.0.0.1 that serves one GET exchange from a script: it sends
// a greeting, reads the request up to its final digit and answers with the
// given bytes (or the bytes made for the offset asked for), then closes, or
// keeps the connection until the other side closes it. With an empty
// greeting it hangs up at once.

#include <atomic>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "kits/net/NetAddress.h"
#include "kits/net/NetEndpoint.h"

namespace testing_support {

// 127.0.0.1 as a download acknowledgement carries it.
inline constexpr uint32_t kLoopbackNumber = 127u + (1u << 24);

// A search result line for nick's file name of size bytes, as the server
// sends one (type 201).
inline std::string ResultLine(const std::string& nick, const std::string& name,
                              unsigned long long size) {
    return "\"" + name + "\" 0123456789abcdef0123456789abcdef " + std::to_string(size) +
           " 128 44100 60 " + nick + " " + std::to_string(kLoopbackNumber) + " 3";
}

// A holder's file of size bytes, all different from one another.
inline std::string FileOf(size_t size) {
    std::string file(size, '\0');
    for (size_t i = 0; i < size; i++)
        file[i] = static_cast<char>('a' + (i * 7 + i / 26) % 26);
    return file;
}

// Answers a GET as the protocol's uploader does: the whole file's size,
// then the bytes from the offset.
inline std::function<std::string(unsigned long long)> Serving(const std::string& file) {
    return [file](unsigned long long offset) {
        return std::to_string(file.size()) + (offset < file.size() ? file.substr(offset) : "");
    };
}

class HolderPeer {
public:
    enum class End { Close, WaitForClose };

    HolderPeer(std::string greeting, const std::string& reply, End end = End::Close)
        : HolderPeer(
              std::move(greeting), [reply](unsigned long long) { return reply; }, end) {}
    // reply makes the answer for the offset the GET asked for.
    HolderPeer(std::string greeting, std::function<std::string(unsigned long long)> reply,
               End end = End::Close)
        : greeting_(std::move(greeting)), reply_(std::move(reply)), end_(end) {
        listener_.Bind(BNetAddress("127.0.0.1", 0));
        listener_.Listen(1);
        port_ = listener_.LocalAddr().Port();
        thread_ = std::thread([this] { Serve(); });
    }
    ~HolderPeer() {
        listener_.Close();
        thread_.join();
    }

    unsigned short Port() const { return port_; }
    // What the downloader sent, once Done().
    std::string Received() const {
        std::lock_guard<std::mutex> hold(lock_);
        return received_;
    }
    bool Done() const { return done_.load(); }
    // The offset the GET asked for, once Done().
    unsigned long long Offset() const {
        std::lock_guard<std::mutex> hold(lock_);
        const size_t quote = received_.rfind('"');
        return quote == std::string::npos
                   ? 0
                   : std::strtoull(received_.c_str() + quote + 1, nullptr, 10);
    }
    // True once the reply has gone out.
    bool Replied() const { return replied_.load(); }
    // Ends the exchange from the holder's side now.
    void Hangup() {
        std::lock_guard<std::mutex> hold(lock_);
        hungUp_ = true;
        if (connection_ != nullptr)
            connection_->Close();
    }

private:
    // A request is whole once it has its two quotes and digits after them.
    static bool Complete(const std::string& request) {
        const size_t first = request.find('"');
        const size_t last = request.rfind('"');
        return first != last && last != std::string::npos && request.size() > last + 2 &&
               request.back() >= '0' && request.back() <= '9';
    }

    void Serve() {
        BNetEndpoint* connection = listener_.Accept(10000);
        {
            std::lock_guard<std::mutex> hold(lock_);
            connection_ = connection;
            if (hungUp_ && connection != nullptr)
                connection->Close();
        }
        if (connection != nullptr && greeting_.empty()) {
            // A holder that hangs up at once.
        } else if (connection != nullptr) {
            connection->Send(greeting_.data(), greeting_.size());
            char buffer[1024];
            std::string request;
            while (!Complete(request)) {
                const int32 got = connection->Receive(buffer, sizeof buffer);
                if (got <= 0)
                    break;
                request.append(buffer, static_cast<size_t>(got));
            }
            {
                std::lock_guard<std::mutex> hold(lock_);
                received_ = request;
            }
            const size_t quote = request.rfind('"');
            const std::string reply =
                reply_(quote == std::string::npos
                           ? 0
                           : std::strtoull(request.c_str() + quote + 1, nullptr, 10));
            connection->Send(reply.data(), reply.size());
            replied_.store(true);
            if (end_ == End::WaitForClose) {
                while (connection->Receive(buffer, sizeof buffer) > 0) {
                }
            }
        }
        {
            std::lock_guard<std::mutex> hold(lock_);
            connection_ = nullptr;
        }
        delete connection;
        done_.store(true);
    }

    std::string greeting_;
    std::function<std::string(unsigned long long)> reply_;
    End end_;
    BNetEndpoint listener_;
    unsigned short port_ = 0;
    mutable std::mutex lock_;
    std::string received_;
    BNetEndpoint* connection_ = nullptr;
    bool hungUp_ = false;
    std::atomic<bool> replied_{false};
    std::atomic<bool> done_{false};
    std::thread thread_;
};

} // namespace testing_support
