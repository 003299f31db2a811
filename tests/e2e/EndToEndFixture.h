#pragma once

// The end-to-end tests' fixture: a test network started per test, copies of
// Quaver (node programs) with folders and settings of their own, and the
// steps their users take (log in, search) with the checks that each went
// through.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "QuaverProcess.h"
#include "testing/TestNetwork.h"
#include "testing/TestSupport.h"

namespace e2e {

using testing_support::TempDir;
using testing_support::TestFrame;
using testing_support::TestNetwork;
using testing_support::TestPeerOptions;

// Song names of tools/testnet/mp3gen.py, by index.
constexpr int kLocalhostBlues = 2;  // "The Loopbacks - Localhost Blues"
constexpr int kSixteenBits = 3;     // "Packet Choir - Sixteen Bits"
constexpr int kHandshake = 7;       // "Null Modem - Handshake"
constexpr int kMessageOfTheDay = 9; // "Quiet Servers - Message of the Day"

inline std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// True when a listener could be bound to port on 127.0.0.1 now.
inline bool PortIsFree(int port) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool free = ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(s);
    return free;
}

// A port nothing listens on now, on 127.0.0.1, for a copy to listen on. It
// lies below the range the system picks ports from by itself (a bind to port
// 0, an outgoing connection), so that no other test's socket takes it before
// the copy binds it.
inline int FreePort() {
    int low = 32768;
    if (std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range"); range)
        range >> low;
    static std::mt19937 random(std::random_device{}());
    if (low > 10001) {
        std::uniform_int_distribution<int> below(10000, low - 1);
        for (int tries = 0; tries < 100; tries++) {
            const int port = below(random);
            if (PortIsFree(port))
                return port;
        }
    }
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    ::close(s);
    return port;
}

// Writes count generated MP3 files, from song index first, into directory.
inline bool GenerateSongs(const std::string& directory, int first, int count,
                          const std::string& seed) {
    const std::string command = "python3 '" + testing_support::SourceDir() +
                                "/tools/testnet/mp3gen.py' '" + directory + "' --count " +
                                std::to_string(count) + " --first " + std::to_string(first) +
                                " --seed '" + seed + "' >/dev/null";
    return std::system(command.c_str()) == 0;
}

// One copy of Quaver and its folders below root/name.
struct Copy {
    Copy(const TempDir& root, const std::string& nick)
        : home(root / nick), share(home + "/" + nick + "-share"), downloads(home + "/downloads"),
          process(nick, home) {
        std::filesystem::create_directories(share);
        std::filesystem::create_directories(downloads);
    }

    // The name the share scan announces for a file of the share folder.
    std::string Announced(const std::string& leaf) const {
        return std::filesystem::path(share).filename().string() + "/" + leaf;
    }

    std::string home;
    std::string share;
    std::string downloads;
    QuaverProcess process;
};

class EndToEndFixture : public ::testing::Test {
protected:
    // program is the node program every copy runs.
    explicit EndToEndFixture(std::string program) : program(std::move(program)) {}

    void SetUp() override {
        StartNetwork();
        ASSERT_TRUE(network->IsRunning());
    }

    void StartNetwork(int indexPort = 0, int directoryPort = 0) {
        std::vector<std::string> args;
        if (indexPort > 0) {
            args = {"--index-port", std::to_string(indexPort), "--directory-port",
                    std::to_string(directoryPort)};
        }
        frameLog = root / ("frames" + std::to_string(++networks) + ".log");
        network = std::make_unique<TestNetwork>(frameLog, args);
    }

    // Starts a copy that shares one generated song; it reaches the index
    // server through the directory server, or straight when direct is set.
    // A firewalled copy has the data port 0; hotlist is its HOTLIST setting.
    std::unique_ptr<Copy> StartCopy(const std::string& nick, int song, bool direct,
                                    bool firewalled = false, const std::string& hotlist = "") {
        auto copy = std::make_unique<Copy>(root, nick);
        EXPECT_TRUE(GenerateSongs(copy->share, song, 1, nick));
        QuaverSettings settings;
        settings.user = nick;
        settings.port = firewalled ? "0" : std::to_string(FreePort());
        settings.email = nick + "@example.invalid";
        settings.shareDir = copy->share;
        settings.downloadPath = copy->downloads;
        settings.hotlist = hotlist;
        if (direct)
            settings.index = "127.0.0.1:" + std::to_string(network->IndexPort());
        else
            settings.server = "127.0.0.1:" + std::to_string(network->DirectoryPort());
        copy->process.WriteSettings(settings);
        EXPECT_TRUE(copy->process.Start(program)) << nick << " did not start";
        return copy;
    }

    // Connects and waits until the server has every file of the share folder.
    void LogIn(Copy& copy, long times = 1) {
        ASSERT_TRUE(copy.process.Ok("connect"));
        ASSERT_TRUE(copy.process.WaitForLine("Login completed", times)) << copy.process.LogText();
        // The server's statistics line (type 214) follows its login acknowledgement,
        // and the incoming thread handles frames one after another: once it is
        // logged, the acknowledgement's share scan and its release of the
        // search window's Find button are over.
        ASSERT_TRUE(WaitFor(
            [&] {
                long statistics = 0;
                for (const LogLine& line : copy.process.Lines())
                    statistics += line.text.rfind("Server: ", 0) == 0 ? 1 : 0;
                return statistics >= times;
            },
            std::chrono::seconds(20)))
            << copy.process.LogText();
        for (const auto& entry : std::filesystem::directory_iterator(copy.share)) {
            const std::string announced = copy.Announced(entry.path().filename().string());
            ASSERT_TRUE(WaitFor([&] {
                return Announcement(copy.process.name, announced).has_value();
            })) << announced
                << " was not announced\n"
                << copy.process.LogText();
        }
    }

    // The share frame (type 100) the server received from nick for the file
    // announced as name.
    std::optional<TestFrame> Announcement(const std::string& nick, const std::string& name) {
        for (const TestFrame& frame : network->ReadFrameLog()) {
            if (frame.nick == nick && frame.type == 100 &&
                frame.payload.rfind("\"" + name + "\" ", 0) == 0)
                return frame;
        }
        return std::nullopt;
    }

    // How many frames of this type the server has received from nick.
    size_t Frames(const std::string& nick, int type) {
        size_t count = 0;
        for (const TestFrame& frame : network->ReadFrameLog())
            count += frame.nick == nick && frame.type == type ? 1 : 0;
        return count;
    }

    // Searches from copy's search window (with Enter in the song field when
    // enter is set, else with Find) and waits for the end of the results;
    // the rows.
    std::vector<JsonValue> Search(Copy& copy, const std::string& artist, const std::string& song,
                                  bool enter = false) {
        QuaverProcess& q = copy.process;
        const size_t before = Frames(q.name, 200);
        EXPECT_TRUE(q.Ok("show-find"));
        EXPECT_TRUE(q.Ok("search\t" + artist + "\t" + song + (enter ? "\tenter" : "")));
        // Once the query has reached the server, the press has been handled
        // (a window handles its messages under its lock); from then on Find
        // is enabled again only by the end of the results.
        EXPECT_TRUE(WaitFor([&] { return Frames(q.name, 200) > before; }))
            << "no query from " << q.name;
        std::vector<JsonValue> rows;
        const bool ended = WaitFor([&] {
            const std::optional<JsonValue> results = q.Command("results");
            if (!results || !results->Bool("findEnabled"))
                return false;
            rows = results->Get("rows")->items;
            return true;
        });
        EXPECT_TRUE(ended) << "the results of " << artist << " " << song << " did not end";
        return rows;
    }

    // Waits until path holds exactly expected.
    static bool WaitForContents(const std::string& path, const std::string& expected) {
        return WaitFor([&] { return Contents(path) == expected; }, std::chrono::seconds(20));
    }

    // The rows still running in copy's transfer windows titled title.
    static std::vector<JsonValue> TransferRows(QuaverProcess& q, const std::string& title) {
        std::vector<JsonValue> rows;
        const std::optional<JsonValue> reply = q.Command("windows");
        if (!reply || reply->Get("windows") == nullptr)
            return rows;
        for (const JsonValue& window : reply->Get("windows")->items) {
            if (window.String("title") != title)
                continue;
            for (const JsonValue& row : window.Get("rows")->items) {
                if (!row.Bool("finished"))
                    rows.push_back(row);
            }
        }
        return rows;
    }

    // The rows of the named list in copy's first window titled title.
    static std::vector<std::string> Rows(QuaverProcess& q, const std::string& title,
                                         const std::string& list) {
        std::vector<std::string> rows;
        const std::optional<JsonValue> reply = q.Command("rows\t" + title + "\t" + list);
        if (reply && reply->Get("rows") != nullptr) {
            for (const JsonValue& row : reply->Get("rows")->items)
                rows.push_back(row.text);
        }
        return rows;
    }

    static std::string Text(QuaverProcess& q, const std::string& title, const std::string& view) {
        const std::optional<JsonValue> reply = q.Command("text\t" + title + "\t" + view);
        return reply ? reply->String("text") : std::string();
    }

    static bool HasRow(QuaverProcess& q, const std::string& title, const std::string& list,
                       const std::string& row) {
        const std::vector<std::string> rows = Rows(q, title, list);
        return std::find(rows.begin(), rows.end(), row) != rows.end();
    }

    // Chooses a People menu item that prompts for a name, and answers it.
    static bool AskAbout(QuaverProcess& q, const std::string& item, const std::string& prompt,
                         const std::string& nick) {
        return q.Ok("pick\tPeople\t" + item) && q.Ok("type\t" + prompt + "\ttxtName\t" + nick) &&
               q.Ok("click\t" + prompt + "\tcmdOK");
    }

    const std::string program;
    TempDir root;
    std::string frameLog;
    int networks = 0;
    std::unique_ptr<TestNetwork> network;
};

} // namespace e2e
