// The download path as a user takes it: a client core, with no window, logs
// in to a loopback index server and asks for one to four search results
// with RequestDownload, as the search window's Get does. The input decides
// the rest: how the server answers each download request (203) the core
// sends (offers that always name 127.0.0.1 and either the stub peer, a
// refusing port or no port at all, with their holder, name and digest
// mangled or not; 206, 620, 404 and 609 texts; nothing; a second offer),
// which requests the user cancels meanwhile, what the download folder
// already holds (final files and .part files of the same names), and how
// the stub peer on 127.0.0.1 behaves on each connection (its greeting, the
// size reply, digits or garbage, the data, short or with a surplus, cut
// anywhere, then a close or silence). Every wait of the transfers is cut to
// a few milliseconds with SetTimeouts, so that silence costs little.
//
// After each input, the core shut down: no thread of the core is left and
// every download thread was joined; downloadCount is 0; nothing was written
// outside the download folder, which holds only plain files; a file there
// without ".part" is either one that was there before, unchanged, or the
// file of one peer connection (each connection makes at most one): exactly
// the size its reply announced, its bytes what that peer sent from the
// offset the GET asked for, after the bytes of a .part that were there; each
// such file was reported Complete by the core, as the place its file is
// kept, and no transfer ended twice; every .part holds a
// start of what was sent for it, and a .part that was there before still
// starts with what it held unless it became whole; the server heard 219 no
// more often than 218 (as often, when every download ended before the core
// was shut down); and the log stays within a few lines per frame, request
// and connection.

#include <fuzzer/FuzzedDataProvider.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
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
#include "search/SearchResultsSink.h"
#include "server/ConnectionObserver.h"
#include "server/LogSink.h"
#include "server/MessageTypes.h"
#include "server/Napster.h"
#include "server/ServerProtocol.h"
#include "settings/Preferences.h"
#include "transfer/PeerProtocol.h"
#include "transfer/TransferEvent.h"
#include "transfer/TransferWindowFactory.h"

