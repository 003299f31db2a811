#pragma once

// The local test network (tools/testnet) for integration tests: an index
// server, a directory server and scripted peers, each a Python process that
// this class starts, talks to over pipes and stops again.

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "testing/TestSupport.h"

extern char** environ;

namespace testing_support {

// A parsed JSON value: just enough for the lines the test network prints.
struct JsonValue {
    enum class Kind { Null, Bool, Number, String, Array, Object };
    Kind kind = Kind::Null;
    bool boolean = false;
    double number = 0;
    std::string text; // String: the bytes (\u00XX escapes become single bytes)
    std::vector<JsonValue> items;
    std::map<std::string, JsonValue> members;

    const JsonValue* Get(const std::string& key) const {
        auto it = members.find(key);
        return it == members.end() ? nullptr : &it->second;
    }
    std::string String(const std::string& key) const {
        const JsonValue* v = Get(key);
        return v != nullptr && v->kind == Kind::String ? v->text : std::string();
    }
    long Int(const std::string& key, long fallback = 0) const {
        const JsonValue* v = Get(key);
        return v != nullptr && v->kind == Kind::Number ? static_cast<long>(v->number) : fallback;
    }
    bool Bool(const std::string& key) const {
        const JsonValue* v = Get(key);
        return v != nullptr && v->kind == Kind::Bool && v->boolean;
    }

    static std::optional<JsonValue> Parse(const std::string& text) {
        size_t pos = 0;
        JsonValue value;
        if (!ParseValue(text, pos, value))
            return std::nullopt;
        SkipSpace(text, pos);
        if (pos != text.size())
            return std::nullopt;
        return value;
    }

    // A JSON string literal holding the bytes of text (each byte as a code point).
    static std::string Quote(const std::string& text) {
        std::string out = "\"";
        for (unsigned char c : text) {
            if (c == '"' || c == '\\') {
                out += '\\';
                out += static_cast<char>(c);
            } else if (c < 0x20 || c >= 0x7f) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", c);
                out += escape;
            } else {
                out += static_cast<char>(c);
            }
        }
        return out + "\"";
    }

private:
    static void SkipSpace(const std::string& s, size_t& pos) {
        while (pos < s.size() &&
               (s[pos] == ' ' || s[pos] == '\t' || s[pos] == '\n' || s[pos] == '\r'))
            ++pos;
    }
    static bool Literal(const std::string& s, size_t& pos, const char* word) {
        const std::string w(word);
        if (s.compare(pos, w.size(), w) != 0)
            return false;
        pos += w.size();
        return true;
    }
    static bool ParseString(const std::string& s, size_t& pos, std::string& out) {
        if (pos >= s.size() || s[pos] != '"')
            return false;
        ++pos;
        while (pos < s.size()) {
            char c = s[pos++];
            if (c == '"')
                return true;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (pos >= s.size())
                return false;
            char e = s[pos++];
            switch (e) {
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'u': {
                if (pos + 4 > s.size())
                    return false;
                unsigned code = 0;
                for (int i = 0; i < 4; ++i) {
                    const char h = s[pos++];
                    const int digit = h >= '0' && h <= '9'   ? h - '0'
                                      : h >= 'a' && h <= 'f' ? h - 'a' + 10
                                      : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                                             : -1;
                    if (digit < 0)
                        return false;
                    code = code * 16 + static_cast<unsigned>(digit);
                }
                if (code < 0x100) {
                    out += static_cast<char>(code);
                } else if (code < 0x800) {
                    out += static_cast<char>(0xc0 | (code >> 6));
                    out += static_cast<char>(0x80 | (code & 0x3f));
                } else {
                    out += static_cast<char>(0xe0 | (code >> 12));
                    out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
                    out += static_cast<char>(0x80 | (code & 0x3f));
                }
                break;
            }
            default:
                out += e;
                break;
            }
        }
        return false;
    }
    // The items of the object or array whose bracket is at pos, each read
    // by item, separated by commas, up to close.
    template <typename Item>
    static bool ParseItems(const std::string& s, size_t& pos, char close, Item item) {
        ++pos;
        SkipSpace(s, pos);
        if (pos < s.size() && s[pos] == close)
            return ++pos, true;
        while (true) {
            if (!item())
                return false;
            SkipSpace(s, pos);
            if (pos >= s.size())
                return false;
            if (s[pos] == ',') {
                ++pos;
                continue;
            }
            return s[pos++] == close;
        }
    }
    static bool ParseValue(const std::string& s, size_t& pos, JsonValue& v) {
        SkipSpace(s, pos);
        if (pos >= s.size())
            return false;
        char c = s[pos];
        if (c == '"') {
            v.kind = Kind::String;
            return ParseString(s, pos, v.text);
        }
        if (c == '{') {
            v.kind = Kind::Object;
            return ParseItems(s, pos, '}', [&] {
                std::string key;
                SkipSpace(s, pos);
                if (!ParseString(s, pos, key))
                    return false;
                SkipSpace(s, pos);
                if (pos >= s.size() || s[pos++] != ':')
                    return false;
                return ParseValue(s, pos, v.members[key]);
            });
        }
        if (c == '[') {
            v.kind = Kind::Array;
            return ParseItems(s, pos, ']', [&] {
                v.items.emplace_back();
                return ParseValue(s, pos, v.items.back());
            });
        }
        if (Literal(s, pos, "null")) {
            v.kind = Kind::Null;
            return true;
        }
        if (Literal(s, pos, "true")) {
            v.kind = Kind::Bool;
            v.boolean = true;
            return true;
        }
        if (Literal(s, pos, "false")) {
            v.kind = Kind::Bool;
            return true;
        }
        size_t end = pos;
        while (end < s.size() && std::string("+-.0123456789eE").find(s[end]) != std::string::npos)
            ++end;
        if (end == pos)
            return false;
        v.kind = Kind::Number;
        v.number = std::strtod(s.substr(pos, end - pos).c_str(), nullptr);
        pos = end;
        return true;
    }
};

