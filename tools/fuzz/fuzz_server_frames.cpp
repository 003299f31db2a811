// The server connection's reading side: the input is the byte stream an
// index server sends. A client core, with no window, connects to a loopback
// server that sends the stream, ends it and reads whatever the core sends
// back; every frame goes through the core's own loops and dispatcher.
//
// What the core reports goes to stubs of its seams (the log, the search
// results, the registration prompt, the people windows, the transfer-window
// factory, which opens no window), so that every handler runs and none waits
// for a user. Nothing leaves the machine: each 204 that the core would
// follow is rewritten to name 127.0.0.1 and a local port: a stub peer that
// serves a short file, or, in half of the inputs, for odd ports a bound port
// that nobody listens on. The shared folder stays empty, so no upload is
// ever acknowledged and no push order (501) passes its check to connect.
//
// After each input: the incoming loop has ended by itself at the end of the
// stream, every complete frame reached its handler once, the search the
// harness started took at most its maximum of results and none after its
// end, no line or result is larger than a frame can make it, and after Shutdown no thread of the
// core is left. Inputs of odd length wait for their downloads to end before
// the core is shut down, and each must then have stored the whole file; the
// others shut the core down while downloads may still run, and each file
// must hold a start of it.

#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "FuzzCheck.h"
#include "FuzzCore.h"
#include "core/ClientCore.h"
#include "kits/kernel/OS.h"
#include "kits/net/NetAddress.h"
#include "kits/net/NetEndpoint.h"
#include "people/PeopleSink.h"
#include "search/SearchResultsSink.h"
#include "server/ConnectionObserver.h"
#include "server/LogSink.h"
#include "server/MessageTypes.h"
#include "server/ServerProtocol.h"
#include "services/session/RegistrationPrompt.h"
#include "settings/Preferences.h"
#include "transfer/Download.h"
#include "transfer/PeerProtocol.h"
#include "transfer/TransferWindowFactory.h"

namespace {

using fuzz_core::AppendRawFrame;
// What the stub peer serves for every GET: the size reply and the data.
constexpr std::string_view kServedFile = "hello";
// The search the harness runs while the stream is read, and its maximum.
constexpr const char* kSearch = "FILENAME CONTAINS \"song\" MAX_RESULTS 3";
constexpr size_t kSearchMax = 3;
// A line names at most one frame's payload and a few words about it.
constexpr size_t kMaxLine = kMaxFramePayload + 256;

// Runs on the core's threads; read by the harness once they have ended.
class Recorder : public LogSink,
                 public SearchResultsSink,
                 public ConnectionObserver,
                 public RegistrationPrompt,
                 public TransferWindowFactory,
                 public PeopleSink {
public:
    void Reset() {
        std::lock_guard<std::mutex> hold(lock);
        lines = results = unlocks = logins = ended = prompts = windows = people = pushes = 0;
        closedLines = ignoredOffers = 0;
        incomingThread = 0;
        downloadThreads.clear();
    }

    // Any thread.
    void LogMessage(const char* text, unsigned short kind) override {
        FUZZ_CHECK(text != nullptr);
        FUZZ_CHECK(kind <= LOG_PLAIN);
        FUZZ_CHECK(std::strlen(text) <= kMaxLine);
        std::lock_guard<std::mutex> hold(lock);
        ++lines;
        if (std::strcmp(text, "Server connection closed") == 0) {
            ++closedLines;
            incomingThread = find_thread(nullptr);
        }
        if (std::strcmp(text, "Asking Remote client for file") == 0)
            ++pushes;
        if (std::strncmp(text, "Ignored An Offer Of ", 20) == 0)
            ++ignoredOffers;
    }
    // Runs on the incoming thread.
    void AddResult(const char* line) override {
        FUZZ_CHECK(line != nullptr && std::strlen(line) <= kMaxFramePayload);
        std::lock_guard<std::mutex> hold(lock);
        ++results;
    }
    // Runs on the incoming thread.
    void UnlockFind() override {
        std::lock_guard<std::mutex> hold(lock);
        ++unlocks;
    }
    // Any thread.
    void ConnectionChanged(bool connected) override {
        std::lock_guard<std::mutex> hold(lock);
        if (connected) {
            ++logins;
        } else {
            ++ended;
            changed.notify_all();
        }
    }
    // Runs on the incoming thread; a user would answer, the stub returns.
    void AskForRegistration(const char* reason) override {
        FUZZ_CHECK(reason != nullptr && reason[0] != '\0');
        std::lock_guard<std::mutex> hold(lock);
        ++prompts;
    }
    // Runs on a download thread.
    DownloadWindow* OpenTransferWindow(const char* title) override {
        FUZZ_CHECK(title != nullptr);
        std::lock_guard<std::mutex> hold(lock);
        ++windows;
        downloadThreads.push_back(find_thread(nullptr));
        return nullptr;
    }
    // The row's window is the one above: none.
    std::unique_ptr<TransferRowObserver> OpenTransferRow(const char* title, const char*,
                                                         float) override {
        (void)OpenTransferWindow(title);
        return nullptr;
    }

    // PeopleSink; runs on the incoming thread.
    void AddBrowseEntry(const BrowseEntry&) override { Person(); }
    void EndBrowse(const std::string&) override { Person(); }
    void UserOffline(const std::string&) override { Person(); }
    void UserOnline(const std::string&, int32) override { Person(); }
    void PrivateMessageReceived(const std::string&, const std::string&) override { Person(); }
    void AddChannel(const ChannelListEntry&) override { Person(); }
    void EndChannelList() override { Person(); }
    void ChannelJoined(const std::string&) override { Person(); }
    void ChannelMemberSeen(const ChannelMember&, bool) override { Person(); }
    void ChannelMemberLeft(const ChannelMember&) override { Person(); }
    void ChannelTopicSet(const ChannelTopic&) override { Person(); }
    void ChannelSaid(const ChannelMessage&) override { Person(); }
    void ChannelParted(const std::string&) override { Person(); }

    // Waits until the incoming loop has reported its end; false when it did
    // not within the generous bound.
    bool WaitForEnd() {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, std::chrono::seconds(8), [this] { return ended > 0; });
    }

