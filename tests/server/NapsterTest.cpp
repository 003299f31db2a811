#include "server/Napster.h"
#include "settings/Preferences.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kits/net/NetAddress.h"
#include "kits/net/NetEndpoint.h"
#include "server/MessageTypes.h"
#include "testing/BlockingResolver.h"
#include "testing/TestSupport.h"
#include "testing/ThreadProbe.h"

namespace {

using testing_support::TempDir;
using testing_support::WaitFor;

// A server on 127.0.0.1 that accepts one connection and runs script on it.
// Every test that makes one connects to it.
class LoopbackServer {
public:
    explicit LoopbackServer(std::function<void(BNetEndpoint&)> script) {
        EXPECT_EQ(listener.Bind(BNetAddress("127.0.0.1", 0)), B_OK);
        EXPECT_EQ(listener.Listen(), B_OK);
        port = listener.LocalAddr().Port();
        thread = std::thread([this, script = std::move(script)] {
            BNetEndpoint* peer = listener.Accept(20000);
            if (peer == nullptr)
                return;
            script(*peer);
            delete peer;
        });
    }
    // Waits for the script, which ends when the client has connected and the
    // script is done with it.
    ~LoopbackServer() {
        thread.join();
        listener.Close();
    }

    unsigned short port = 0;

private:
    BNetEndpoint listener;
    std::thread thread;
};

// Everything the peer sends until it closes.
std::string ReceiveAll(BNetEndpoint& peer) {
    std::string bytes;
    char chunk[65536];
    for (int32 got; (got = peer.Receive(chunk, sizeof(chunk))) > 0;)
        bytes.append(chunk, static_cast<size_t>(got));
    return bytes;
}

// The queues of the loopback socket with the given local and remote ports,
// from the system's connection table; nothing when the table does not list
// it.
struct SocketQueues {
    size_t unsent = 0; // sent, not yet acknowledged by the other side
    size_t unread = 0; // received, not yet read
};
std::optional<SocketQueues> QueuesOf(unsigned short localPort, unsigned short remotePort) {
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues;
        fields >> slot >> local >> remote >> state >> queues;
        const auto portOf = [](const std::string& address) {
            return std::strtoul(address.substr(address.find(':') + 1).c_str(), nullptr, 16);
        };
        if (portOf(local) == localPort && portOf(remote) == remotePort) {
            const size_t colon = queues.find(':');
            return SocketQueues{std::strtoul(queues.substr(0, colon).c_str(), nullptr, 16),
                                std::strtoul(queues.substr(colon + 1).c_str(), nullptr, 16)};
        }
    }
    return std::nullopt;
}

// Points the settings directory at a fresh temporary directory.
class NapsterTest : public testing::Test {
protected:
    void SetUp() override { setenv("XDG_CONFIG_HOME", dir.Path().c_str(), 1); }

    void WriteSettings(const std::string& text) {
        std::ofstream out(dir / "Quaver.prefs", std::ios::binary | std::ios::trunc);
        out << text;
    }

    TempDir dir;
};

struct DirectoryCase {
    const char* name;
    // Written one after another; each after the client has read the last.
    std::vector<std::string> pieces;
    // Then keep the connection open until the client closes it.
    bool staySilent;
    std::optional<std::string> expected;
    // What the connection says the failure was.
    status_t failure = B_OK;
};

class DirectoryQuery : public NapsterTest, public testing::WithParamInterface<DirectoryCase> {};

