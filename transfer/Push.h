#pragma once

#include <atomic>
#include <string>

#include "kits/net/NetEndpoint.h"
#include "transfer/PeerProtocol.h"

class TransferHost;

// One push, the SEND exchange from the holder's side: this program takes no
// connections, so it connects out to the downloader the server named (501),
// reads its greeting, offers the file, reads the offset it answers and sends
// the file from there, with the server notices and the window of a served
// GET.
class Push {
public:
    // path is the shared file that order names.
    Push(TransferHost* host, PushOrder order, std::string path);

    // Runs on the push thread; returns when the push has ended, having
    // logged how.
    void Run();
    // Any thread: ends the push by closing its connection.
    void Cancel();
    // Any thread: the file has begun to go out; from then on the push counts
    // among the running uploads.
    bool Sending() const { return sending.load(); }

private:
    // The offset the downloader answers; false, with an error line, when it
    // answers nothing in time or something else than digits.
    bool ReadOffset(uint32_t& offset);
    void Fail(const std::string& reason);

    TransferHost* host;
    PushOrder order;
    std::string path;
    std::atomic<bool> cancelled{false};
    std::atomic<bool> sending{false};
    BNetEndpoint endpoint;
};