// How AddPeer starts a scripted peer.
struct TestPeerOptions {
    std::string nick;
    std::string password;                  // empty: the peer's default
    std::string shareDir;                  // folder of MP3 files to share; empty: none
    int dataPort = -1;                     // -1: a free port; 0: no data port (firewalled)
    int generate = 0;                      // MP3 files to generate into shareDir first
    int firstSong = 0;                     // index of the first generated song name
    std::string misbehave;                 // close-mid, stall, garbage, refuse, ignore
    int linkSpeed = -1;                    // -1: the peer's default
    std::optional<std::string> namePrefix; // put before announced names; default "C:\Music\"
    std::vector<std::string> extraArgs;
};

// What a peer reported once its files were announced.
struct TestPeerInfo {
    std::string nick;
    int dataPort = 0;
    std::vector<std::string> files; // the announced names
};

// One frame the index server received, from its frame log.
struct TestFrame {
    int connection = 0;
    std::string nick; // empty before the connection logged in
    int type = 0;
    std::string payload;
};

class TestNetwork {
public:
    // Starts the index and directory servers; frameLog, when not empty, is the
    // file the index server appends every received frame to.
    explicit TestNetwork(const std::string& frameLog = "",
                         const std::vector<std::string>& extraArgs = {})
        : frameLog_(frameLog) {
        std::signal(SIGPIPE, SIG_IGN);
        std::vector<std::string> args = {"python3", Script("network.py")};
        if (!frameLog.empty()) {
            args.push_back("--frame-log");
            args.push_back(frameLog);
        }
        args.insert(args.end(), extraArgs.begin(), extraArgs.end());
        network_ = Spawn(args);
        if (network_ == nullptr)
            return;
        std::optional<std::string> line = ReadLine(*network_, std::chrono::seconds(20));
        std::optional<JsonValue> ready = line ? JsonValue::Parse(*line) : std::nullopt;
        if (ready) {
            indexPort_ = static_cast<int>(ready->Int("index_port"));
            directoryPort_ = static_cast<int>(ready->Int("directory_port"));
        }
    }

    ~TestNetwork() {
        for (auto& peer : peers_)
            Stop(*peer.second);
        if (network_ != nullptr)
            Stop(*network_);
    }

    TestNetwork(const TestNetwork&) = delete;
    TestNetwork& operator=(const TestNetwork&) = delete;

    // True when both servers reported their ports.
    bool IsRunning() const { return indexPort_ > 0 && directoryPort_ > 0; }
    int IndexPort() const { return indexPort_; }
    int DirectoryPort() const { return directoryPort_; }

