#include "server/CommsLoops.h"

#include <cstdlib>
#include <optional>
#include <string>

#include "app/LogWindow.h"
#include "kits/interface/TextView.h"
#include "server/Napster.h"
#include "settings/Preferences.h"
#include "transfer/Listener.h"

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

thread_id Start(thread_func body, const char* name, void* window) {
    const thread_id thread = spawn_thread(body, name, B_LOW_PRIORITY, window);
    if (thread < 0)
        return 0;
    (void)resume_thread(thread);
    return thread;
}

} // namespace

void LogWindow::Connect() {
    // No loop may outlive its connection: end the current one first.
    Disconnect();

    connections.push_back(std::make_unique<Napster>());
    Napster* connection = connections.back().get();
    napster = connection;
    newUserLoginSent = false;

    std::string server;
    const char* index = prefs->GetIndex();
    if (index != nullptr && index[0] != '\0') {
        server = index;
    } else {
        char* reply = new char[Napster::DIRECTORY_REPLY_MAX];
        if (connection->GetServer(reply) != nullptr)
            server = reply;
        delete[] reply;
    }
    const size_t colon = server.find(':');

    // A bare insert: the text keeps the colour of the line before it.
    if (Lock()) {
        logView->Insert("Connecting...\n");
        logView->ScrollToSelection();
        Unlock();
    }

    if (colon != std::string::npos) {
        const std::string host = server.substr(0, colon);
        const long port = std::strtol(server.c_str() + colon + 1, nullptr, 10);
        // A port outside 1 to 65535 fails instead of being cut to 16 bits,
        // which would reach some other port.
        if (port > 0 && port <= 65535)
            connection->Connect(host.c_str(), port);
    }
    if (!connection->connected) {
        LogMessage("Connection Failed...\n", LOG_ERROR);
        return;
    }

    LogMessage("Connected...", LOG_STATUS);
    disconnecting = false;
    outbox.Hold();
    inThread = Start(InCommsLoop, "Communications In Thread", this);
    outThread = Start(OutCommsLoop, "Communications Out Thread", this);
    const char* dataPort = prefs->GetPort();
    if (receiveThread == 0 && (dataPort == nullptr || dataPort[0] != '0'))
        receiveThread = Start(ReceiveLoop, "Remote Thread", this);
    LogMessage("Logging in...", LOG_STATUS);
    if (settingsLoaded)
        connection->Login(prefs->GetUser(), prefs->GetPassword(), prefs->GetPort(), "Quaver 0.4",
                          prefs->GetConnection());
}

void LogWindow::Disconnect() {
    if (EndConnection())
        LogMessage("Disconnected", LOG_STATUS);
}

bool LogWindow::EndConnection() {
    Napster* connection = napster.load();
    const bool wasOpen = connection != nullptr && connection->connected && !connection->Quit();
    if (connection == nullptr && inThread == 0 && outThread == 0)
        return false;
    disconnecting = true;
    if (connection != nullptr)
        connection->Disconnect();
    outbox.Close();
    JoinLoops();
    disconnecting = false;
    return wasOpen;
}

void LogWindow::JoinLoops() {
    const thread_id in = inThread;
    const thread_id out = outThread;
    inThread = 0;
    outThread = 0;
    WaitUnlocked(in);
    WaitUnlocked(out);
}

void LogWindow::WaitUnlocked(thread_id thread) {
    if (thread <= 0)
        return;
    const int32 held = IsLocked() ? CountLocks() : 0;
    for (int32 i = 0; i < held; ++i)
        Unlock();
    status_t ignored = B_OK;
    (void)wait_for_thread(thread, &ignored);
    for (int32 i = 0; i < held; ++i)
        Lock();
}

bool LogWindow::AttachListener(Listener* started) {
    std::lock_guard<std::mutex> guard(listenerLock);
    if (listenerStopped)
        return false;
    listener = started;
    return true;
}

void LogWindow::DetachListener(Listener* ended) {
    std::lock_guard<std::mutex> guard(listenerLock);
    if (listener == ended)
        listener = nullptr;
}

void LogWindow::StopListener() {
    {
        std::lock_guard<std::mutex> guard(listenerLock);
        listenerStopped = true;
        if (listener != nullptr)
            listener->Close();
    }
    WaitUnlocked(receiveThread);
}

int32 InCommsLoop(void* data) {
    auto* window = static_cast<LogWindow*>(data);
    // Connect replaces the connection only after this loop has ended.
    Napster* connection = window->napster.load();
    while (!connection->Quit()) {
        // Nothing is read while a queued message is being sent.
        window->outbox.WaitUntilSent();
        if (connection->Quit() || !connection->endpoint.IsDataPending(-1))
            break;
        unsigned char header[4];
        if (!ReceiveAll(connection->endpoint, header, sizeof header))
            break;
        const auto length = static_cast<unsigned short>(header[0] | (header[1] << 8));
        const auto type = static_cast<unsigned short>(header[2] | (header[3] << 8));
        char* payload = new char[length + 1];
        if (!ReceiveAll(connection->endpoint, payload, length)) {
            delete[] payload;
            break;
        }
        payload[length] = '\0';
        window->ActOnMessage(type, length, payload);
    }
    if (!window->disconnecting) {
        window->LogMessage("Server connection closed", LOG_ERROR);
        connection->Disconnect();
        window->outbox.Close();
    }
    return 0;
}

int32 OutCommsLoop(void* data) {
    auto* window = static_cast<LogWindow*>(data);
    Napster* connection = window->napster.load();
    while (!connection->Quit()) {
        const std::optional<Outbox::Message> message = window->outbox.WaitForMessage();
        if (!message)
            break;
        const status_t result =
            connection->SendFrame(message->type, message->text.data(), message->text.size());
        if (result == B_BAD_VALUE) {
            // Too long for a frame: it can never be sent.
            window->outbox.Sent();
            continue;
        }
        if (result != B_OK) {
            // The connection failed; the message stays queued for the next
            // one, and the incoming loop reports the loss.
            connection->Disconnect();
            window->outbox.Close();
            break;
        }
        window->outbox.Sent();
    }
    return 0;
}