TEST_P(DirectoryQuery, AnswersWithTheIndexServerOrFails) {
    const DirectoryCase& c = GetParam();
    LoopbackServer server([&c](BNetEndpoint& peer) {
        const unsigned short clientPort = peer.RemoteAddr().Port();
        const unsigned short serverPort = peer.LocalAddr().Port();
        peer.SetNoDelay(true);
        for (size_t i = 0; i < c.pieces.size(); ++i) {
            if (i > 0) {
                // The piece before has reached the client and been read, so
                // this one arrives in a read of its own.
                ASSERT_TRUE(QueuesOf(serverPort, clientPort).has_value())
                    << "the connection is not in /proc/net/tcp: the split cannot be shown";
                ASSERT_TRUE(WaitFor([&] {
                    const std::optional<SocketQueues> server = QueuesOf(serverPort, clientPort);
                    const std::optional<SocketQueues> client = QueuesOf(clientPort, serverPort);
                    return server && client && server->unsent == 0 && client->unread == 0;
                })) << "piece "
                    << i - 1 << " was not read before piece " << i;
            }
            const std::string& piece = c.pieces[i];
            ASSERT_EQ(peer.Send(piece.data(), piece.size()), static_cast<int32>(piece.size()));
        }
        if (c.staySilent)
            ReceiveAll(peer);
    });
    // The directory server comes from the program's settings store.
    WriteSettings("USER=bob\nSERVER=127.0.0.1:" + std::to_string(server.port) + "\n.");
    Preferences store(nullptr);
    ASSERT_TRUE(store.InitPreferences());
    Napster napster(&store);
    // A silent server is waited out quickly; every other reply ends by
    // itself and keeps the whole time-out, however slowly the pieces come.
    if (c.staySilent)
        napster.directoryTimeout = 200000;

    char buffer[Napster::DIRECTORY_REPLY_MAX];
    const char* reply = napster.GetServer(buffer);
    if (c.expected) {
        ASSERT_EQ(reply, buffer);
        EXPECT_EQ(std::string(reply), *c.expected);
    } else {
        EXPECT_EQ(reply, nullptr) << buffer;
    }
    EXPECT_EQ(napster.failure.load(), c.failure) << strerror_status(napster.failure);
    EXPECT_FALSE(napster.connected);
}

INSTANTIATE_TEST_SUITE_P(
    Loopback, DirectoryQuery,
    testing::Values(
        DirectoryCase{"OnePiece", {"127.0.0.1:8888\n"}, false, "127.0.0.1:8888"},
        DirectoryCase{
            "BytesAfterTheNewline", {"10.1.2.3:7777\n10.9.9.9:1"}, false, "10.1.2.3:7777"},
        DirectoryCase{"NewlineInASecondWrite", {"127.0.0.1:8888", "\n"}, false, "127.0.0.1:8888"},
        DirectoryCase{"SplitInsideThePort", {"127.0.0.1:88", "88\n"}, false, "127.0.0.1:8888"},
        DirectoryCase{"EndOfConnectionEndsTheReply", {"127.0.0.1:8888"}, false, "127.0.0.1:8888"},
        DirectoryCase{"WithoutAColon", {"busy\n"}, false, std::nullopt, B_BAD_DATA},
        DirectoryCase{"NoNewlineWithinThirtyBytes",
                      {"127.0.0.1:8888" + std::string(20, ' ') + "\n"},
                      false,
                      std::nullopt,
                      B_BAD_DATA},
        DirectoryCase{"ClosedWithoutAReply", {}, false, std::nullopt, B_CONNECTION_RESET},
        DirectoryCase{"SilentUntilTheTimeOut", {}, true, std::nullopt, B_TIMED_OUT},
        DirectoryCase{"HalfAReplyThenSilence", {"127.0.0.1:"}, true, std::nullopt, B_TIMED_OUT},
        // What came by the time-out reads as an address, but more may follow.
        DirectoryCase{"HalfAPortThenSilence", {"127.0.0.1:88"}, true, std::nullopt, B_TIMED_OUT}),
    [](const testing::TestParamInfo<DirectoryCase>& info) { return std::string(info.param.name); });

TEST_F(NapsterTest, NoDirectoryServerMeansNoIndexServer) {
    unsigned short freePort = 0;
    {
        BNetEndpoint probe;
        ASSERT_EQ(probe.Bind(BNetAddress("127.0.0.1", 0)), B_OK);
        freePort = probe.LocalAddr().Port();
    }
    Preferences store(nullptr);
    store.SetServer(("127.0.0.1:" + std::to_string(freePort)).c_str());
    Napster napster(&store);
    char buffer[Napster::DIRECTORY_REPLY_MAX];
    EXPECT_EQ(napster.GetServer(buffer), nullptr);
    EXPECT_EQ(napster.failure.load(), B_CONNECTION_REFUSED);

    napster.Connect("127.0.0.1", freePort);
    EXPECT_FALSE(napster.connected);
    EXPECT_EQ(napster.failure.load(), B_CONNECTION_REFUSED);
}