namespace {

namespace fs = std::filesystem;
using fuzz_core::AppendRawFrame;

// A line names at most one frame's payload and a few words about it.
constexpr size_t kMaxLine = kMaxFramePayload + 512;
// The connections the stub peer serves per input; later ones are closed
// at once.
constexpr size_t kMaxConnections = 12;
// What the harness waits for at the most before it calls a wait a fault:
// far beyond every time-out the core is given.
constexpr auto kBound = std::chrono::seconds(5);
// The text of the frame (621) the server sends after its answers: once it
// is logged, the core has acted on everything before it.
constexpr std::string_view kSync = "fuzz-sync-";

std::string Text(FuzzedDataProvider& in, size_t most) {
    std::string text = in.ConsumeRandomLengthString(most);
    text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
    return text;
}

// A text without quotes and zero bytes (and, for a nick, spaces).
std::string Word(FuzzedDataProvider& in, size_t most, bool spaces) {
    std::string text = Text(in, most);
    std::erase_if(text, [&](char c) { return c == '"' || (!spaces && c == ' '); });
    return text;
}

// How the stub peer behaves on one connection.
struct PeerPlan {
    enum class Greeting { One, Other, Close, Silent } greeting = Greeting::One;
    char greetingByte = '1';
    // The size reply: the digits of the file's size, of a number, or a text.
    enum class Size { File, Number, Text } size = Size::File;
    uint64_t number = 0;
    std::string text;
    // The data: the file from the GET's offset, or bytes of the input.
    bool fromFile = true;
    std::string data;
    size_t surplus = 0;
    // Where what would be sent is cut (beyond its end: nothing is cut).
    size_t cut = SIZE_MAX;
    size_t chunk = 1;
    // After sending: close, or stay silent until the downloader closes.
    bool linger = false;
};

// One frame of the server's answer to a download request.
struct AnswerFrame {
    enum class Kind { Offer, Refusal, QueueFull, Error, Accept, Text } kind = Kind::Offer;
    enum class Port { Peer, Refusing, Push, Broken } port = Port::Peer;
    bool otherHolder = false, otherName = false;
    std::string digest;
    std::string text;
};

struct Answer {
    std::vector<AnswerFrame> frames;
    // Then the user cancels this request (its id; 0 for none).
    uint64_t cancel = 0;
};

struct Request {
    std::string holder, name, size;
    // What the folder holds of it before: the final file and its .part under
    // the name and under its first alternative (bits 0 to 3).
    unsigned held = 0;
    std::string heldFinal;
    size_t heldPart = 0;
};

struct Plan {
    std::string file;
    std::vector<Request> requests;
    std::vector<Answer> answers;
    std::vector<PeerPlan> peers;
    bigtime_t stall = 10'000;
    // Every download is waited for before Shutdown; else the core is shut
    // down after rounds rounds of answers, whatever still runs.
    bool patient = true;
    int rounds = 0;
};

Plan Decode(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    Plan plan;
    // Choices of zero bytes (and of an input used up) are a plain
    // download: so the corpus starts from one.
    plan.patient = !in.ConsumeBool();
    plan.rounds = in.ConsumeIntegralInRange(0, 2);
    plan.stall = 1000 * ((in.ConsumeIntegralInRange<bigtime_t>(0, 27) + 7) % 28 + 3);
    plan.file = in.ConsumeRandomLengthString(256);
    // Large files now and then, so that data arrives in many blocks.
    const int repeat =
        in.ConsumeIntegralInRange(0, 3) == 3 ? in.ConsumeIntegralInRange(1, 2000) : 1;
    const std::string unit = plan.file;
    for (int i = 1; i < repeat; ++i)
        plan.file += unit;

    static const char* const kNames[] = {
        "Song.mp3",
        "C:\\Music\\Song.mp3",
        "Other.mp3",
        "../up.mp3",
        "a/b/../../c.mp3",
        "..",
        "",
        "noext",
        "dir\\",
        "Song.mp3.part",
    };
    const size_t requests = in.ConsumeIntegralInRange<size_t>(1, 4);
    for (size_t i = 0; i < requests; ++i) {
        Request request;
        request.holder = !in.ConsumeBool() ? "bob" : Word(in, 12, false);
        request.name = !in.ConsumeBool() ? kNames[in.ConsumeIntegralInRange<size_t>(0, 9)]
                                         : Word(in, 40, true);
        switch (in.ConsumeIntegralInRange(0, 3)) {
        case 0:
        case 1:
            request.size = std::to_string(plan.file.size());
            break;
        case 2:
            request.size = std::to_string(in.ConsumeIntegral<uint32_t>() % 4096);
            break;
        default:
            request.size = Word(in, 8, false);
            break;
        }
        request.held = in.ConsumeIntegralInRange(0, 15);
        request.heldFinal = Text(in, 16);
        request.heldPart = in.ConsumeIntegralInRange<size_t>(0, plan.file.size());
        plan.requests.push_back(std::move(request));
    }

    const size_t answers = (in.ConsumeIntegralInRange<size_t>(0, 8) + 1) % 9;
    for (size_t i = 0; i < answers; ++i) {
        Answer answer;
        const size_t frames = (in.ConsumeIntegralInRange<size_t>(0, 3) + 1) % 4;
        for (size_t f = 0; f < frames; ++f) {
            AnswerFrame frame;
            frame.kind = static_cast<AnswerFrame::Kind>(in.ConsumeIntegralInRange(0, 5));
            if (frame.kind == AnswerFrame::Kind::Offer && in.ConsumeBool())
                frame.kind = AnswerFrame::Kind::Offer;
            frame.port = static_cast<AnswerFrame::Port>(in.ConsumeIntegralInRange(0, 3));
            if (in.ConsumeIntegralInRange(0, 3) == 0)
                frame.port = AnswerFrame::Port::Peer;
            frame.otherHolder = in.ConsumeIntegralInRange(0, 7) == 7;
            frame.otherName = in.ConsumeIntegralInRange(0, 7) == 7;
            frame.digest = in.ConsumeIntegralInRange(0, 7) == 7 ? std::string(kFirewallError)
                                                                : Word(in, 32, false);
            frame.text = Text(in, 64);
            answer.frames.push_back(std::move(frame));
        }
        if (in.ConsumeIntegralInRange(0, 5) == 5)
            answer.cancel = in.ConsumeIntegralInRange<uint64_t>(1, requests + 1);
        plan.answers.push_back(std::move(answer));
    }

    const size_t peers = in.ConsumeIntegralInRange<size_t>(1, 4);
    for (size_t i = 0; i < peers; ++i) {
        PeerPlan peer;
        peer.greeting = static_cast<PeerPlan::Greeting>(in.ConsumeIntegralInRange(0, 3));
        if (in.ConsumeBool())
            peer.greeting = PeerPlan::Greeting::One;
        peer.greetingByte = static_cast<char>(in.ConsumeIntegral<uint8_t>());
        peer.size = static_cast<PeerPlan::Size>(in.ConsumeIntegralInRange(0, 2));
        if (in.ConsumeBool())
            peer.size = PeerPlan::Size::File;
        peer.number = in.ConsumeBool() ? in.ConsumeIntegral<uint64_t>()
                                       : in.ConsumeIntegralInRange<uint64_t>(0, 600);
        peer.text = in.ConsumeRandomLengthString(24);
        peer.fromFile = in.ConsumeIntegralInRange(0, 3) != 3;
        peer.data = in.ConsumeRandomLengthString(128);
        peer.surplus = in.ConsumeBool() ? 0 : in.ConsumeIntegralInRange<size_t>(0, 64);
        peer.cut = !in.ConsumeBool() ? SIZE_MAX : in.ConsumeIntegralInRange<size_t>(0, 700);
        peer.chunk = in.ConsumeIntegralInRange<size_t>(1, 4096);
        peer.linger = in.ConsumeBool();
        plan.peers.push_back(std::move(peer));
    }
    return plan;
}

// Runs on the core's threads and the harness's; read once they have ended.
class Recorder : public LogSink,
                 public SearchResultsSink,
                 public ConnectionObserver,
                 public TransferObserver,
                 public TransferWindowFactory {
public:
    void Reset() {
        std::lock_guard<std::mutex> hold(lock);
        lines = logins = synced = 0;
        completed.clear();
        ended.clear();
        downloadThreads.clear();
    }

    // Any thread.
    void LogMessage(const char* text, unsigned short kind) override {
        FUZZ_CHECK(text != nullptr);
        FUZZ_CHECK(kind <= LOG_PLAIN);
        const std::string_view line(text);
        FUZZ_CHECK(line.size() <= kMaxLine);
        std::lock_guard<std::mutex> hold(lock);
        ++lines;
        if (line.starts_with(kSync)) {
            size_t number = 0;
            const std::string_view digits = line.substr(kSync.size());
            (void)std::from_chars(digits.data(), digits.data() + digits.size(), number);
            synced = std::max(synced.load(), number);
            changed.notify_all();
        }
    }
    // Runs on the incoming thread.
    void AddResult(const char*) override {}
    void UnlockFind() override {}
    void ConnectionChanged(bool connected) override {
        std::lock_guard<std::mutex> hold(lock);
        if (connected)
            ++logins;
        changed.notify_all();
    }
    // Runs on a download thread, or on the harness's for the Get's events.
    void TransferChanged(const TransferEvent& event) override {
        FUZZ_CHECK(event.id != 0);
        const thread_id self = find_thread(nullptr);
        std::lock_guard<std::mutex> hold(lock);
        if (self != harnessThread)
            downloadThreads.push_back(self);
        // A transfer that finished stays as it finished (a later event may
        // only add a note, as the digest check does): a failed try that is
        // retried is no end. Only a complete one has its file.
        const auto before = ended.find(event.id);
        FUZZ_CHECK(before == ended.end() || before->second == event.state);
        if (IsFinished(event.state))
            ended[event.id] = event.state;
        if (event.state == TransferState::Complete)
            completed[event.id] = event.localPath;
    }
    // Runs on a download thread (the Get's rows are opened on the harness's).
    DownloadWindow* OpenTransferWindow(const char* title) override {
        FUZZ_CHECK(title != nullptr);
        const thread_id self = find_thread(nullptr);
        std::lock_guard<std::mutex> hold(lock);
        if (self != harnessThread)
            downloadThreads.push_back(self);
        return nullptr;
    }
    // The row's window is the one above: none.
    std::unique_ptr<TransferRowObserver> OpenTransferRow(const char* title, const char*,
                                                         float) override {
        (void)OpenTransferWindow(title);
        return nullptr;
    }

    // Waits until done holds, woken by each line and rechecking each
    // millisecond for what no line announces (the core's counters); false
    // when it did not within the bound. done runs without the lock.
    bool WaitFor(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + kBound;
        while (!done()) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::unique_lock<std::mutex> hold(lock);
            changed.wait_for(hold, std::chrono::milliseconds(1));
        }
        return true;
    }

