#pragma once

// A loopback server for one connection that collects the frames written to
// it: 16-bit little-endian length, 16-bit little-endian type, payload.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kits/net/NetAddress.h"
#include "kits/net/NetEndpoint.h"

namespace sharing_test {

struct Frame {
    unsigned type;
    std::string payload;
};

class FrameListener {
public:
    FrameListener() {
        listening.Bind(BNetAddress("127.0.0.1", 0));
        listening.Listen();
        port = listening.LocalAddr().Port();
        reader = std::thread([this] { Run(); });
    }
    ~FrameListener() {
        {
            std::lock_guard<std::mutex> hold(lock);
            stopping = true;
            if (connection != nullptr)
                connection->Close();
        }
        listening.Close();
        reader.join();
        delete connection;
    }
    FrameListener(const FrameListener&) = delete;
    FrameListener& operator=(const FrameListener&) = delete;

    // Waits until count frames have come, the connection has ended or ten
    // seconds have passed; the frames received so far.
    std::vector<Frame> WaitForFrames(size_t count) {
        std::unique_lock<std::mutex> hold(lock);
        arrived.wait_for(hold, std::chrono::seconds(10),
                         [&] { return frames.size() >= count || ended; });
        return frames;
    }
    // Every frame until the writer closes its end (or ten seconds pass).
    std::vector<Frame> WaitForEnd() {
        std::unique_lock<std::mutex> hold(lock);
        arrived.wait_for(hold, std::chrono::seconds(10), [&] { return ended; });
        return frames;
    }

    unsigned short port = 0;

private:
    void Run() {
        BNetEndpoint* accepted = listening.Accept(-1);
        {
            std::lock_guard<std::mutex> hold(lock);
            connection = accepted;
            if (stopping && accepted != nullptr)
                accepted->Close();
        }
        std::string pending;
        char chunk[65536];
        while (accepted != nullptr) {
            const int32 got = accepted->Receive(chunk, sizeof chunk);
            if (got <= 0)
                break;
            pending.append(chunk, static_cast<size_t>(got));
            size_t at = 0;
            std::lock_guard<std::mutex> hold(lock);
            while (pending.size() - at >= 4) {
                const auto* h = reinterpret_cast<const unsigned char*>(pending.data() + at);
                const size_t length = h[0] | h[1] << 8;
                if (pending.size() - at < 4 + length)
                    break;
                frames.push_back({unsigned(h[2] | h[3] << 8), pending.substr(at + 4, length)});
                at += 4 + length;
            }
            pending.erase(0, at);
            arrived.notify_all();
        }
        std::lock_guard<std::mutex> hold(lock);
        ended = true;
        arrived.notify_all();
    }

    BNetEndpoint listening;
    std::mutex lock;
    std::condition_variable arrived;
    BNetEndpoint* connection = nullptr;
    std::vector<Frame> frames;
    bool ended = false;
    bool stopping = false;
    std::thread reader;
};

} // namespace sharing_test