TEST_F(NapsterTest, AccountMessagesGoOutAsWholeFrames) {
    std::string received;
    std::optional<LoopbackServer> server;
    server.emplace([&received](BNetEndpoint& peer) { received = ReceiveAll(peer); });
    Napster napster;
    napster.Connect("127.0.0.1", server->port);
    ASSERT_TRUE(napster.connected);

    napster.Login("bob", "pw", "", "Quaver 0.4", "");
    napster.FirstLogin("bob", "pw", "6699", "Quaver v0.5", "4", "b@x.org");
    napster.Register("bob");
    napster.Send("", MT_SEARCH);
    napster.Send(std::string(65536, 'a').c_str(), MT_SEARCH);
    EXPECT_EQ(napster.SendFrame(MT_SEARCH, std::string(65536, 'a').data(), 65536), B_BAD_VALUE);
    napster.Send("x", MT_SERVER_TEXT);
    napster.Disconnect();
    server.reset();

    const std::string login = "bob pw 0 \"Quaver 0.4\" 0";
    const std::string newUser = "bob pw 6699 \"Quaver v0.5\" 4 b@x.org";
    std::string expected;
    expected += std::string("\x17\x00\x02\x00", 4) + login;
    expected += std::string("\x23\x00\x06\x00", 4) + newUser;
    expected += std::string("\x03\x00\x07\x00", 4) + "bob";
    expected += std::string("\x00\x00\xc8\x00", 4);
    expected += std::string("\x01\x00\x6d\x02", 4) + "x";
    EXPECT_EQ(received, expected);
}

TEST_F(NapsterTest, FramesFromSeveralThreadsNeverInterleave) {
    constexpr int kThreads = 4;
    constexpr int kFrames = 30;
    constexpr size_t kSize = 50000;
    std::string received;
    std::optional<LoopbackServer> server;
    server.emplace([&received](BNetEndpoint& peer) { received = ReceiveAll(peer); });
    Napster napster;
    napster.Connect("127.0.0.1", server->port);
    ASSERT_TRUE(napster.connected);

    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([&napster, t] {
            const std::string payload(kSize, static_cast<char>('a' + t));
            for (int i = 0; i < kFrames; ++i)
                EXPECT_EQ(napster.SendFrame(MT_SHARE_FILE, payload.data(), payload.size()), B_OK);
        });
    }
    for (std::thread& writer : writers)
        writer.join();
    napster.Disconnect();
    server.reset();

    ASSERT_EQ(received.size(), kThreads * kFrames * (4 + kSize));
    int frames = 0;
    for (size_t at = 0; at < received.size(); at += 4 + kSize, ++frames) {
        const auto byte = [&](size_t i) { return static_cast<unsigned char>(received[at + i]); };
        ASSERT_EQ(byte(0) | (byte(1) << 8), static_cast<int>(kSize)) << "frame " << frames;
        ASSERT_EQ(byte(2) | (byte(3) << 8), MT_SHARE_FILE) << "frame " << frames;
        const std::string_view payload(received.data() + at + 4, kSize);
        ASSERT_EQ(payload.find_first_not_of(payload[0]), std::string_view::npos)
            << "frame " << frames << " mixes writers";
    }
    EXPECT_EQ(frames, kThreads * kFrames);
}

TEST_F(NapsterTest, DisconnectWakesABlockedReader) {
    std::optional<LoopbackServer> server;
    server.emplace([](BNetEndpoint& peer) { ReceiveAll(peer); });
    Napster napster;
    napster.Connect("127.0.0.1", server->port);
    ASSERT_TRUE(napster.connected);
    EXPECT_FALSE(napster.Quit());

    std::atomic<bool> woke{false};
    std::atomic<pid_t> readerId{0};
    std::thread reader([&] {
        readerId = testing_support::SystemThreadId();
        char byte;
        EXPECT_LE(napster.endpoint.Receive(&byte, 1), 0);
        woke = true;
    });
    // The reader sleeps in its receive before the connection ends.
    EXPECT_TRUE(WaitFor([&] {
        return readerId != 0 && testing_support::SleepsInSystemCall(readerId, SYS_recvfrom);
    }));
    EXPECT_FALSE(woke.load());
    napster.Disconnect();
    EXPECT_TRUE(WaitFor([&] { return woke.load(); }));
    // Lets a reader that the disconnection left asleep end all the same.
    if (!woke)
        napster.endpoint.Close();
    reader.join();
    EXPECT_TRUE(napster.Quit());
    EXPECT_FALSE(napster.connected);
    EXPECT_NE(napster.SendFrame(MT_SEARCH, "x", 1), B_OK);
    server.reset();
}