    // Starts a peer and waits until it has logged in and announced its files;
    // nothing when it failed to.
    std::optional<TestPeerInfo> AddPeer(const TestPeerOptions& options) {
        if (!IsRunning() || options.nick.empty() || peers_.count(options.nick) != 0)
            return std::nullopt;
        std::vector<std::string> args = {
            "python3", Script("peer.py"), "--server",    "127.0.0.1:" + std::to_string(indexPort_),
            "--nick",  options.nick,      "--data-port", std::to_string(options.dataPort)};
        auto add = [&args](const char* flag, const std::string& value) {
            args.push_back(flag);
            args.push_back(value);
        };
        if (!options.password.empty())
            add("--password", options.password);
        if (!options.shareDir.empty())
            add("--share", options.shareDir);
        if (options.generate > 0) {
            add("--generate", std::to_string(options.generate));
            add("--first-song", std::to_string(options.firstSong));
        }
        if (!options.misbehave.empty())
            add("--misbehave", options.misbehave);
        if (options.linkSpeed >= 0)
            add("--link-speed", std::to_string(options.linkSpeed));
        if (options.namePrefix)
            args.push_back("--name-prefix=" + *options.namePrefix);
        args.insert(args.end(), options.extraArgs.begin(), options.extraArgs.end());
        std::unique_ptr<Process> process = Spawn(args);
        if (process == nullptr)
            return std::nullopt;
        std::optional<std::string> line = ReadLine(*process, std::chrono::seconds(20));
        std::optional<JsonValue> ready = line ? JsonValue::Parse(*line) : std::nullopt;
        if (!ready || ready->kind != JsonValue::Kind::Object) {
            Stop(*process);
            return std::nullopt;
        }
        TestPeerInfo info;
        info.nick = ready->String("nick");
        info.dataPort = static_cast<int>(ready->Int("data_port"));
        if (const JsonValue* files = ready->Get("files")) {
            for (const JsonValue& file : files->items)
                info.files.push_back(file.text);
        }
        peers_.emplace(options.nick, std::move(process));
        return info;
    }

