#pragma once

// The tests' index server on 127.0.0.1, one client connection at a time.
// Scripted, the test drives it frame by frame: Accept, Read, Send. Recording,
// a thread of its own accepts one connection and keeps every frame the
// client writes until the client closes or the server goes.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "kits/net/NetAddress.h"
#include "kits/net/NetEndpoint.h"

namespace testing_support {

// One frame of the protocol: 16-bit little-endian length, 16-bit
// little-endian type, payload.
struct Frame {
    unsigned short type = 0;
    std::string payload;

    bool operator==(const Frame&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Frame& frame) {
    return out << frame.type << " \"" << frame.payload << '"';
}

class ScriptedServer {
public:
    enum Mode { Scripted, Recording };

    explicit ScriptedServer(Mode mode = Scripted) {
        listener.Bind(BNetAddress("127.0.0.1", 0));
        listener.Listen();
        port = listener.LocalAddr().Port();
        if (mode == Recording)
            recorder_ = std::thread([this] { Record(); });
    }
    // Ends a recording: its connection is closed and its thread waited for.
    ~ScriptedServer() {
        {
            std::lock_guard<std::mutex> hold(lock_);
            stopping_ = true;
            if (recorded_ != nullptr)
                recorded_->Close();
        }
        listener.Close();
        if (recorder_.joinable())
            recorder_.join();
    }
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    unsigned short Port() const { return port; }
    std::string Address() const { return "127.0.0.1:" + std::to_string(port); }

    static std::string Encode(unsigned short type, const std::string& payload) {
        std::string frame;
        frame += static_cast<char>(payload.size() & 0xff);
        frame += static_cast<char>(payload.size() >> 8);
        frame += static_cast<char>(type & 0xff);
        frame += static_cast<char>(type >> 8);
        return frame + payload;
    }

    // Scripted.

    // Waits for the client to connect; drops the previous connection.
    bool Accept() {
        client.reset(listener.Accept(10000));
        if (client != nullptr)
            client->SetNoDelay(true);
        return client != nullptr;
    }

    // The next frame from the client; nothing when the connection ended or
    // nothing came within ten seconds.
    std::optional<Frame> Read() {
        unsigned char header[4];
        if (!ReadExactly(header, 4))
            return std::nullopt;
        Frame frame;
        const size_t length = header[0] | (header[1] << 8);
        frame.type = static_cast<unsigned short>(header[2] | (header[3] << 8));
        frame.payload.resize(length);
        if (!ReadExactly(frame.payload.data(), length))
            return std::nullopt;
        return frame;
    }

    // True once the client has closed its end.
    bool ClientClosed() {
        if (!client->IsDataPending(10000000))
            return false;
        char byte;
        return client->Receive(&byte, 1) <= 0;
    }

    void Send(unsigned short type, const std::string& payload = "") {
        SendRaw(Encode(type, payload));
    }
    void SendRaw(const std::string& bytes) { client->Send(bytes.data(), bytes.size()); }
    void CloseClient() { client.reset(); }

    // Recording.

    // Every frame recorded so far.
    std::vector<Frame> Frames() const {
        std::lock_guard<std::mutex> hold(lock_);
        return frames_;
    }
    std::vector<unsigned short> Types() const {
        std::vector<unsigned short> types;
        for (const Frame& frame : Frames())
            types.push_back(frame.type);
        return types;
    }
    // Waits until count frames have come, the connection has ended or ten
    // seconds have passed; the frames recorded so far.
    std::vector<Frame> WaitForFrames(size_t count) {
        std::unique_lock<std::mutex> hold(lock_);
        arrived_.wait_for(hold, std::chrono::seconds(10),
                          [&] { return frames_.size() >= count || ended_; });
        return frames_;
    }
    // Every frame until the client closes its end (or ten seconds pass).
    std::vector<Frame> WaitForEnd() {
        std::unique_lock<std::mutex> hold(lock_);
        arrived_.wait_for(hold, std::chrono::seconds(10), [&] { return ended_; });
        return frames_;
    }

    BNetEndpoint listener;
    // The scripted connection.
    std::unique_ptr<BNetEndpoint> client;
    unsigned short port = 0;

private:
    bool ReadExactly(void* buffer, size_t size) {
        size_t got = 0;
        while (got < size) {
            if (!client->IsDataPending(10000000))
                return false;
            const int32 n = client->Receive(static_cast<char*>(buffer) + got, size - got);
            if (n <= 0)
                return false;
            got += static_cast<size_t>(n);
        }
        return true;
    }

    // Runs on the recording thread until the connection ends.
    void Record() {
        std::unique_ptr<BNetEndpoint> accepted(listener.Accept(-1));
        {
            std::lock_guard<std::mutex> hold(lock_);
            recorded_ = accepted.get();
            if (stopping_ && accepted != nullptr)
                accepted->Close();
        }
        std::string pending;
        std::vector<char> chunk(65536);
        while (accepted != nullptr) {
            const int32 got = accepted->Receive(chunk.data(), chunk.size());
            if (got <= 0)
                break;
            pending.append(chunk.data(), static_cast<size_t>(got));
            size_t at = 0;
            std::lock_guard<std::mutex> hold(lock_);
            while (pending.size() - at >= 4) {
                const auto* h = reinterpret_cast<const unsigned char*>(pending.data() + at);
                const size_t length = h[0] | h[1] << 8;
                if (pending.size() - at < 4 + length)
                    break;
                frames_.push_back({static_cast<unsigned short>(h[2] | h[3] << 8),
                                   pending.substr(at + 4, length)});
                at += 4 + length;
            }
            pending.erase(0, at);
            arrived_.notify_all();
        }
        std::lock_guard<std::mutex> hold(lock_);
        recorded_ = nullptr;
        ended_ = true;
        arrived_.notify_all();
    }

    mutable std::mutex lock_;
    std::condition_variable arrived_;
    // The recorded connection while the recording thread reads it.
    BNetEndpoint* recorded_ = nullptr;
    std::vector<Frame> frames_;
    bool ended_ = false;
    bool stopping_ = false;
    std::thread recorder_;
};

} // namespace testing_support
