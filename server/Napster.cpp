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
std::string ReadDirectoryReply(BNetEndpoint& endpoint, Clock::time_point deadline) {
    std::string reply;
    char chunk[Napster::DIRECTORY_REPLY_MAX];
    while (reply.size() < Napster::DIRECTORY_REPLY_MAX && reply.find('\n') == std::string::npos) {
        const bigtime_t left = Left(deadline);
        if (left <= 0 || !endpoint.IsDataPending(left))
            break;
        const int32 got = endpoint.Receive(chunk, Napster::DIRECTORY_REPLY_MAX - reply.size());
        if (got <= 0)
            break;
        reply.append(chunk, static_cast<size_t>(got));
    }
    return reply;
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
    if (port == 0 || Quit() ||
        lookup.Resolve(host, port, directoryTimeout, directoryAddress) != B_OK)
        return nullptr;
    if (directory.Connect(directoryAddress, Left(deadline)) != B_OK) {
        directory.Close();
        return nullptr;
    }
    const std::string reply = ReadDirectoryReply(directory, deadline);
    directory.Close();

    const std::optional<HostPort> index = ParseDirectoryReply(reply);
    if (!index)
        return nullptr;
    const std::string text = index->host + ":" + std::to_string(index->port);
    if (text.size() >= DIRECTORY_REPLY_MAX)
        return nullptr;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return buffer;
}

void Napster::Connect(const char* host, long port) {
    connected = false;
    const Clock::time_point deadline = Clock::now() + std::chrono::microseconds(connectTimeout);
    if (Quit() ||
        lookup.Resolve(host, static_cast<unsigned short>(port), connectTimeout, address) != B_OK)
        return;
    connected = endpoint.Connect(address, Left(deadline)) == B_OK && !Quit();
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