    // Sends one JSON command line to a peer and returns its one-line answer
    // (commands: search, fetch, send, uploads; see tools/testnet/peer.py).
    std::optional<JsonValue>
    PeerCommand(const std::string& nick, const std::string& jsonLine,
                std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
        auto it = peers_.find(nick);
        if (it == peers_.end())
            return std::nullopt;
        const std::string line = jsonLine + "\n";
        if (::write(it->second->in, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            return std::nullopt;
        std::optional<std::string> answer = ReadLine(*it->second, timeout);
        return answer ? JsonValue::Parse(*answer) : std::nullopt;
    }

    // A search sent by a peer: {"results": [201 payloads], "errors": [404 texts]}.
    std::optional<JsonValue> PeerSearch(const std::string& nick, const std::string& query) {
        return PeerCommand(nick,
                           "{\"cmd\": \"search\", \"query\": " + JsonValue::Quote(query) + "}");
    }

    // A download by a peer, as a client makes it (GET, or a push when the
    // holder has no data port), into destDir:
    // {"ok": bool, "path": ..., "size": N, "received": N, "error": ...}.
    std::optional<JsonValue> PeerFetch(const std::string& nick, const std::string& holder,
                                       const std::string& file, const std::string& destDir) {
        return PeerCommand(nick, "{\"cmd\": \"fetch\", \"nick\": " + JsonValue::Quote(holder) +
                                     ", \"file\": " + JsonValue::Quote(file) +
                                     ", \"dest\": " + JsonValue::Quote(destDir) + "}");
    }

    // The files a peer has served so far:
    // {"uploads": [{"nick", "file", "offset", "sent", "complete"}]}.
    std::optional<JsonValue> PeerUploads(const std::string& nick) {
        return PeerCommand(nick, "{\"cmd\": \"uploads\"}");
    }

    // Sends one JSON command line to the index server's process and returns
    // its one-line answer (commands: counts, users, inject, part; see
    // tools/testnet/network.py).
    std::optional<JsonValue>
    NetworkCommand(const std::string& jsonLine,
                   std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
        if (network_ == nullptr)
            return std::nullopt;
        const std::string line = jsonLine + "\n";
        if (::write(network_->in, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            return std::nullopt;
        std::optional<std::string> answer = ReadLine(*network_, timeout);
        return answer ? JsonValue::Parse(*answer) : std::nullopt;
    }

    // How many transfer notices a user has sent over all its logins:
    // {"218": n, "219": n, "220": n, "221": n}.
    std::optional<JsonValue> TransferCounts(const std::string& nick) {
        return NetworkCommand("{\"cmd\": \"counts\", \"nick\": " + JsonValue::Quote(nick) + "}");
    }

    // Has the index server send a logged-in user one frame of any type, as
    // if it meant it; false when the user is not online.
    bool InjectFrame(const std::string& nick, int type, const std::string& payload) {
        std::optional<JsonValue> answer =
            NetworkCommand("{\"cmd\": \"inject\", \"nick\": " + JsonValue::Quote(nick) +
                           ", \"type\": " + std::to_string(type) +
                           ", \"payload\": " + JsonValue::Quote(payload) + "}");
        return answer && answer->Bool("ok");
    }

    // Closes a logged-in user's connection from the server's side; false
    // when the user is not online.
    bool DropUser(const std::string& nick) {
        std::optional<JsonValue> answer =
            NetworkCommand("{\"cmd\": \"drop\", \"nick\": " + JsonValue::Quote(nick) + "}");
        return answer && answer->Bool("ok");
    }
    // false: the index server's port refuses every connect; true: it takes
    // them again, on the same port.
    bool SetIndexListening(bool on) {
        std::optional<JsonValue> answer = NetworkCommand(
            std::string("{\"cmd\": \"listen\", \"on\": ") + (on ? "true" : "false") + "}");
        return answer && answer->Bool("ok");
    }
    // true: new connections to the index server are taken and never answered.
    bool SetIndexSilent(bool on) {
        std::optional<JsonValue> answer = NetworkCommand(
            std::string("{\"cmd\": \"silent\", \"on\": ") + (on ? "true" : "false") + "}");
        return answer && answer->Bool("ok");
    }

    // Stops one peer (it goes offline on the server).
    void StopPeer(const std::string& nick) {
        auto it = peers_.find(nick);
        if (it == peers_.end())
            return;
        Stop(*it->second);
        peers_.erase(it);
    }

    // Every frame the index server has logged so far, in order.
    std::vector<TestFrame> ReadFrameLog() const {
        std::vector<TestFrame> frames;
        if (frameLog_.empty())
            return frames;
        std::ifstream in(frameLog_, std::ios::binary);
        std::string line;
        while (std::getline(in, line)) {
            if (in.eof())
                break; // a line still being written has no line feed yet
            std::optional<JsonValue> v = JsonValue::Parse(line);
            if (!v)
                continue;
            TestFrame frame;
            frame.connection = static_cast<int>(v->Int("conn"));
            frame.nick = v->String("nick");
            frame.type = static_cast<int>(v->Int("type"));
            frame.payload = v->String("payload");
            frames.push_back(std::move(frame));
        }
        return frames;
    }

private:
    struct Process {
        pid_t pid = -1;
        int in = -1;  // its standard input
        int out = -1; // its standard output
        std::string pending;
    };

    static std::string Script(const std::string& name) {
        return SourceDir() + "/tools/testnet/" + name;
    }

    static std::unique_ptr<Process> Spawn(const std::vector<std::string>& args) {
        int toChild[2];
        int fromChild[2];
        if (::pipe2(toChild, O_CLOEXEC) != 0)
            return nullptr;
        if (::pipe2(fromChild, O_CLOEXEC) != 0) {
            ::close(toChild[0]);
            ::close(toChild[1]);
            return nullptr;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
        std::vector<char*> argv;
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        auto process = std::make_unique<Process>();
        const int status =
            posix_spawnp(&process->pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(toChild[0]);
        ::close(fromChild[1]);
        process->in = toChild[1];
        process->out = fromChild[0];
        if (status != 0) {
            ::close(process->in);
            ::close(process->out);
            return nullptr;
        }
        return process;
    }

    static std::optional<std::string> ReadLine(Process& process,
                                               std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (true) {
            const size_t end = process.pending.find('\n');
            if (end != std::string::npos) {
                std::string line = process.pending.substr(0, end);
                process.pending.erase(0, end + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return std::nullopt;
            pollfd pfd{process.out, POLLIN, 0};
            if (::poll(&pfd, 1, static_cast<int>(left.count())) <= 0)
                continue;
            char buffer[4096];
            const ssize_t got = ::read(process.out, buffer, sizeof buffer);
            if (got <= 0)
                return std::nullopt;
            process.pending.append(buffer, static_cast<size_t>(got));
        }
    }

    static void Stop(Process& process) {
        if (process.pid <= 0)
            return;
        if (process.in >= 0)
            ::close(process.in);
        process.in = -1;
        ::kill(process.pid, SIGTERM);
        int status = 0;
        const bool ended =
            WaitFor([&] { return ::waitpid(process.pid, &status, WNOHANG) == process.pid; },
                    std::chrono::seconds(10));
        if (!ended) {
            ::kill(process.pid, SIGKILL);
            ::waitpid(process.pid, &status, 0);
        }
        process.pid = -1;
        if (process.out >= 0)
            ::close(process.out);
        process.out = -1;
    }

    std::string frameLog_;
    std::unique_ptr<Process> network_;
    std::map<std::string, std::unique_ptr<Process>> peers_;
    int indexPort_ = 0;
    int directoryPort_ = 0;
};

} // namespace testing_support
