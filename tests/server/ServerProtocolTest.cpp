#include "server/ServerProtocol.h"
#include "server/MessageTypes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Bytes(std::initializer_list<unsigned char> bytes) {
    return std::string(bytes.begin(), bytes.end());
}

std::string Frame(unsigned short type, const std::string& payload) {
    const std::optional<std::string> frame = FormatFrame(type, payload);
    return frame ? *frame : std::string("<not sent>");
}

TEST(ServerProtocol, FrameLayout) {
    EXPECT_EQ(Frame(MT_SEARCH, ""), Bytes({0x00, 0x00, 0xc8, 0x00}));
    EXPECT_EQ(Frame(MT_SERVER_TEXT, "hi"), Bytes({0x02, 0x00, 0x6d, 0x02, 'h', 'i'}));
    const std::string big(300, 'x');
    EXPECT_EQ(Frame(MT_SHARE_FILE, big), Bytes({0x2c, 0x01, 0x64, 0x00}) + big);
}

TEST(ServerProtocol, PayloadLengthLimit) {
    const std::optional<std::string> largest = FormatFrame(MT_SEARCH, std::string(65535, 'a'));
    ASSERT_TRUE(largest);
    EXPECT_EQ(largest->substr(0, 4), Bytes({0xff, 0xff, 0xc8, 0x00}));
    EXPECT_EQ(largest->size(), 65539u);
    EXPECT_FALSE(FormatFrame(MT_SEARCH, std::string(65536, 'a')));
    EXPECT_FALSE(FormatFrame(MT_SEARCH, std::string(70000, 'a')));
}

struct AccountCase {
    const char* name;
    std::string frame;
    std::string expected;
};

class AccountMessages : public testing::TestWithParam<AccountCase> {};

TEST_P(AccountMessages, FrameBytes) {
    EXPECT_EQ(GetParam().frame, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AccountMessages,
    testing::Values(
        AccountCase{"Login", Frame(MT_LOGIN, FormatLogin("bob", "pw", "6699", "Quaver 0.4", "4")),
                    Bytes({0x1a, 0x00, 0x02, 0x00}) + "bob pw 6699 \"Quaver 0.4\" 4"},
        AccountCase{"LoginEmptyPasswordKeepsBothSpaces",
                    Frame(MT_LOGIN, FormatLogin("bob", "", "6699", "Quaver 0.4", "4")),
                    Bytes({0x18, 0x00, 0x02, 0x00}) + "bob  6699 \"Quaver 0.4\" 4"},
        AccountCase{"LoginEmptyPortAndCodeSentAsZero",
                    Frame(MT_LOGIN, FormatLogin("bob", "pw", "", "Quaver 0.4", "")),
                    Bytes({0x17, 0x00, 0x02, 0x00}) + "bob pw 0 \"Quaver 0.4\" 0"},
        AccountCase{"LoginClientAlreadyQuoted",
                    Frame(MT_LOGIN, FormatLogin("bob", "pw", "0", "\"Quaver 0.4\"", "10")),
                    Bytes({0x18, 0x00, 0x02, 0x00}) + "bob pw 0 \"Quaver 0.4\" 10"},
        AccountCase{
            "NewUser",
            Frame(MT_NEW_USER,
                  FormatNewUser("bob", "pw", "6699", "Quaver v0.5", "4", "bob@example.org")),
            Bytes({0x2b, 0x00, 0x06, 0x00}) + "bob pw 6699 \"Quaver v0.5\" 4 bob@example.org"},
        AccountCase{"NewUserEmptyPortCodeAndEmail",
                    Frame(MT_NEW_USER, FormatNewUser("bob", "pw", "", "Quaver v0.5", "", "")),
                    Bytes({0x19, 0x00, 0x06, 0x00}) + "bob pw 0 \"Quaver v0.5\" 0 "},
        AccountCase{"NickCheck", Frame(MT_NICK_CHECK, FormatNickCheck("bob")),
                    Bytes({0x03, 0x00, 0x07, 0x00, 0x62, 0x6f, 0x62})}),
    [](const testing::TestParamInfo<AccountCase>& info) { return std::string(info.param.name); });

TEST(ServerProtocol, DirectoryReplies) {
    struct Case {
        std::string reply;
        std::optional<std::pair<std::string, unsigned short>> expected;
    };
    const Case cases[] = {
        {"10.0.0.5:8888\n", {{"10.0.0.5", 8888}}},
        {"10.0.0.5:8888", {{"10.0.0.5", 8888}}},
        {"10.0.0.5:8888\r\n", {{"10.0.0.5", 8888}}},
        {"10.0.0.5:8888\nmore:1", {{"10.0.0.5", 8888}}},
        {"server.example.org:7777\n", {{"server.example.org", 7777}}},
        {"10.0.0.5:65535\n", {{"10.0.0.5", 65535}}},
        {"10.0.0.5 8888\n", std::nullopt},
        {"busy\n", std::nullopt},
        {"", std::nullopt},
        {"\n10.0.0.5:8888", std::nullopt},
        {":8888\n", std::nullopt},
        {"10.0.0.5:\n", std::nullopt},
        {"10.0.0.5:0\n", std::nullopt},
        {"10.0.0.5:65536\n", std::nullopt},
        {"10.0.0.5:88x8\n", std::nullopt},
        {"10.0.0.5:-1\n", std::nullopt},
        {"10.0 .0.5:88\n", std::nullopt},
        {std::string("10.0\0.5:88", 10), std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<HostPort> parsed = ParseDirectoryReply(c.reply);
        ASSERT_EQ(parsed.has_value(), c.expected.has_value()) << "reply \"" << c.reply << "\"";
        if (parsed) {
            EXPECT_EQ(parsed->host, c.expected->first);
            EXPECT_EQ(parsed->port, c.expected->second);
        }
    }
}

TEST(ServerProtocol, HostPortSettings) {
    struct Case {
        std::string text;
        std::optional<std::pair<std::string, unsigned short>> expected;
    };
    const Case cases[] = {
        {"", {{"localhost", 8875}}},
        {"dir.example.org", {{"dir.example.org", 8875}}},
        {"dir.example.org:9000", {{"dir.example.org", 9000}}},
        {"127.0.0.1:1", {{"127.0.0.1", 1}}},
        {":9000", {{"localhost", 9000}}},
        {"dir:", std::nullopt},
        {"dir:http", std::nullopt},
        {"dir:70000", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<HostPort> parsed = ParseHostPort(c.text, 8875);
        ASSERT_EQ(parsed.has_value(), c.expected.has_value()) << "setting \"" << c.text << "\"";
        if (parsed) {
            EXPECT_EQ(parsed->host, c.expected->first);
            EXPECT_EQ(parsed->port, c.expected->second);
        }
    }
}

TEST(ServerProtocol, ServerStatisticsLine) {
    const struct {
        const char* payload;
        const char* line; // nullptr: not a statistics payload
    } cases[] = {
        {"3 8 0", "Server: 3 users, 8 files, 0 GB"},
        {"1204 885321 3512", "Server: 1204 users, 885321 files, 3512 GB"},
        {"3 8", nullptr},
        {"3 8 0 1", nullptr},
        {"3  8 0", nullptr},
        {"3 8 0 ", nullptr},
        {" 3 8 0", nullptr},
        {"3 x 0", nullptr},
        {"-3 8 0", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        const std::optional<std::string> line = FormatServerStats(c.payload);
        if (c.line == nullptr)
            EXPECT_FALSE(line.has_value()) << c.payload;
        else
            EXPECT_EQ(line.value_or("(none)"), c.line) << c.payload;
    }
}

} // namespace