    std::mutex lock;
    std::condition_variable changed;
    size_t lines = 0, closedLines = 0, results = 0, unlocks = 0, logins = 0, ended = 0, prompts = 0,
           windows = 0, people = 0, pushes = 0, ignoredOffers = 0;
    // The threads that reported the end of the stream and opened transfer
    // windows; each must have been joined by Shutdown.
    thread_id incomingThread = 0;
    std::vector<thread_id> downloadThreads;

private:
    void Person() {
        std::lock_guard<std::mutex> hold(lock);
        ++people;
    }
};

// The stream as the core will read it, and how many complete frames of
// each kind it holds.
struct Script {
    std::string stream;
    // Downloads are waited for before Shutdown, and all go to the stub peer.
    bool patient = false;
    size_t frames = 0, logins = 0, results = 0, ends = 0, refusals = 0, pushes = 0, fetches = 0;
    // Every 204 the core can read: the harness asks for no download, so the
    // core must ignore each of them.
    size_t offers = 0;
    // The results the running search may take: those before its end, up
    // to its maximum.
    size_t admitted = 0;
};

// A peer on 127.0.0.1 for one input: serves each download in turn, the
// greeting, then the size reply and data once the request has come, and
// records where each connection it served came from.
class StubPeer {
public:
    StubPeer() {
        if (endpoint.Bind(BNetAddress("127.0.0.1", 0)) != B_OK || endpoint.Listen(16) != B_OK)
            std::abort();
        port = endpoint.LocalAddr().Port();
        thread = std::thread([this] { Serve(); });
    }
    ~StubPeer() {
        endpoint.Close();
        thread.join();
    }

    // Whether any connection but the harness's last one reached the peer.
    // Called once the core has been shut down (every thread it started has
    // been joined, so every connect it made has been queued): a connection
    // of the harness's own goes in behind them, and once the peer has served
    // it, the peer has seen all that came before. False (and a fault) also
    // when that connection was not served within the generous bound.
    bool OnlyTheLastConnected() {
        BNetEndpoint last;
        FUZZ_CHECK(last.Connect(BNetAddress("127.0.0.1", port)) == B_OK);
        const unsigned short mark = last.LocalAddr().Port();
        last.Close();
        std::unique_lock<std::mutex> hold(lock);
        FUZZ_CHECK(changed.wait_for(hold, std::chrono::seconds(8), [&] {
            return std::find(served.begin(), served.end(), mark) != served.end();
        }));
        return served.size() == 1;
    }

