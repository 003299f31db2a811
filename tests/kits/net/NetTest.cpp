#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fstream>

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include "kits/net/NetAddress.h"
#include "kits/net/NetBuffer.h"
#include "kits/net/NetEndpoint.h"
#include "testing/StalledPort.h"
#include "testing/TestSupport.h"

using testing_support::WaitFor;

namespace {

TEST(NetAddress, NumberIsTheAddressBytesReadLittleEndian) {
    struct Case {
        uint32 number;
        const char* dotted;
    };
    const Case cases[] = {
        {67305985u, "1.2.3.4"},           {16777343u, "127.0.0.1"},     {0u, "0.0.0.0"},
        {4294967295u, "255.255.255.255"}, {0x0100A8C0u, "192.168.0.1"},
    };
    for (const Case& c : cases) {
        BNetAddress address;
        ASSERT_EQ(address.SetTo(c.number, 6699), B_OK);
        char host[16];
        unsigned short port = 0;
        ASSERT_EQ(address.GetAddr(host, &port), B_OK);
        EXPECT_STREQ(host, c.dotted) << c.number;
        EXPECT_EQ(port, 6699);

        BNetAddress parsed(c.dotted, 80);
        ASSERT_EQ(parsed.InitCheck(), B_OK) << c.dotted;
        EXPECT_EQ(parsed.AddressNumber(), c.number) << c.dotted;
    }
    BNetAddress named("localhost", 1);
    ASSERT_EQ(named.InitCheck(), B_OK);
    char host[16];
    named.GetAddr(host);
    EXPECT_STREQ(host, "127.0.0.1");
    EXPECT_EQ(BNetAddress("", 1).InitCheck(), B_BAD_VALUE);
    EXPECT_EQ(BNetAddress().InitCheck(), B_NO_INIT);
}

// True once the system thread tid sleeps in the kernel (state S), which
// is where a thread blocked in recv, poll or accept waits.
bool Sleeping(pid_t tid) {
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'S';
}

// A listener on 127.0.0.1 with one accepted connection.
class LoopbackPair : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(listener.InitCheck(), B_OK);
        ASSERT_EQ(listener.Bind(BNetAddress("127.0.0.1", 0)), B_OK);
        ASSERT_EQ(listener.Listen(), B_OK);
        port = listener.LocalAddr().Port();
        ASSERT_NE(port, 0);
        ASSERT_EQ(client.Connect("127.0.0.1", port), B_OK);
        server.reset(listener.Accept(5000));
        ASSERT_NE(server, nullptr);
    }

    BNetEndpoint listener;
    BNetEndpoint client;
    std::unique_ptr<BNetEndpoint> server;
    unsigned short port = 0;
};

TEST_F(LoopbackPair, ReceiveReturnsWhatHasArrivedAndZeroAtTheEnd) {
    ASSERT_EQ(client.Send("abc", 3), 3);
    char buffer[64];
    // Asking for more than has arrived returns what is there.
    ASSERT_TRUE(server->IsDataPending(5000000));
    int32 received = server->Receive(buffer, sizeof buffer);
    ASSERT_EQ(received, 3);
    EXPECT_EQ(std::string(buffer, 3), "abc");

    ASSERT_EQ(client.Send("defgh", 5), 5);
    ASSERT_TRUE(server->IsDataPending(5000000));
    received = server->Receive(buffer, 2);
    ASSERT_EQ(received, 2);
    EXPECT_EQ(std::string(buffer, 2), "de");
    received = server->Receive(buffer, sizeof buffer);
    ASSERT_EQ(received, 3);
    EXPECT_EQ(std::string(buffer, 3), "fgh");

    BNetBuffer frame;
    frame.AppendData("xy", 2);
    EXPECT_EQ(client.Send(frame), 2);
    BNetBuffer in;
    ASSERT_TRUE(server->IsDataPending(5000000));
    EXPECT_EQ(server->Receive(in, 16), 2);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(in.Data()), in.Size()), "xy");

    client.Close();
    EXPECT_EQ(server->Receive(buffer, sizeof buffer), 0);
    EXPECT_EQ(server->RemoteAddr().AddressNumber(), 16777343u);
}

TEST_F(LoopbackPair, IsDataPendingPollsOrWaits) {
    EXPECT_FALSE(server->IsDataPending(0));     // nothing: answers at once
    EXPECT_FALSE(server->IsDataPending(20000)); // nothing within 20 ms
    std::thread sender([&] { client.Send("z", 1); });
    EXPECT_TRUE(server->IsDataPending(-1)); // waits until it comes
    sender.join();
    EXPECT_TRUE(server->IsDataPending(0));
    char byte;
    EXPECT_EQ(server->Receive(&byte, 1), 1);
    EXPECT_FALSE(server->IsDataPending(0));
}

