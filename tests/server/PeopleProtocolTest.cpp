#include "server/PeopleProtocol.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(PeopleProtocol, NameRequestsCarryTheNameAloneAndRefuseWhatIsNoToken) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"bob", "bob"},
        {"#chat-room_2", "#chat-room_2"},
        {"", std::nullopt},
        {"two words", std::nullopt},
        {"quo\"ted", std::nullopt},
        {"\"bob\"", std::nullopt},
        {"tab\there", std::nullopt},
        {"line\nfeed", std::nullopt},
        {std::string("nul\0x", 5), std::nullopt},
        {"del\x7f", std::nullopt},
        {"caf\xc3\xa9", "caf\xc3\xa9"},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(FormatNameRequest(name), expected) << name;
}

TEST(PeopleProtocol, MessagesToAUserOrChannelAreTheNameASpaceAndTheTextAsTyped) {
    EXPECT_EQ(FormatPrivateMessage("bob", "hi there"), "bob hi there");
    EXPECT_EQ(FormatPrivateMessage("bob", " \"quoted\"  spaces "), "bob  \"quoted\"  spaces ");
    EXPECT_EQ(FormatChannelSend("#music", "anyone here?"), "#music anyone here?");
    EXPECT_EQ(FormatPrivateMessage("bob", ""), std::nullopt);
    EXPECT_EQ(FormatChannelSend("#music", ""), std::nullopt);
    EXPECT_EQ(FormatPrivateMessage("b ob", "hi"), std::nullopt);
    EXPECT_EQ(FormatChannelSend("#mu\"sic", "hi"), std::nullopt);
}

TEST(PeopleProtocol, NameNoticesTakeTheFirstTokenOnly) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"bob", "bob"},
        {"bob 16777343 extra", "bob"},
        {"#music", "#music"},
        {"", std::nullopt},
        {" bob", std::nullopt},
        {"b\"ob", std::nullopt},
        {"\"bob\"", std::nullopt},
    };
    for (const auto& [payload, expected] : cases)
        EXPECT_EQ(ParseNameNotice(payload), expected) << payload;
}

struct BrowseCase {
    const char* name;
    std::string payload;
    std::optional<BrowseEntry> expected;
};

class BrowseEntries : public testing::TestWithParam<BrowseCase> {};

TEST_P(BrowseEntries, Parse) {
    const BrowseCase& c = GetParam();
    const std::optional<BrowseEntry> got = ParseBrowseEntry(c.payload);
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.payload;
    if (!got)
        return;
    EXPECT_EQ(got->nick, c.expected->nick);
    EXPECT_EQ(got->fileName, c.expected->fileName);
    EXPECT_EQ(got->digest, c.expected->digest);
    EXPECT_EQ(got->size, c.expected->size);
    EXPECT_EQ(got->bitrate, c.expected->bitrate);
    EXPECT_EQ(got->frequency, c.expected->frequency);
    EXPECT_EQ(got->seconds, c.expected->seconds);
}

const BrowseEntry kSos = {
    "benny", "C:\\Music\\Abba - SOS.mp3", "0123abcd-3200000", "3200000", "128", "44100", "200"};

INSTANTIATE_TEST_SUITE_P(
    Table, BrowseEntries,
    testing::Values(
        BrowseCase{"Whole",
                   "benny \"C:\\Music\\Abba - SOS.mp3\" 0123abcd-3200000 3200000 128 44100 200",
                   kSos},
        BrowseCase{"TrailingFieldsIgnored",
                   "benny \"C:\\Music\\Abba - SOS.mp3\" 0123abcd-3200000 3200000 128 44100 200 x y",
                   kSos},
        BrowseCase{"SlashesAndSpacesInName", "n \"/home/n/My Music/a b.mp3\" d 1 2 3 4",
                   BrowseEntry{"n", "/home/n/My Music/a b.mp3", "d", "1", "2", "3", "4"}},
        BrowseCase{"EmptyName", "n \"\" d 1 2 3 4", BrowseEntry{"n", "", "d", "1", "2", "3", "4"}},
        BrowseCase{"SecondsMissing", "n \"a.mp3\" d 1 2 3", std::nullopt},
        BrowseCase{"DigestMissingShiftsTheNumbers", "n \"a.mp3\" 1 2 3 4", std::nullopt},
        BrowseCase{"NickMissing", "\"a.mp3\" d 1 2 3 4", std::nullopt},
        BrowseCase{"EmptyPayload", "", std::nullopt}, BrowseCase{"NickOnly", "n", std::nullopt},
        BrowseCase{"NameNotQuoted", "n a.mp3 d 1 2 3 4", std::nullopt},
        BrowseCase{"NameNotClosed", "n \"a.mp3 d 1 2 3 4", std::nullopt},
        BrowseCase{"QuoteInsideName", "n \"a\"b.mp3\" d 1 2 3 4", std::nullopt},
        BrowseCase{"QuoteInsideNick", "b\"n \"a.mp3\" d 1 2 3 4", std::nullopt},
        BrowseCase{"NumberNotDecimal", "n \"a.mp3\" d 1 x 3 4", std::nullopt},
        BrowseCase{"NegativeNumber", "n \"a.mp3\" d -1 2 3 4", std::nullopt},
        BrowseCase{"DoubleSpace", "n  \"a.mp3\" d 1 2 3 4", std::nullopt}),
    [](const testing::TestParamInfo<BrowseCase>& info) { return std::string(info.param.name); });