    unsigned short port = 0;

private:
    // Runs on the stub peer's thread.
    void Serve() {
        for (;;) {
            std::unique_ptr<BNetEndpoint> client(endpoint.Accept(-1));
            if (client == nullptr)
                return;
            const unsigned short from = client->RemoteAddr().Port();
            ServeOne(*client);
            std::lock_guard<std::mutex> hold(lock);
            served.push_back(from);
            changed.notify_all();
        }
    }

    // Runs on the stub peer's thread; returns once the client has closed.
    static void ServeOne(BNetEndpoint& client) {
        char buffer[512];
        if (client.Send("1", 1) == 1) {
            std::string request;
            while (request.size() < 8192 &&
                   !(std::count(request.begin(), request.end(), '"') >= 2 &&
                     request.ends_with(" 0"))) {
                const int32 got = client.Receive(buffer, sizeof buffer);
                if (got <= 0)
                    return;
                request.append(buffer, static_cast<size_t>(got));
            }
            if (request.starts_with("GET")) {
                const std::string reply =
                    std::to_string(kServedFile.size()) + std::string(kServedFile);
                (void)client.Send(reply.data(), reply.size());
            }
        }
        while (client.Receive(buffer, sizeof buffer) > 0) {
        }
    }

    BNetEndpoint endpoint;
    std::thread thread;
    std::mutex lock;
    std::condition_variable changed;
    // The port each connection served came from, in order.
    std::vector<unsigned short> served;
};

std::string home;
Preferences* prefs = nullptr;
Recorder* recorder = nullptr;
BNetEndpoint* listener = nullptr;
unsigned short listenerPort = 0;
// A bound port with no listener: a connect to it is refused at once.
BNetEndpoint* deadPort = nullptr;

// A 204 as the core reads it (up to its first zero byte), pointed at
// 127.0.0.1 and at the stub peer or the refusing port. A payload the core
// would not follow stays as it is.
std::string Localised(const std::string& payload, unsigned short peerPort, Script& script) {
    const std::string_view text(payload.c_str());
    const std::optional<DownloadInfo> info = ParseDownloadInfo(text);
    if (!info)
        return payload;
    ++script.offers;
    if (info->port <= 0) {
        ++script.pushes;
        return payload;
    }
    const unsigned short port =
        script.patient || info->port % 2 == 0 ? peerPort : deadPort->LocalAddr().Port();
    if (port == peerPort)
        ++script.fetches;
    const std::string local = *fuzz_core::OfferTo(payload, port);
    // Longer than a frame holds: nothing to follow.
    return local.size() <= kMaxFramePayload ? local : std::string("x");
}

Script Prepare(const uint8_t* data, size_t size, unsigned short peerPort) {
    Script script;
    script.patient = size % 2 == 1;
    const std::string input(reinterpret_cast<const char*>(data), size);
    size_t pos = 0;
    while (input.size() - pos >= 4) {
        const auto byte = [&](size_t i) { return static_cast<unsigned char>(input[pos + i]); };
        const size_t length = byte(0) | (static_cast<size_t>(byte(1)) << 8);
        const unsigned type = byte(2) | (static_cast<unsigned>(byte(3)) << 8);
        if (input.size() - pos - 4 < length)
            break;
        std::string payload = input.substr(pos + 4, length);
        pos += 4 + length;
        ++script.frames;
        switch (type) {
        case MT_LOGIN_ACK:
            // A login is acknowledged once: a repeated acknowledgement is
            // passed over.
            script.logins = 1;
            break;
        case MT_SEARCH_RESULT:
            ++script.results;
            if (script.ends == 0 && script.admitted < kSearchMax)
                ++script.admitted;
            break;
        case MT_SEARCH_END:
            ++script.ends;
            break;
        case MT_NICK_TAKEN:
        case MT_NICK_INVALID:
            ++script.refusals;
            break;
        case MT_DOWNLOAD_INFO:
            payload = Localised(payload, peerPort, script);
            break;
        default:
            break;
        }
        AppendRawFrame(script.stream, type, payload);
    }
    // A last frame cut short: the stream ends inside it.
    script.stream += input.substr(pos);
    return script;
}

