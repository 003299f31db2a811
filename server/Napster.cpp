#include "server/Napster.h"

#include <chrono>
#include <cstring>
#include <string>

#include "kits/storage/File.h"
#include "server/MessageTypes.h"
#include "server/ServerProtocol.h"
#include "settings/Preferences.h"

namespace {

std::string_view Text(const char* text) {
    return text != nullptr ? std::string_view(text) : std::string_view();
}

using Clock = std::chrono::steady_clock;

// Microseconds until deadline; 0 once it has passed.
bigtime_t Left(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
    return left > 0 ? left : 0;
}

// The directory server's reply: up to DIRECTORY_REPLY_MAX bytes, read until a
// newline, the end of the connection or the deadline, whichever comes first.
struct DirectoryRead {
    std::string reply;
    // The deadline came first: no line feed, no end of the connection, and
    // no room left. What came may be the start of a longer address.
    bool timedOut = false;
};

DirectoryRead ReadDirectoryReply(BNetEndpoint& endpoint, Clock::time_point deadline) {
    DirectoryRead read;
    std::string& reply = read.reply;
    char chunk[Napster::DIRECTORY_REPLY_MAX];
    while (reply.size() < Napster::DIRECTORY_REPLY_MAX && reply.find('\n') == std::string::npos) {
        const bigtime_t left = Left(deadline);
        if (left <= 0 || !endpoint.IsDataPending(left)) {
            read.timedOut = true;
            break;
        }
        const int32 got = endpoint.Receive(chunk, Napster::DIRECTORY_REPLY_MAX - reply.size());
        if (got <= 0)
            break;
        reply.append(chunk, static_cast<size_t>(got));
    }
    return read;
}

} // namespace

Napster::Napster(const Preferences* preferences)
    : endpoint(SOCK_STREAM), directory(SOCK_STREAM), preferences(preferences) {}

Napster::~Napster() {
    endpoint.Close();
    directory.Close();
}

char* Napster::GetServer(char* buffer) {
    if (buffer == nullptr)
        return nullptr;
    buffer[0] = '\0';
    char host[Preferences::kTextCapacity] = "localhost";
    unsigned short port = Preferences::kDefaultDirectoryPort;
    if (preferences != nullptr)
        preferences->GetServerHostPort(host, sizeof(host), &port);
    const Clock::time_point deadline = Clock::now() + std::chrono::microseconds(directoryTimeout);
    BNetAddress directoryAddress;
    failure = port == 0 ? B_BAD_VALUE : Quit() ? B_CANCELED : B_OK;
    if (failure == B_OK)
        failure = lookup.Resolve(host, port, directoryTimeout, directoryAddress);
    if (failure != B_OK)
        return nullptr;
    if (const status_t connect = directory.Connect(directoryAddress, Left(deadline));
        connect != B_OK) {
        failure = Quit() ? B_CANCELED : connect;
        directory.Close();
        return nullptr;
    }
    const DirectoryRead read = ReadDirectoryReply(directory, deadline);
    directory.Close();
    const std::string& reply = read.reply;

    const std::optional<HostPort> index = read.timedOut ? std::nullopt : ParseDirectoryReply(reply);
    const std::string text =
        index ? index->host + ":" + std::to_string(index->port) : std::string();
    if (!index || text.size() >= DIRECTORY_REPLY_MAX) {
        // A reply cut short by the time-out is a time-out, even one that
        // reads as an address ("127.0.0.1:88" of "127.0.0.1:8888"); an
        // unreadable whole one names no index server.
        failure = Quit()                                 ? B_CANCELED
                  : read.timedOut || Left(deadline) == 0 ? B_TIMED_OUT
                  : !reply.empty()                       ? B_BAD_DATA
                                                         : B_CONNECTION_RESET;
        return nullptr;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return buffer;
}

void Napster::Connect(const char* host, long port) {
    connected = false;
    const Clock::time_point deadline = Clock::now() + std::chrono::microseconds(connectTimeout);
    failure = Quit() ? B_CANCELED : port <= 0 || port > 65535 ? B_BAD_VALUE : B_OK;
    if (failure == B_OK)
        failure = lookup.Resolve(host, static_cast<unsigned short>(port), connectTimeout, address);
    if (failure != B_OK)
        return;
    const status_t connect = endpoint.Connect(address, Left(deadline));
    failure = Quit() ? B_CANCELED : connect;
    connected = failure == B_OK;
}

void Napster::Send(const char* text, unsigned short type) {
    const std::string_view payload = Text(text);
    (void)SendFrame(type, payload.data(), payload.size());
}

status_t Napster::SendFrame(unsigned short type, const void* payload, size_t length) {
    if (length > kMaxFramePayload || (payload == nullptr && length > 0))
        return B_BAD_VALUE;
    const std::optional<std::string> frame =
        FormatFrame(type, std::string_view(static_cast<const char*>(payload), length));
    if (!frame)
        return B_BAD_VALUE;
    return SendFrames(*frame);
}

status_t Napster::SendFrames(std::string_view frames) {
    if (frames.empty())
        return B_OK;
    std::lock_guard<std::mutex> lock(sendLock);
    const int32 sent = endpoint.Send(frames.data(), frames.size());
    if (sent < 0)
        return sent;
    return static_cast<size_t>(sent) == frames.size() ? B_OK : B_ERROR;
}

void Napster::Login(const char* user, const char* password, const char* port, const char* client,
                    const char* connection) {
    const std::string payload =
        FormatLogin(Text(user), Text(password), Text(port), Text(client), Text(connection));
    (void)SendFrame(MT_LOGIN, payload.data(), payload.size());
}

void Napster::FirstLogin(const char* user, const char* password, const char* port,
                         const char* client, const char* connection, const char* email) {
    const std::string payload = FormatNewUser(Text(user), Text(password), Text(port), Text(client),
                                              Text(connection), Text(email));
    (void)SendFrame(MT_NEW_USER, payload.data(), payload.size());
}

void Napster::Register(const char* user) {
    const std::string payload = FormatNickCheck(Text(user));
    (void)SendFrame(MT_NICK_CHECK, payload.data(), payload.size());
}

bool Napster::Quit() {
    return quitFlag.load();
}

void Napster::Disconnect() {
    quitFlag = true;
    connected = false;
    // Close wakes a loop blocked in Receive or Send; it takes no lock, so a
    // send stuck on a full connection cannot hold it up.
    endpoint.Close();
    directory.Close();
    lookup.Abandon();
}

bool Napster::UploadFile(const char* path) {
    BFile file(path, B_READ_ONLY);
    return file.InitCheck() == B_OK;
}
