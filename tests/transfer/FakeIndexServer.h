#pragma once

// Stands in for the index server on 127.0.0.1: accepts one connection and
// records every frame the program writes on it.

#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "kits/net/NetAddress.h"
#include "kits/net/NetEndpoint.h"

namespace testing_support {

class FakeIndexServer {
public:
    using Frame = std::pair<unsigned short, std::string>;

    FakeIndexServer() {
        listener_.Bind(BNetAddress("127.0.0.1", 0));
        listener_.Listen(1);
        thread_ = std::thread([this] { Run(); });
    }
    ~FakeIndexServer() {
        listener_.Close();
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (connection_ != nullptr)
                connection_->Close();
        }
        thread_.join();
    }

    unsigned short Port() const { return listener_.LocalAddr().Port(); }

    std::vector<Frame> Frames() const {
        std::lock_guard<std::mutex> hold(lock_);
        return frames_;
    }
    std::vector<unsigned short> Types() const {
        std::vector<unsigned short> types;
        for (const Frame& frame : Frames())
            types.push_back(frame.first);
        return types;
    }

private:
    void Run() {
        BNetEndpoint* connection = listener_.Accept(10000);
        if (connection == nullptr)
            return;
        {
            std::lock_guard<std::mutex> hold(lock_);
            connection_ = connection;
        }
        std::string bytes;
        char buffer[4096];
        for (;;) {
            const int32 got = connection->Receive(buffer, sizeof buffer);
            if (got <= 0)
                break;
            bytes.append(buffer, static_cast<size_t>(got));
            while (bytes.size() >= 4) {
                const auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
                const size_t length = byte(0) | (byte(1) << 8);
                const unsigned short type = static_cast<unsigned short>(byte(2) | (byte(3) << 8));
                if (bytes.size() < 4 + length)
                    break;
                std::lock_guard<std::mutex> hold(lock_);
                frames_.emplace_back(type, bytes.substr(4, length));
                bytes.erase(0, 4 + length);
            }
        }
        std::lock_guard<std::mutex> hold(lock_);
        connection_ = nullptr;
        delete connection;
    }

    BNetEndpoint listener_;
    mutable std::mutex lock_;
    BNetEndpoint* connection_ = nullptr;
    std::vector<Frame> frames_;
    std::thread thread_;
};

} // namespace testing_support