// Every file the downloads left holds what the peer served (whole when
// whole is set, else a start of it); returns how many there were.
size_t CheckAndClearDownloads(bool whole) {
    const std::filesystem::path folder = home + "/downloads";
    size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file())
            continue;
        ++files;
        std::ifstream file(entry.path(), std::ios::binary);
        const std::string content((std::istreambuf_iterator<char>(file)),
                                  std::istreambuf_iterator<char>());
        FUZZ_CHECK(whole ? content == kServedFile : kServedFile.starts_with(content));
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    std::filesystem::create_directories(folder);
    return files;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    home = fuzz_core::MakeHome();
    listener = fuzz_core::LoopbackEndpoint(true);
    listenerPort = listener->LocalAddr().Port();
    deadPort = fuzz_core::LoopbackEndpoint(false);
    fuzz_core::WritePrefs(home, listenerPort, "HOTLIST=friend\n");
    prefs = new Preferences(nullptr);
    if (!prefs->InitPreferences())
        std::abort();
    recorder = new Recorder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto peer = std::make_unique<StubPeer>();
    const Script script = Prepare(data, size, peer->port);
    recorder->Reset();

    ClientCore::Seams seams;
    seams.log = recorder;
    seams.results = recorder;
    seams.registration = recorder;
    seams.transferWindows = recorder;
    seams.people = recorder;
    auto core = std::make_unique<ClientCore>(*prefs, seams, nullptr);
    core->GetSession().AddConnectionObserver(recorder);
    core->GetSession().SetRegistered(true);
    core->GetSession().Connect();
    std::unique_ptr<BNetEndpoint> server(listener->Accept(10000));
    FUZZ_CHECK(server != nullptr);
    // A search runs from before the first frame until the stream's first 202.
    core->GetSession().QueueServerMessage(kSearch, MT_SEARCH);

    // The server sends the stream and ends its side; what the core sends is
    // read until the core closes the connection, so that it never waits.
    std::thread writer([&] {
        (void)server->Send(script.stream.data(), script.stream.size());
        (void)::shutdown(server->Socket(), SHUT_WR);
    });
    std::thread drain([&] {
        char buffer[4096];
        while (server->Receive(buffer, sizeof buffer) > 0) {
        }
    });

    FUZZ_CHECK(recorder->WaitForEnd());
    writer.join();

    core->Shutdown();
    drain.join();
    server->Close();
    // No download was asked for: no offer, whatever it names, may make the
    // core connect to the peer.
    FUZZ_CHECK(peer->OnlyTheLastConnected());
    {
        std::lock_guard<std::mutex> hold(recorder->lock);
        FUZZ_CHECK(recorder->incomingThread > 0);
        std::vector<thread_id> seen = recorder->downloadThreads;
        seen.push_back(recorder->incomingThread);
        fuzz_core::CheckCoreJoined(seen);
    }
    FUZZ_CHECK(core->GetDownloads().Running() == 0);

    {
        std::lock_guard<std::mutex> hold(recorder->lock);
        FUZZ_CHECK(recorder->ended == 1);
        FUZZ_CHECK(recorder->closedLines == 1);
        FUZZ_CHECK(recorder->prompts == script.refusals);
        // Only the running search's results, and no more than it asked for.
        FUZZ_CHECK(recorder->results == script.admitted);
        FUZZ_CHECK(recorder->results <= kSearchMax);
        FUZZ_CHECK(recorder->logins == script.logins);
        FUZZ_CHECK(recorder->unlocks == script.logins + script.ends);
        // An offer of a download nobody asked for is ignored, with a line,
        // whatever it names: no push is asked for and no window opens.
        FUZZ_CHECK(recorder->ignoredOffers == script.offers);
        FUZZ_CHECK(recorder->pushes == 0);
        FUZZ_CHECK(recorder->windows == 0);
        FUZZ_CHECK(recorder->people <= script.frames);
        // A frame makes a few lines at most, however it reads.
        FUZZ_CHECK(recorder->lines <= 16 + 8 * script.frames);
    }
    core.reset();
    peer.reset();
    const size_t files = CheckAndClearDownloads(script.patient);
    // A download that stored its file had opened its window first.
    FUZZ_CHECK(files <= recorder->windows);
    if (script.patient)
        FUZZ_CHECK(files == recorder->windows);
    return 0;
}