TEST_F(LoopbackPair, SendWritesALargeBufferWhole) {
    std::vector<unsigned char> data(8 * 1024 * 1024);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>(i * 131 + (i >> 16));
    std::vector<unsigned char> got;
    got.reserve(data.size());
    std::thread reader([&] {
        unsigned char buffer[65536];
        for (;;) {
            const int32 n = server->Receive(buffer, sizeof buffer);
            if (n <= 0)
                break;
            got.insert(got.end(), buffer, buffer + n);
        }
    });
    EXPECT_EQ(client.Send(data.data(), data.size()), static_cast<int32>(data.size()));
    client.Close();
    reader.join();
    EXPECT_TRUE(got == data);
}

TEST_F(LoopbackPair, CloseFromAnotherThreadWakesBlockedCalls) {
    std::atomic<int32> received{99};
    std::atomic<pid_t> tid{0};
    std::thread blocked([&] {
        char buffer[16];
        tid = gettid();
        received = server->Receive(buffer, sizeof buffer);
    });
    ASSERT_TRUE(WaitFor([&] { return tid != 0 && Sleeping(tid); }));
    server->Close();
    blocked.join();
    EXPECT_LE(received, 0);
    EXPECT_TRUE(server->IsDataPending(-1)); // closed: never blocks
    EXPECT_LT(server->Send("x", 1), 0);

    std::atomic<bool> acceptReturned{false};
    BNetEndpoint* accepted = reinterpret_cast<BNetEndpoint*>(1);
    tid = 0;
    std::thread acceptor([&] {
        tid = gettid();
        accepted = listener.Accept(-1);
        acceptReturned = true;
    });
    ASSERT_TRUE(WaitFor([&] { return tid != 0 && Sleeping(tid); }));
    listener.Close();
    acceptor.join();
    EXPECT_TRUE(acceptReturned);
    EXPECT_EQ(accepted, nullptr);
}

TEST(NetEndpoint, AcceptTimesOutAndConnectFailsCleanly) {
    BNetEndpoint listener;
    ASSERT_EQ(listener.Bind(BNetAddress("127.0.0.1", 0)), B_OK);
    ASSERT_EQ(listener.Listen(), B_OK);
    EXPECT_EQ(listener.Accept(10), nullptr);
    const unsigned short port = listener.LocalAddr().Port();
    listener.Close();

    BNetEndpoint client;
    EXPECT_NE(client.Connect("127.0.0.1", port), B_OK); // nobody listens any more
}

TEST(NetEndpoint, TimedConnectGivesUpAndCloseAbandonsIt) {
    testing_support::StalledPort port;
    ASSERT_TRUE(port.stalled) << "the fixture found no stalling port";

    BNetEndpoint timedOut;
    EXPECT_EQ(timedOut.Connect(port.address, 100'000), B_TIMED_OUT);
    // Given up means given up: the socket does not go on asking.
    tcp_info info{};
    socklen_t length = sizeof info;
    ASSERT_EQ(getsockopt(timedOut.Socket(), IPPROTO_TCP, TCP_INFO, &info, &length), 0);
    EXPECT_NE(info.tcpi_state, TCP_SYN_SENT);

    // Far longer than the test may wait: only the Close ends it.
    BNetEndpoint abandoned;
    std::atomic<status_t> status{B_OK};
    std::atomic<pid_t> tid{0};
    std::atomic<bool> returned{false};
    std::thread connecting([&] {
        tid = gettid();
        status = abandoned.Connect(port.address, 600'000'000);
        returned = true;
    });
    ASSERT_TRUE(WaitFor([&] { return tid != 0 && Sleeping(tid); }));
    abandoned.Close();
    EXPECT_TRUE(WaitFor([&] { return returned.load(); }));
    connecting.join();
    EXPECT_EQ(status.load(), B_CANCELED);
    // A closed endpoint is not reopened by a timed connect.
    EXPECT_EQ(abandoned.Connect(port.address, 600'000'000), B_CANCELED);

    BNetEndpoint listener;
    ASSERT_EQ(listener.Bind(BNetAddress("127.0.0.1", 0)), B_OK);
    ASSERT_EQ(listener.Listen(), B_OK);
    BNetEndpoint client;
    EXPECT_EQ(client.Connect(BNetAddress("127.0.0.1", listener.LocalAddr().Port()), 5'000'000),
              B_OK);
    std::unique_ptr<BNetEndpoint> accepted(listener.Accept(5000));
    ASSERT_NE(accepted, nullptr);
    // The endpoint whose connect was given up can still connect.
    EXPECT_EQ(timedOut.Connect(BNetAddress("127.0.0.1", listener.LocalAddr().Port()), 5'000'000),
              B_OK);
    EXPECT_EQ(client.Send("x", 1), 1); // blocking again once connected
    listener.Close();
    BNetEndpoint refused;
    EXPECT_LT(refused.Connect(BNetAddress("127.0.0.1", accepted->LocalAddr().Port()), 5'000'000),
              0);
}

} // namespace
