#include "server/CommsLoops.h"

#include <optional>
#include <string>
#include <vector>

#include "server/CommsLoopHost.h"
#include "server/Napster.h"
#include "server/Outbox.h"

namespace {

// Receives exactly size bytes, asking each time for the bytes still missing.
// False when the connection ended or failed first.
bool ReceiveAll(BNetEndpoint& endpoint, void* buffer, size_t size) {
    size_t got = 0;
    while (got < size) {
        const int32 received = endpoint.Receive(static_cast<char*>(buffer) + got, size - got);
        if (received <= 0)
            return false;
        got += static_cast<size_t>(received);
    }
    return true;
}

} // namespace

void InCommsLoop(CommsLoopHost& loopHost) {
    CommsLoopHost* host = &loopHost;
    // The host replaces the connection only after this loop has ended.
    Napster* connection = host->CurrentConnection();
    std::vector<char> payload;
    while (!connection->Quit()) {
        // Nothing is read while a queued message is being sent.
        host->ServerOutbox().WaitUntilSent();
        if (connection->Quit() || !connection->endpoint.IsDataPending(-1))
            break;
        unsigned char header[4];
        if (!ReceiveAll(connection->endpoint, header, sizeof header))
            break;
        const auto length = static_cast<unsigned short>(header[0] | (header[1] << 8));
        const auto type = static_cast<unsigned short>(header[2] | (header[3] << 8));
        // One buffer for every frame: it grows to the longest payload read.
        payload.resize(static_cast<size_t>(length) + 1);
        if (!ReceiveAll(connection->endpoint, payload.data(), length))
            break;
        payload[length] = '\0';
        host->ActOnMessage(type, length, payload.data());
    }
    if (!host->Disconnecting()) {
        host->LogMessage("Server connection closed", LOG_ERROR);
        connection->Disconnect();
        host->ServerOutbox().Close();
    }
    host->ConnectionEnded();
}

void OutCommsLoop(CommsLoopHost& loopHost) {
    CommsLoopHost* host = &loopHost;
    Napster* connection = host->CurrentConnection();
    while (!connection->Quit()) {
        const std::optional<Outbox::Message> message = host->ServerOutbox().WaitForMessage();
        if (!message)
            break;
        const status_t result =
            connection->SendFrame(message->type, message->text.data(), message->text.size());
        if (result == B_BAD_VALUE) {
            // Too long for a frame: it can never be sent.
            host->ServerOutbox().Sent();
            continue;
        }
        if (result != B_OK) {
            // The connection failed; the message stays queued for the next
            // one, and the incoming loop reports the loss.
            connection->Disconnect();
            host->ServerOutbox().Close();
            break;
        }
        host->ServerOutbox().Sent();
    }
}