    std::mutex lock;
    std::condition_variable changed;
    size_t lines = 0;
    std::atomic<size_t> logins{0}, synced{0};
    // Where each download reported Complete keeps its file, as the core
    // reported it (never read from the log, whose lines carry the names the
    // input chose).
    std::map<uint64, std::string> completed;
    std::map<uint64, TransferState> ended;
    std::vector<thread_id> downloadThreads;
    thread_id harnessThread = 0;
};

// What the stub peer sent on one connection after reading its GET.
struct Served {
    bool requested = false;
    uint64_t offset = 0;
    std::string sent;
};

// A peer on 127.0.0.1 for one input: each connection gets a thread of its
// own and the behaviour of the next peer plan, in turn.
class StubPeer {
public:
    StubPeer(const Plan& plan) : plan(plan) {
        endpoint.reset(fuzz_core::LoopbackEndpoint(true));
        port = endpoint->LocalAddr().Port();
        acceptor = std::thread([this] { AcceptAll(); });
    }
    ~StubPeer() {
        endpoint->Close();
        acceptor.join();
        {
            std::lock_guard<std::mutex> hold(lock);
            for (const auto& client : clients)
                client->Close();
        }
        for (std::thread& thread : threads)
            thread.join();
    }

    std::vector<Served> Log() {
        std::lock_guard<std::mutex> hold(lock);
        return served;
    }

