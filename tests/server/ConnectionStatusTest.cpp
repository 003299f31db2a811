#include "server/ConnectionStatus.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using std::chrono::seconds;

TEST(ConnectionStatus, TheStatusBarSaysWhereTheConnectionIs) {
    auto status = [](ConnectionPhase phase) {
        ConnectionStatus s;
        s.phase = phase;
        s.address = "127.0.0.1:8888";
        s.nick = "bob";
        s.server = "Test net";
        return s;
    };
    ConnectionStatus counted = status(ConnectionPhase::Online);
    counted.counts = ServerCounts{3, 1, 0};
    ConnectionStatus waiting = status(ConnectionPhase::Reconnecting);
    waiting.wait = seconds(65);
    const struct {
        ConnectionStatus status;
        const char* text;
    } cases[] = {
        {status(ConnectionPhase::Offline), "Offline"},
        {status(ConnectionPhase::Connecting), "Connecting To 127.0.0.1:8888"},
        {status(ConnectionPhase::LoggingIn), "Logging In"},
        {status(ConnectionPhase::Online), "Online As bob On Test net"},
        {counted, "Online As bob On Test net - 3 Users, 1 File, 0 GB"},
        {waiting, "Reconnecting In 1:05"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatConnectionPhase(c.status), c.text);

    ConnectionStatus transfers;
    transfers.downloads = 2;
    transfers.uploads = 1;
    EXPECT_EQ(FormatTransferCounts(transfers), "Down: 2  Up: 1");
}

TEST(ConnectionStatus, WaitsReadAsMinutesAndSeconds) {
    const struct {
        long long seconds;
        const char* text;
    } cases[] = {{0, "0:00"},   {5, "0:05"},     {59, "0:59"}, {60, "1:00"},
                 {300, "5:00"}, {3725, "62:05"}, {-3, "0:00"}};
    for (const auto& c : cases)
        EXPECT_EQ(FormatWait(seconds(c.seconds)), c.text) << c.seconds;
}

TEST(ConnectionStatus, ReconnectingBacksOffToEveryFiveMinutes) {
    const long long expected[] = {5, 10, 30, 60, 300, 300, 300};
    for (unsigned attempt = 1; attempt <= std::size(expected); attempt++)
        EXPECT_EQ(ReconnectDelay(attempt).count(), expected[attempt - 1]) << attempt;
    EXPECT_EQ(ReconnectDelay(1000).count(), 300);
}

TEST(ConnectionStatus, TheServersCountsAreThreeNumbers) {
    const struct {
        const char* payload;
        std::optional<ServerCounts> counts;
    } cases[] = {
        {"3 8 0", ServerCounts{3, 8, 0}},
        {"12000 4500000 17000", ServerCounts{12000, 4500000, 17000}},
        {"3 8", std::nullopt},
        {"3 8 0 1", std::nullopt},
        {"3  8 0", std::nullopt},
        {"-3 8 0", std::nullopt},
        {"a b c", std::nullopt},
        {"", std::nullopt},
        {"99999999999999999999999 1 1", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payload);
        const std::optional<ServerCounts> got = ParseServerCounts(c.payload);
        ASSERT_EQ(got.has_value(), c.counts.has_value());
        if (got) {
            EXPECT_EQ(got->users, c.counts->users);
            EXPECT_EQ(got->files, c.counts->files);
            EXPECT_EQ(got->gigabytes, c.counts->gigabytes);
        }
    }
}

TEST(ConnectionStatus, AFailedConnectSaysWhereAndWhy) {
    const struct {
        status_t failure;
        const char* reason;
    } cases[] = {
        {B_CONNECTION_REFUSED, "refused"},
        {B_TIMED_OUT, "timed out"},
        {B_NAME_NOT_FOUND, "name not found"},
        {B_CONNECTION_RESET, "closed by the server"},
        {B_BAD_DATA, "the directory server named no index server"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatConnectionFailed("dir.example:8875", ConnectFailureReason(c.failure)),
                  std::string("Connection Failed: dir.example:8875: ") + c.reason);
    EXPECT_EQ(FormatConnectionFailed("127.0.0.1:8888", LoginRefusedReason("Invalid Password")),
              "Connection Failed: 127.0.0.1:8888: login refused: Invalid Password");
}

} // namespace