TEST(PeopleProtocol, BrowseEndNamesTheUserAndMayCarryAnAddress) {
    const auto withAddress = ParseBrowseEnd("benny 16777343");
    ASSERT_TRUE(withAddress);
    EXPECT_EQ(withAddress->nick, "benny");
    EXPECT_EQ(withAddress->address, "16777343");
    const auto bare = ParseBrowseEnd("benny");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->nick, "benny");
    EXPECT_EQ(bare->address, "");
    EXPECT_FALSE(ParseBrowseEnd(""));
    EXPECT_FALSE(ParseBrowseEnd("\"benny\" 1"));
}

struct WhoisCase {
    const char* name;
    std::string payload;
    bool parses;
};

class WhoisLines : public testing::TestWithParam<WhoisCase> {};

const std::string kWhois = "benny \"User\" 3723 \"#abba #pop\" \"Active\" 42 1 2 8 \"Quaver 0.4\"";

TEST_P(WhoisLines, ParseOrDrop) {
    const WhoisCase& c = GetParam();
    const std::optional<WhoisInfo> got = ParseWhoisInfo(c.payload);
    ASSERT_EQ(got.has_value(), c.parses) << c.payload;
    if (!got)
        return;
    EXPECT_EQ(got->nick, "benny");
    EXPECT_EQ(got->level, "User");
    EXPECT_EQ(got->secondsOnline, 3723u);
    EXPECT_EQ(got->channels, "#abba #pop");
    EXPECT_EQ(got->status, "Active");
    EXPECT_EQ(got->shared, 42u);
    EXPECT_EQ(got->downloads, 1u);
    EXPECT_EQ(got->uploads, 2u);
    EXPECT_EQ(got->speed, 8);
    EXPECT_EQ(got->client, "Quaver 0.4");
}

INSTANTIATE_TEST_SUITE_P(
    Table, WhoisLines,
    testing::Values(
        WhoisCase{"Whole", kWhois, true},
        WhoisCase{"MoreFieldsAfterTheClientIgnored",
                  kWhois + " 10 20 16777343 6699 6699 benny@example.org", true},
        WhoisCase{"ClientMissing", kWhois.substr(0, kWhois.rfind(' ')), false},
        WhoisCase{"ClientNotClosed", kWhois.substr(0, kWhois.size() - 1), false},
        WhoisCase{"SpeedMissing",
                  "benny \"User\" 3723 \"#abba #pop\" \"Active\" 42 1 2 \"Quaver 0.4\"", false},
        WhoisCase{"LevelNotQuoted", "benny User 3723 \"#abba\" \"Active\" 42 1 2 8 \"Quaver 0.4\"",
                  false},
        WhoisCase{"QuoteInsideLevel",
                  "benny \"Us\"er\" 3723 \"#abba\" \"Active\" 42 1 2 8 \"Quaver 0.4\"", false},
        WhoisCase{"QuoteInsideNick",
                  "ben\"ny \"User\" 3723 \"#abba\" \"Active\" 42 1 2 8 \"Quaver 0.4\"", false},
        WhoisCase{"OnlineTimeNotANumber",
                  "benny \"User\" 1h \"#abba\" \"Active\" 42 1 2 8 \"Quaver 0.4\"", false},
        WhoisCase{"CountBeyond32Bits",
                  "benny \"User\" 3723 \"#abba\" \"Active\" 4294967296 1 2 8 \"Quaver 0.4\"",
                  false},
        WhoisCase{"Empty", "", false}),
    [](const testing::TestParamInfo<WhoisCase>& info) { return std::string(info.param.name); });

