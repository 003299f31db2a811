// The server connection's reading side: the input is the byte stream an
// index server sends. A main window reads it with its incoming loop over a
// loopback connection and dispatches every frame it reads, as it does when
// connected.
//
// The harness keeps the window from reaching outside: downloads count as
// full, so no 204 connects to the address it names, and the two replies that
// wait for the user (name taken, name invalid) are given an unknown type.
// To know when every frame has been read, the harness completes a last
// partial frame with zero bytes and ends the stream with a name-free reply,
// which the window answers with its new-user login: once as many of those
// have come back as the stream held name-free replies, the stream has been
// read, and the server side closes.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "FuzzCheck.h"
#include "app/LogWindow.h"
#include "core/ClientCore.h"
#include "kits/app/Application.h"
#include "kits/interface/TextView.h"
#include "kits/kernel/OS.h"
#include "kits/net/NetAddress.h"
#include "kits/net/NetEndpoint.h"
#include "server/CommsLoops.h"
#include "server/MessageTypes.h"
#include "server/Napster.h"

namespace {

std::string home;
BApplication* application = nullptr;
LogWindow* window = nullptr;
BNetEndpoint* listener = nullptr;
unsigned short listenerPort = 0;

void RemoveHome() {
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
}

// The stream as the window will read it, and the number of name-free
// replies it holds, its closing one included.
struct Script {
    std::string stream;
    size_t nickFreeCount = 0;
};

Script Prepare(const uint8_t* data, size_t size) {
    Script script;
    script.stream.assign(reinterpret_cast<const char*>(data), size);
    std::string& s = script.stream;
    size_t pos = 0;
    while (pos < s.size()) {
        if (s.size() - pos < 4)
            s.append(4 - (s.size() - pos), '\0');
        const size_t length = static_cast<unsigned char>(s[pos]) |
                              (static_cast<size_t>(static_cast<unsigned char>(s[pos + 1])) << 8);
        const unsigned type = static_cast<unsigned char>(s[pos + 2]) |
                              (static_cast<unsigned>(static_cast<unsigned char>(s[pos + 3])) << 8);
        if (type == MT_NICK_TAKEN || type == MT_NICK_INVALID) {
            s[pos + 2] = 11;
            s[pos + 3] = 0;
        }
        if (type == MT_NICK_FREE)
            ++script.nickFreeCount;
        pos += 4 + length;
        if (pos > s.size())
            s.append(pos - s.size(), '\0');
    }
    s.append(std::string("\0\0", 2) + static_cast<char>(MT_NICK_FREE) + '\0');
    ++script.nickFreeCount;
    return script;
}

bool ReadExactly(BNetEndpoint& endpoint, void* buffer, size_t size) {
    size_t got = 0;
    while (got < size) {
        const int32 n = endpoint.Receive(static_cast<char*>(buffer) + got, size - got);
        if (n <= 0)
            return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

// Empties what the dispatch left behind that would otherwise grow from one
// input to the next: the log and the queued server messages.
void Tidy() {
    if (window->Lock()) {
        window->logView->SetText("");
        window->Unlock();
    }
    window->core->outbox.Hold();
    window->core->outbox.Open();
    while (window->core->outbox.Count() > 0) {
        if (!window->core->outbox.WaitForMessage())
            break;
        window->core->outbox.Sent();
    }
    window->core->outbox.Close();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/quaver-fuzz-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr)
        std::abort();
    home = name.data();
    // The share scan traces every folder to standard output.
    if (std::freopen("/dev/null", "w", stdout) == nullptr)
        std::abort();
    std::atexit(RemoveHome);
    std::filesystem::create_directories(home + "/share");
    std::filesystem::create_directories(home + "/downloads");
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    {
        std::ofstream file(home + "/Quaver.prefs", std::ios::binary);
        file << "USER=fuzzer\nPASSWORD=secret\nPORT=0\nCONNECTION=4\nEMAIL=fuzzer@example.org"
             << "\nSHAREDIR=" << home << "/share\nDLPATH=" << home << "/downloads\n.";
    }

    application = new BApplication("application/x-vnd.Fernhill-Quaver");
    window = new LogWindow(BRect(100, 100, 600, 400), "Quaver", B_DOCUMENT_WINDOW_LOOK,
                           B_NORMAL_WINDOW_FEEL, 0, B_CURRENT_WORKSPACE);
    window->core->downloadCount = 1000;

    listener = new BNetEndpoint();
    if (listener->Bind(BNetAddress("127.0.0.1", 0)) != B_OK || listener->Listen() != B_OK)
        std::abort();
    listenerPort = listener->LocalAddr().Port();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Script script = Prepare(data, size);

    auto connection = std::make_unique<Napster>();
    connection->Connect("127.0.0.1", listenerPort);
    FUZZ_CHECK(connection->connected);
    std::unique_ptr<BNetEndpoint> server(listener->Accept(10000));
    FUZZ_CHECK(server != nullptr);
    window->core->napster = connection.get();
    window->core->disconnecting = false;

    const thread_id reader = spawn_thread(InCommsLoop, "Communications In Thread", B_LOW_PRIORITY,
                                          static_cast<CommsLoopHost*>(window->core.get()));
    FUZZ_CHECK(reader > 0);
    FUZZ_CHECK(resume_thread(reader) == B_OK);
    std::thread writer([&] { (void)server->Send(script.stream.data(), script.stream.size()); });

    size_t answers = 0;
    while (answers < script.nickFreeCount) {
        unsigned char header[4];
        FUZZ_CHECK(ReadExactly(*server, header, sizeof header));
        const size_t length = header[0] | (header[1] << 8);
        std::string payload(length, '\0');
        FUZZ_CHECK(ReadExactly(*server, payload.data(), length));
        if ((header[2] | (header[3] << 8)) == MT_NEW_USER)
            ++answers;
    }
    writer.join();
    server->Close();
    // A loop that has already ended has no record left to wait on.
    status_t ignored = B_OK;
    const status_t waited = wait_for_thread(reader, &ignored);
    FUZZ_CHECK(waited == B_OK || waited == B_BAD_THREAD_ID);

    window->core->napster = nullptr;
    Tidy();
    return 0;
}
