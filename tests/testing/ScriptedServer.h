#pragma once

// A small index server on 127.0.0.1 that a test scripts frame by frame:
// one client connection at a time.

#include <memory>
#include <optional>
#include <string>

#include "kits/net/NetAddress.h"
#include "kits/net/NetEndpoint.h"

namespace testing_support {

struct Frame {
    unsigned short type = 0;
    std::string payload;
};

// One index server connection at a time, driven by the test.
class ScriptedServer {
public:
    ScriptedServer() {
        listener.Bind(BNetAddress("127.0.0.1", 0));
        listener.Listen();
        port = listener.LocalAddr().Port();
    }

    std::string Address() const { return "127.0.0.1:" + std::to_string(port); }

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

    static std::string Encode(unsigned short type, const std::string& payload) {
        std::string frame;
        frame += static_cast<char>(payload.size() & 0xff);
        frame += static_cast<char>(payload.size() >> 8);
        frame += static_cast<char>(type & 0xff);
        frame += static_cast<char>(type >> 8);
        return frame + payload;
    }

    void Send(unsigned short type, const std::string& payload = "") {
        SendRaw(Encode(type, payload));
    }
    void SendRaw(const std::string& bytes) { client->Send(bytes.data(), bytes.size()); }
    void CloseClient() { client.reset(); }

    BNetEndpoint listener;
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
};

} // namespace testing_support