TEST(PeopleProtocol, WhoisWithEmptyQuotedFields) {
    const auto info = ParseWhoisInfo("bob \"\" 0 \"\" \"\" 0 0 0 0 \"\"");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->level, "");
    EXPECT_EQ(info->channels, "");
    EXPECT_EQ(info->client, "");
}

TEST(PeopleProtocol, PrivateMessagesKeepTheTextExactly) {
    const std::pair<std::string, std::optional<PrivateMessage>> cases[] = {
        {"bob hello", PrivateMessage{"bob", "hello"}},
        {"bob  two  spaces ", PrivateMessage{"bob", " two  spaces "}},
        {"bob \"quoted\" %s %n \\", PrivateMessage{"bob", "\"quoted\" %s %n \\"}},
        {"bob", std::nullopt},
        {"bob ", std::nullopt},
        {" hello", std::nullopt},
        {"b\"ob hello", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [payload, expected] : cases) {
        const auto got = ParsePrivateMessage(payload);
        ASSERT_EQ(got.has_value(), expected.has_value()) << payload;
        if (got) {
            EXPECT_EQ(got->nick, expected->nick);
            EXPECT_EQ(got->text, expected->text);
        }
    }
}

TEST(PeopleProtocol, UserOnlineCarriesTheSpeedCode) {
    const auto online = ParseUserOnline("bob 8");
    ASSERT_TRUE(online);
    EXPECT_EQ(online->nick, "bob");
    EXPECT_EQ(online->speed, 8);
    const auto unknownCode = ParseUserOnline("bob 42 extra");
    ASSERT_TRUE(unknownCode);
    EXPECT_EQ(unknownCode->speed, 42);
    for (const char* bad : {"bob", "bob ", "bob x", "bob -1", "\"bob\" 8", "bob 99999999999"})
        EXPECT_FALSE(ParseUserOnline(bad)) << bad;
}

TEST(PeopleProtocol, ChannelListEntries) {
    const auto entry = ParseChannelListEntry("#abba 12 Dancing queen, all night");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->channel, "#abba");
    EXPECT_EQ(entry->users, 12u);
    EXPECT_EQ(entry->topic, "Dancing queen, all night");
    const auto noTopic = ParseChannelListEntry("#quiet 0");
    ASSERT_TRUE(noTopic);
    EXPECT_EQ(noTopic->users, 0u);
    EXPECT_EQ(noTopic->topic, "");
    for (const char* bad : {"", "#abba", "#abba many topic", "#ab\"ba 1 t", " 1 topic"})
        EXPECT_FALSE(ParseChannelListEntry(bad)) << bad;
}

TEST(PeopleProtocol, ChannelMembers) {
    const auto member = ParseChannelMember("#abba benny 42 8");
    ASSERT_TRUE(member);
    EXPECT_EQ(member->channel, "#abba");
    EXPECT_EQ(member->nick, "benny");
    EXPECT_EQ(member->shared, 42u);
    EXPECT_EQ(member->speed, 8);
    EXPECT_TRUE(ParseChannelMember("#abba benny 42 8 more"));
    for (const char* bad : {"#abba benny 42", "#abba benny", "#abba", "#abba ben\"ny 1 2",
                            "#abba benny x 8", "#abba  benny 1 2"})
        EXPECT_FALSE(ParseChannelMember(bad)) << bad;
}

TEST(PeopleProtocol, ChannelTopicsAndSpeech) {
    const auto topic = ParseChannelTopic("#abba Waterloo: \"couldn't escape\"");
    ASSERT_TRUE(topic);
    EXPECT_EQ(topic->channel, "#abba");
    EXPECT_EQ(topic->topic, "Waterloo: \"couldn't escape\"");
    const auto emptyTopic = ParseChannelTopic("#abba");
    ASSERT_TRUE(emptyTopic);
    EXPECT_EQ(emptyTopic->topic, "");
    EXPECT_FALSE(ParseChannelTopic(""));

    const auto said = ParseChannelMessage("#abba benny hello  all");
    ASSERT_TRUE(said);
    EXPECT_EQ(said->channel, "#abba");
    EXPECT_EQ(said->nick, "benny");
    EXPECT_EQ(said->text, "hello  all");
    const auto nothingSaid = ParseChannelMessage("#abba benny");
    ASSERT_TRUE(nothingSaid);
    EXPECT_EQ(nothingSaid->text, "");
    for (const char* bad : {"#abba", "", "#abba \"benny\" hi", "#abba  benny hi"})
        EXPECT_FALSE(ParseChannelMessage(bad)) << bad;
}

} // namespace
