#pragma once

#include <atomic>
#include <mutex>
#include <string_view>

#include "kits/net/NetAddress.h"
#include "kits/net/NetEndpoint.h"
#include "kits/storage/Entry.h"
#include "kits/support/SupportDefs.h"
#include "server/HostLookup.h"

class Preferences;

// The program's end of its connection to an index server: the directory
// query, the connection, framing, and the account messages. One object per
// connect command; it stays alive for the rest of the run once created.
class Napster {
public:
    static constexpr unsigned short DIRECTORY_PORT = 8875;
    static constexpr size_t DIRECTORY_REPLY_MAX = 30;

    // The directory server comes from preferences, the store the program
    // holds (the default directory server when null); it must outlive this.
    explicit Napster(const Preferences* preferences = nullptr);
    ~Napster();

    // How long the directory query may take, connect and reply together,
    // and how long the connect to the index server may take, in microseconds.
    static constexpr bigtime_t DIRECTORY_TIMEOUT = 15'000'000;
    static constexpr bigtime_t CONNECT_TIMEOUT = 15'000'000;

    // Asks the directory server named by the SERVER setting for an index
    // server. buffer holds at least DIRECTORY_REPLY_MAX bytes; on success it
    // holds "address:port" and is returned; on any failure (no connection, no
    // reply within directoryTimeout, the look-up of its name included, no
    // address:port, Disconnect) null.
    // Runs on the connecting thread; blocks.
    [[nodiscard]] char* GetServer(char* buffer);
    // Runs on the connecting thread. Sets connected exactly when host was
    // looked up and the connection to host:port succeeded, both within
    // connectTimeout. Blocks; Disconnect abandons it.
    void Connect(const char* host, long port);
    // Frames text with type and writes the whole frame; a text of 65,536
    // bytes or more is not sent. Any thread.
    void Send(const char* text, unsigned short type);
    // Writes one whole frame; all writers of endpoint serialise here. Any thread.
    status_t SendFrame(unsigned short type, const void* payload, size_t length);
    // Writes frames, whole frames laid end to end, in one write under the
    // same lock, so that no other writer's frame comes between them (a
    // FrameBatch gathers them). Any thread.
    status_t SendFrames(std::string_view frames);
    void Login(const char* user, const char* password, const char* port, const char* client,
               const char* connection);
    void FirstLogin(const char* user, const char* password, const char* port, const char* client,
                    const char* connection, const char* email);
    void Register(const char* user);
    bool Quit();
    // Sets the quit flag and closes the connection (and a directory query
    // under way), which wakes both loops and a connect or a look-up that
    // waits. Any thread.
    void Disconnect();

    // True when the shared file at path opens for reading; sends nothing,
    // the caller sends the one 608 acknowledgement.
    bool UploadFile(const char* path);

    BNetAddress address;
    BNetEndpoint endpoint;
    // The directory query's connection; used once, by GetServer.
    BNetEndpoint directory;
    const Preferences* preferences;
    std::atomic<bool> connected{false};
    // Why the last GetServer or Connect failed (B_OK after one that did
    // not): B_CONNECTION_REFUSED, B_TIMED_OUT, B_NAME_NOT_FOUND, B_CANCELED,
    // B_CONNECTION_RESET when the directory server closed without a reply,
    // B_BAD_DATA when its reply named no index server, B_BAD_VALUE for a
    // setting that names no port, or another network status.
    std::atomic<status_t> failure{B_OK};
    std::atomic<bool> quitFlag{false};
    // Looks up the names of the directory and index servers; tests hand it
    // a resolver of their own.
    HostLookup lookup;
    // Tests shorten them to see silent servers fail quickly.
    bigtime_t directoryTimeout = DIRECTORY_TIMEOUT;
    bigtime_t connectTimeout = CONNECT_TIMEOUT;

private:
    std::mutex sendLock;
};