    unsigned short port = 0;

private:
    // Runs on the stub peer's accepting thread.
    void AcceptAll() {
        for (;;) {
            BNetEndpoint* accepted = endpoint->Accept(-1);
            if (accepted == nullptr)
                return;
            std::shared_ptr<BNetEndpoint> client(accepted);
            std::lock_guard<std::mutex> hold(lock);
            if (clients.size() >= kMaxConnections) {
                client->Close();
                continue;
            }
            const size_t index = clients.size();
            clients.push_back(client);
            served.emplace_back();
            threads.emplace_back([this, client, index] {
                Serve(*client, plan.peers[index % plan.peers.size()], index);
            });
        }
    }

    // Runs on a connection's thread of the stub peer.
    void Serve(BNetEndpoint& client, const PeerPlan& peer, size_t index) {
        (void)client.SetSendTimeout(1'000'000);
        // Small pieces go out at once, not when the last is acknowledged
        // (which may take longer than the downloader's stall time-out).
        const int on = 1;
        (void)setsockopt(client.Socket(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        if (peer.greeting == PeerPlan::Greeting::Close)
            return client.Close();
        if (peer.greeting != PeerPlan::Greeting::Silent) {
            const char greeting =
                peer.greeting == PeerPlan::Greeting::One ? '1' : peer.greetingByte;
            if (client.Send(&greeting, 1) != 1)
                return;
        }
        std::optional<uint64_t> offset;
        std::string request;
        char buffer[4096];
        while (!offset && request.size() < 8192 && client.IsDataPending(1'000'000)) {
            const int32 got = client.Receive(buffer, sizeof buffer);
            if (got <= 0)
                return;
            request.append(buffer, static_cast<size_t>(got));
            offset = GetOffset(request);
        }
        if (!offset || peer.greeting == PeerPlan::Greeting::Silent)
            return WaitForClose(client);

        std::string reply;
        if (peer.size == PeerPlan::Size::File)
            reply = std::to_string(plan.file.size());
        else if (peer.size == PeerPlan::Size::Number)
            reply = std::to_string(peer.number);
        else
            reply = peer.text;
        if (!peer.fromFile)
            reply += peer.data;
        else if (*offset < plan.file.size())
            reply += plan.file.substr(*offset);
        reply += std::string(peer.surplus, 'S');
        reply = reply.substr(0, peer.cut);
        {
            std::lock_guard<std::mutex> hold(lock);
            served[index].requested = true;
            served[index].offset = *offset;
        }
        const size_t chunk = std::max(peer.chunk, reply.size() / 16 + 1);
        for (size_t at = 0; at < reply.size(); at += chunk) {
            const std::string piece = reply.substr(at, chunk);
            {
                // Recorded first: what a Send that fails part-way wrote is
                // not known, so the piece counts as sent.
                std::lock_guard<std::mutex> hold(lock);
                served[index].sent += piece;
            }
            if (client.Send(piece.data(), piece.size()) != static_cast<int32>(piece.size()))
                return;
        }
        if (peer.linger)
            WaitForClose(client);
    }

    // The offset of a whole GET request ("GET", user, quoted name, offset);
    // nothing while it is not whole.
    static std::optional<uint64_t> GetOffset(const std::string& request) {
        const size_t quote = request.rfind('"');
        if (!request.starts_with("GET") || quote == std::string::npos ||
            request.find('"') == quote || request.size() < quote + 3 || request[quote + 1] != ' ')
            return std::nullopt;
        uint64_t offset = 0;
        for (size_t i = quote + 2; i < request.size(); ++i) {
            if (request[i] < '0' || request[i] > '9' || i - quote > 20)
                return std::nullopt;
            offset = offset * 10 + static_cast<uint64_t>(request[i] - '0');
        }
        return offset;
    }

    static void WaitForClose(BNetEndpoint& client) {
        char buffer[512];
        while (client.IsDataPending(2'000'000) && client.Receive(buffer, sizeof buffer) > 0) {
        }
    }

    const Plan& plan;
    std::unique_ptr<BNetEndpoint> endpoint;
    std::thread acceptor;
    std::mutex lock;
    std::vector<std::shared_ptr<BNetEndpoint>> clients;
    std::vector<std::thread> threads;
    std::vector<Served> served;
};

// The index server's side of the connection: reads the core's frames.
class ServerSide {
public:
    explicit ServerSide(BNetEndpoint& socket) : socket(socket) {}

    // The frames that have arrived by now, or until the end of the stream
    // when all is set.
    std::vector<std::pair<unsigned, std::string>> Read(bool all) {
        char buffer[4096];
        while (all || socket.IsDataPending(0)) {
            const int32 got = socket.Receive(buffer, sizeof buffer);
            if (got <= 0)
                break;
            bytes.append(buffer, static_cast<size_t>(got));
        }
        std::vector<std::pair<unsigned, std::string>> frames;
        while (bytes.size() >= 4) {
            const auto at = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
            const size_t length = at(0) | (static_cast<size_t>(at(1)) << 8);
            if (bytes.size() < 4 + length)
                break;
            frames.emplace_back(at(2) | (at(3) << 8), bytes.substr(4, length));
            bytes.erase(0, 4 + length);
        }
        for (const auto& frame : frames) {
            starts += frame.first == MT_DOWNLOAD_START;
            ends += frame.first == MT_DOWNLOAD_END;
        }
        return frames;
    }

    bool Send(const std::string& stream) {
        for (size_t at = 0; at + 4 <= stream.size(); ++sentFrames)
            at += 4 + (static_cast<unsigned char>(stream[at]) |
                       (static_cast<size_t>(static_cast<unsigned char>(stream[at + 1])) << 8));
        return socket.Send(stream.data(), stream.size()) == static_cast<int32>(stream.size());
    }

    size_t starts = 0, ends = 0, sentFrames = 0;

private:
    BNetEndpoint& socket;
    std::string bytes;
};

std::string home;
fs::path downloads;
Preferences* prefs = nullptr;
Recorder* recorder = nullptr;
BNetEndpoint* listener = nullptr;
// A bound port with no listener: a connect to it is refused at once.
BNetEndpoint* deadPort = nullptr;

std::string Contents(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// Every path below home (folders end in '/') with the contents of files,
// but not the download folder, nor the cache where each login's share scan
// keeps its digests.
std::map<std::string, std::string> Tree() {
    std::map<std::string, std::string> tree;
    for (auto it = fs::recursive_directory_iterator(home); it != fs::end(it); ++it) {
        if (it->path() == downloads || it->path() == fs::path(home) / "cache") {
            it.disable_recursion_pending();
            continue;
        }
        tree[it->path().string() + (it->is_directory() ? "/" : "")] =
            it->is_regular_file() ? Contents(it->path()) : std::string();
    }
    return tree;
}

// The size a downloader reads from a size reply and the data after it;
// nothing when the reply is no size. Data that begins with a digit runs on
// from the size's digits: a reply that begins with the digits of the size
// the result announced is read as that size.
std::optional<std::pair<uint64_t, std::string_view>> ReadReply(std::string_view reply,
                                                               std::optional<uint64_t> announced) {
    if (announced && reply.starts_with(std::to_string(*announced)))
        return std::make_pair(*announced, reply.substr(std::to_string(*announced).size()));
    size_t digits = 0;
    uint64_t size = 0;
    while (digits < reply.size() && reply[digits] >= '0' && reply[digits] <= '9') {
        const uint64_t digit = static_cast<uint64_t>(reply[digits] - '0');
        if (size > (UINT64_MAX - digit) / 10)
            return std::nullopt;
        size = size * 10 + digit;
        ++digits;
    }
    if (digits == 0 || digits > 49)
        return std::nullopt;
    return std::make_pair(size, reply.substr(digits));
}

// What the folder's files may hold: a .part that was there, then what
// connections sent from the offsets they were asked for.
class Sources {
public:
    // announced: the sizes the requests' results announced.
    Sources(std::vector<std::string> parts, std::vector<Served> served,
            const std::vector<uint64_t>& announced)
        : parts(std::move(parts)), served(std::move(served)) {
        readings.push_back(std::nullopt);
        readings.insert(readings.end(), announced.begin(), announced.end());
    }

    // Whether text is a start of what could have been stored: a start of a
    // .part that was there, or the bytes of one connection from its offset
    // after a text that is itself such a start.
    bool Start(std::string_view text) const {
        if (text.empty())
            return true;
        for (const std::string& part : parts) {
            if (std::string_view(part).starts_with(text))
                return true;
        }
        for (const Served& one : served) {
            for (const std::optional<uint64_t>& reading : readings) {
                const auto reply = ReadReply(one.sent, reading);
                if (!one.requested || !reply || one.offset >= text.size())
                    continue;
                const std::string_view rest = text.substr(one.offset);
                if (reply->second.starts_with(rest) && one.offset + rest.size() <= reply->first &&
                    Start(text.substr(0, one.offset)))
                    return true;
            }
        }
        return false;
    }

    // Whether connection i could have stored text as a whole file: exactly
    // the size it announced, its data from the offset, after a start.
    bool Whole(size_t i, std::string_view text) const {
        const Served& one = served[i];
        for (const std::optional<uint64_t>& reading : readings) {
            const auto reply = ReadReply(one.sent, reading);
            if (one.requested && reply && reply->first == text.size() &&
                one.offset <= text.size() && reply->second.starts_with(text.substr(one.offset)) &&
                Start(text.substr(0, one.offset)))
                return true;
        }
        return false;
    }

    size_t Connections() const { return served.size(); }

private:
    std::vector<std::string> parts;
    std::vector<Served> served;
    std::vector<std::optional<uint64_t>> readings;
};

// Whether every file can be given a connection of its own that stored it
// (a matching by augmenting paths; both sides are small).
bool EachFromItsOwnConnection(const Sources& sources, const std::vector<std::string>& files) {
    std::vector<int> owner(sources.Connections(), -1);
    std::function<bool(size_t, std::vector<bool>&)> place = [&](size_t f, std::vector<bool>& seen) {
        for (size_t c = 0; c < owner.size(); ++c) {
            if (seen[c] || !sources.Whole(c, files[f]))
                continue;
            seen[c] = true;
            if (owner[c] < 0 || place(static_cast<size_t>(owner[c]), seen)) {
                owner[c] = static_cast<int>(f);
                return true;
            }
        }
        return false;
    };
    for (size_t f = 0; f < files.size(); ++f) {
        std::vector<bool> seen(owner.size(), false);
        if (!place(f, seen))
            return false;
    }
    return true;
}

// The folder as the input wants it before the first request: returns the
// files put there, by path; those ending in ".part" are .part files.
std::map<std::string, std::string> Prefill(const Plan& plan) {
    std::error_code ignored;
    fs::remove_all(downloads, ignored);
    fs::create_directories(downloads);
    std::map<std::string, std::string> held;
    for (const Request& request : plan.requests) {
        const std::optional<std::string> local = LocalName(request.name);
        if (!local)
            continue;
        const std::string names[] = {*local, NumberedName(*local, 1)};
        for (int n = 0; n < 2; ++n) {
            const fs::path final = downloads / names[n];
            const fs::path part = downloads / (names[n] + ".part");
            // A final name ending in ".part" would be another name's .part.
            if ((request.held >> (2 * n) & 1) != 0 && !names[n].ends_with(".part") &&
                !held.contains(final.string()))
                held[final.string()] = request.heldFinal;
            if ((request.held >> (2 * n + 1) & 1) != 0 && !held.contains(part.string()))
                held[part.string()] = plan.file.substr(0, request.heldPart);
        }
    }
    for (const auto& [path, content] : held) {
        std::ofstream file(path, std::ios::binary);
        file << content;
    }
    return held;
}

// The frames of one answer to the request text (holder "name").
std::string AnswerStream(const Answer& answer, const std::string& asked, unsigned short peerPort) {
    const size_t space = asked.find(' ');
    const std::string holder = asked.substr(0, space);
    const std::string quoted = space == std::string::npos ? "\"\"" : asked.substr(space + 1);
    std::string stream;
    for (const AnswerFrame& frame : answer.frames) {
        const std::string who = frame.otherHolder ? holder + "x" : holder;
        const std::string what = frame.otherName ? "\"x" + quoted.substr(1) : quoted;
        switch (frame.kind) {
        case AnswerFrame::Kind::Offer: {
            unsigned short port = peerPort;
            if (frame.port == AnswerFrame::Port::Refusing)
                port = deadPort->LocalAddr().Port();
            else if (frame.port == AnswerFrame::Port::Push)
                port = 0;
            std::string offer = who + " 1 1 " + what + " " + frame.digest + " 3";
            if (frame.port == AnswerFrame::Port::Broken)
                offer = who + " 1 x" + frame.text + " " + what;
            else
                offer = fuzz_core::OfferTo(offer, port).value_or(offer);
            AppendRawFrame(stream, MT_DOWNLOAD_INFO, offer.substr(0, kMaxFramePayload));
            break;
        }
        case AnswerFrame::Kind::Refusal:
            AppendRawFrame(stream, MT_DOWNLOAD_ERROR, who + " " + what);
            break;
        case AnswerFrame::Kind::QueueFull:
            AppendRawFrame(stream, MT_QUEUE_FULL, who + " " + what + " " + frame.text);
            break;
        case AnswerFrame::Kind::Error:
            AppendRawFrame(stream, MT_SERVER_ERROR, frame.digest + " " + who + " " + frame.text);
            break;
        case AnswerFrame::Kind::Accept:
            AppendRawFrame(stream, 609, who + " " + what);
            break;
        case AnswerFrame::Kind::Text:
            // Never the harness's own mark.
            AppendRawFrame(stream, MT_SERVER_TEXT, "." + frame.text);
            break;
        }
    }
    return stream;
}

std::string ResultLine(const Request& request) {
    return "\"" + request.name + "\" 0123456789abcdef0123456789abcdef " + request.size +
           " 128 44100 300 " + request.holder + " " + std::to_string(fuzz_core::kLoopback) + " 4";
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    home = fuzz_core::MakeHome();
    downloads = fs::path(home) / "downloads";
    listener = fuzz_core::LoopbackEndpoint(true);
    deadPort = fuzz_core::LoopbackEndpoint(false);
    fuzz_core::WritePrefs(home, listener->LocalAddr().Port(), "");
    prefs = new Preferences(nullptr);
    if (!prefs->InitPreferences())
        std::abort();
    recorder = new Recorder();
    recorder->harnessThread = find_thread(nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Plan plan = Decode(data, size);
    const std::map<std::string, std::string> held = Prefill(plan);
    const std::map<std::string, std::string> outside = Tree();
    recorder->Reset();
    auto peer = std::make_unique<StubPeer>(plan);

    ClientCore::Seams seams;
    seams.log = recorder;
    seams.results = recorder;
    seams.transferWindows = recorder;
    auto core = std::make_unique<ClientCore>(*prefs, seams, nullptr);
    core->GetSession().AddConnectionObserver(recorder);
    core->GetDownloads().AddObserver(recorder);
    core->GetSession().SetRegistered(true);
    TransferTimeouts timeouts;
    timeouts.stall = plan.stall;
    timeouts.requestDeadline = plan.stall;
    timeouts.pushAnswer = plan.stall;
    core->SetTimeouts(timeouts);
    core->GetSession().Connect();
    std::unique_ptr<BNetEndpoint> socket(listener->Accept(10000));
    FUZZ_CHECK(socket != nullptr);
    ServerSide server(*socket);
    std::string ack;
    AppendRawFrame(ack, MT_LOGIN_ACK, "fuzzer@example.org");
    FUZZ_CHECK(server.Send(ack));
    FUZZ_CHECK(recorder->WaitFor([] { return recorder->logins == 1; }));
    // What the core writes is readable here as soon as its write returns,
    // not held back until the server acknowledges the last frame: a round
    // below reads all the core sent once it has acted and no download runs.
    const int on = 1;
    FUZZ_CHECK(setsockopt(core->GetSession().CurrentConnection()->endpoint.Socket(), IPPROTO_TCP,
                          TCP_NODELAY, &on, sizeof on) == 0);

    for (const Request& request : plan.requests)
        core->GetDownloads().Request(ResultLine(request));

    // Rounds: once the core has acted on all the server sent and no
    // download runs, every request it will make is on the connection; the
    // server answers each with the next answer of the input.
    size_t answered = 0, synced = 0, cancels = 0;
    bool settled = false;
    for (int round = 0; plan.patient || round <= plan.rounds; ++round) {
        FUZZ_CHECK(recorder->WaitFor([&] { return recorder->synced >= synced; }));
        if (plan.patient)
            FUZZ_CHECK(recorder->WaitFor([&] {
                return core->GetDownloads().Running() == 0 &&
                       core->GetSession().ServerOutbox().Count() == 0;
            }));
        std::string stream;
        std::vector<uint64_t> cancelled;
        for (const auto& [type, payload] : server.Read(false)) {
            if (type != MT_DOWNLOAD_REQUEST || answered >= plan.answers.size())
                continue;
            const Answer& answer = plan.answers[answered++];
            stream += AnswerStream(answer, payload, peer->port);
            if (answer.cancel != 0)
                cancelled.push_back(answer.cancel);
        }
        if (stream.empty() && cancelled.empty()) {
            settled = plan.patient;
            break;
        }
        AppendRawFrame(stream, MT_SERVER_TEXT, std::string(kSync) + std::to_string(++synced));
        FUZZ_CHECK(server.Send(stream));
        for (const uint64_t id : cancelled) {
            core->GetDownloads().Cancel(id);
            ++cancels;
        }
    }

    std::thread drain([&] { (void)server.Read(true); });
    core->Shutdown();
    drain.join();
    socket->Close();
    {
        std::lock_guard<std::mutex> hold(recorder->lock);
        fuzz_core::CheckCoreJoined(recorder->downloadThreads);
    }
    FUZZ_CHECK(core->GetDownloads().Running() == 0);
    // 219 follows its 218; when the core was shut down with nothing
    // running, every 218 has had its 219.
    FUZZ_CHECK(server.ends <= server.starts);
    if (settled)
        FUZZ_CHECK(server.ends == server.starts);
    core.reset();
    const std::vector<Served> served = peer->Log();
    peer.reset();

    // Nothing was written outside the download folder.
    const std::map<std::string, std::string> after = Tree();
    for (const auto& [path, content] : after) {
        if (!outside.contains(path) || outside.at(path) != content)
            std::fprintf(stderr, "written outside the download folder: %s\n", path.c_str());
    }
    FUZZ_CHECK(after == outside);

    std::vector<std::string> parts;
    for (const auto& [path, content] : held) {
        if (path.ends_with(".part"))
            parts.push_back(content);
    }
    std::vector<uint64_t> announced;
    for (const Request& request : plan.requests) {
        uint64_t size = 0;
        const char* end = request.size.data() + request.size.size();
        if (const auto read = std::from_chars(request.size.data(), end, size);
            read.ec == std::errc() && read.ptr == end)
            announced.push_back(size);
    }
    const Sources sources(parts, served, announced);
    std::lock_guard<std::mutex> hold(recorder->lock);
    std::set<std::string> completed;
    for (const auto& [id, path] : recorder->completed)
        completed.insert(path);
    // Each path was reported complete by one transfer, and is a new file of
    // the folder.
    FUZZ_CHECK(completed.size() == recorder->completed.size());
    std::vector<std::string> whole;
    for (const std::string& path : completed) {
        FUZZ_CHECK(fs::path(path).parent_path() == downloads);
        FUZZ_CHECK(!held.contains(path));
        FUZZ_CHECK(fs::is_regular_file(path));
        whole.push_back(Contents(path));
    }
    // Each whole file is that of a connection of its own.
    FUZZ_CHECK(EachFromItsOwnConnection(sources, whole));
    for (const auto& entry : fs::directory_iterator(downloads)) {
        FUZZ_CHECK(entry.is_regular_file() && !entry.is_symlink());
        const std::string path = entry.path().string();
        if (completed.contains(path))
            continue;
        const std::string content = Contents(entry.path());
        const auto before = held.find(path);
        if (before == held.end()) {
            // Only a download reported complete has no ".part"; what any
            // other holds is a start of what was sent for it.
            FUZZ_CHECK(path.ends_with(".part"));
            FUZZ_CHECK(sources.Start(content));
        } else if (path.ends_with(".part")) {
            // A .part that was there keeps what it held.
            FUZZ_CHECK(content.starts_with(before->second));
            FUZZ_CHECK(sources.Start(content));
        } else {
            // A file that was there is never replaced.
            FUZZ_CHECK(content == before->second);
        }
    }
    for (const auto& [path, content] : held) {
        if (fs::exists(path))
            continue;
        // Gone only as a .part that became whole.
        FUZZ_CHECK(path.ends_with(".part"));
        const std::string& kept = content;
        FUZZ_CHECK(std::any_of(whole.begin(), whole.end(),
                               [&](const std::string& file) { return file.starts_with(kept); }));
    }
    // A few lines per frame, request and connection, however they read.
    FUZZ_CHECK(recorder->lines <=
               16 + 8 * (server.sentFrames + plan.requests.size() + served.size() + cancels));
    return 0;
}