// Names are looked up on a thread of their own: a name service that never
// answers fails the directory query or the connect after its time-out, and
// Disconnect ends the wait at once. Either way the look-up is left behind,
// still waiting, and its late answer is dropped.
TEST_F(NapsterTest, ALookupThatNeverAnswersFailsAfterTheTimeOutOrOnDisconnect) {
    const struct {
        const char* name;
        bool directory;
        bool disconnect;
    } cases[] = {{"directory name, time-out", true, false},
                 {"directory name, disconnect", true, true},
                 {"index name, time-out", false, false},
                 {"index name, disconnect", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::BlockingResolver resolver;
        Preferences store(nullptr);
        store.SetServer("directory.invalid:8875");
        Napster napster(&store);
        napster.lookup.resolver = resolver.Seam();
        // Far beyond the test's bounds when only Disconnect may end it.
        const bigtime_t timeout = c.disconnect ? 600'000'000 : 200'000;
        napster.directoryTimeout = timeout;
        napster.connectTimeout = timeout;
        std::atomic<bool> ended{false};
        std::atomic<bool> gotServer{false};
        std::thread connecting([&] {
            if (c.directory) {
                char buffer[Napster::DIRECTORY_REPLY_MAX];
                gotServer = napster.GetServer(buffer) != nullptr;
            } else {
                napster.Connect("index.invalid", 8888);
            }
            ended = true;
        });
        EXPECT_TRUE(WaitFor([&] { return resolver.Holding() == 1; }));
        if (c.disconnect)
            napster.Disconnect();
        EXPECT_TRUE(WaitFor([&] { return ended.load(); }));
        EXPECT_EQ(resolver.Holding(), 1) << "it gave up on the look-up, which still waits";
        resolver.Release();
        connecting.join();
        EXPECT_FALSE(gotServer.load());
        EXPECT_FALSE(napster.connected);
        EXPECT_EQ(napster.failure.load(), c.disconnect ? B_CANCELED : B_TIMED_OUT);
        EXPECT_EQ(resolver.Asked(),
                  std::vector<std::string>{c.directory ? "directory.invalid" : "index.invalid"});
    }
}

// The system's resolver for this machine's dotted address and name, and a
// slow resolver whose answer comes within the time-out: each connects, to
// the index server and to the directory server.
TEST_F(NapsterTest, ANameThatResolvesInTimeConnects) {
    const struct {
        const char* host;
        bool slow;
    } cases[] = {{"127.0.0.1", false}, {"localhost", false}, {"index.invalid", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        testing_support::BlockingResolver resolver;
        // Runs on a thread of the test: lets the slow look-up answer once it waits.
        std::thread releaser([&] {
            if (c.slow)
                WaitFor([&] { return resolver.Holding() == 1; });
            resolver.Release();
        });
        {
            std::optional<LoopbackServer> server;
            server.emplace([](BNetEndpoint& peer) { ReceiveAll(peer); });
            Napster napster;
            if (c.slow)
                napster.lookup.resolver = resolver.Seam();
            napster.Connect(c.host, server->port);
            EXPECT_TRUE(napster.connected);
            napster.Disconnect();
            server.reset();
        }
        LoopbackServer directory([](BNetEndpoint& peer) {
            const std::string reply = "127.0.0.1:8888\n";
            peer.Send(reply.data(), reply.size());
        });
        Preferences store(nullptr);
        store.SetServer((std::string(c.host) + ":" + std::to_string(directory.port)).c_str());
        Napster napster(&store);
        if (c.slow)
            napster.lookup.resolver = resolver.Seam();
        char buffer[Napster::DIRECTORY_REPLY_MAX];
        const char* reply = napster.GetServer(buffer);
        EXPECT_STREQ(reply, "127.0.0.1:8888");
        releaser.join();
    }
}

} // namespace
