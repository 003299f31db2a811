/*
 * Checks the text form of the settings, one KEY=value line per setting with a lone dot at the end,
 * through free functions that work on strings, with no file on disk. A parameterized table looks
 * up single keys with ParsePref. The later tests write with FormatSettingsFile and read the result
 * back with ParseSettingsFile, so a change to one side that the other does not follow shows up
 * here. Further tables cover the converters that turn a stored text into a number, a switch, a
 * speed name, a list of names or a server entry, mostly with malformed input.
 */
#include "settings/PreferencesFile.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// A missing key and a key with nothing after the equals sign are both expected as an empty string,
// so a caller of ParsePref cannot tell the two apart.
struct ParseCase {
    const char* name;
    std::string text;
    const char* key;
    std::string expected;
};

class PreferencesFileParse : public testing::TestWithParam<ParseCase> {};

TEST_P(PreferencesFileParse, FindsTheValueOfAKey) {
    const ParseCase& c = GetParam();
    EXPECT_EQ(ParsePref(c.text, c.key), c.expected);
}

// The closing dot has no newline after it. The ServerSetting case relies on that: it cuts off one
// character, adds a SERVER line and puts the dot back.
const std::string kSaved = "USER=bob\nPASSWORD=secret\nPORT=6699\nCONNECTION=4\nEMAIL=b@x.org\n"
                           "SHAREDIR=/music\nDLPATH=/down\n.";

// A key counts only at the very start of a line and with the equals sign right behind it. In
// KeyOnlyAtLineStart the 9 sits inside the EMAIL value and the 8 follows a space, so the answer is
// 7. The last argument turns each case's name into part of the test's name, so names must be
// unique and hold nothing but letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, PreferencesFileParse,
    testing::Values(
        ParseCase{"FirstLine", kSaved, "USER", "bob"},
        ParseCase{"MiddleLine", kSaved, "CONNECTION", "4"},
        ParseCase{"LastKeyBeforeDot", kSaved, "DLPATH", "/down"},
        ParseCase{"ValueRunsToEndOfText", "PORT=6699", "PORT", "6699"},
        ParseCase{"MissingKeyIsEmpty", kSaved, "SERVER", ""},
        ParseCase{"NothingAfterEquals", "USER=\nPORT=1", "USER", ""},
        ParseCase{"EmptyText", "", "USER", ""},
        ParseCase{"FirstOccurrenceWins", "PORT=1\nPORT=2", "PORT", "1"},
        ParseCase{"AnyOrder", "DLPATH=/d\nUSER=u\nPORT=5", "PORT", "5"},
        ParseCase{"ExtraLinesIgnored", "# note\njunk\n\nUSER=u\nOTHER=1", "USER", "u"},
        ParseCase{"KeyOnlyAtLineStart", "EMAIL=xPORT=9\n PORT=8\nPORT=7", "PORT", "7"},
        ParseCase{"ValueNamingAnotherKey", "PASSWORD=PORT=1\nPORT=2", "PORT", "2"},
        ParseCase{"PasswordHoldingAKeyName", "PASSWORD=PORT=1\nPORT=2", "PASSWORD", "PORT=1"},
        ParseCase{"CaseMatters", "user=a\nUSER=b", "USER", "b"},
        ParseCase{"KeyMustBeFollowedByEquals", "USERNAME=a\nUSER =b\nUSER=c", "USER", "c"},
        ParseCase{"LongerKeyIsNotAPrefixMatch", "PASSWORD=p", "PASS", ""},
        ParseCase{"CarriageReturnBelongsToValue", "USER=bob\r\nPORT=1", "USER", "bob\r"},
        ParseCase{"EqualsInValueKept", "EMAIL=a=b", "EMAIL", "a=b"},
        ParseCase{"ServerSetting", kSaved.substr(0, kSaved.size() - 1) + "SERVER=dir:9\n.",
                  "SERVER", "dir:9"}),
    [](const testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

// The seven basic keys are written even when empty. With their newlines they take 6 + 10 + 6 + 12
// + 7 + 10 + 8 = 59 bytes, and the dot makes 60. Adding a key that is written when empty would
// break this count.
TEST(PreferencesFile, AllEmptyValuesGiveTheSixtyByteFile) {
    const std::string text = FormatSettingsFile(SettingsValues{});
    EXPECT_EQ(text, "USER=\nPASSWORD=\nPORT=\nCONNECTION=\nEMAIL=\nSHAREDIR=\nDLPATH=\n.");
    EXPECT_EQ(text.size(), 60u);
    const SettingsValues back = ParseSettingsFile(text);
    EXPECT_TRUE(back.user.empty() && back.password.empty() && back.port.empty() &&
                back.connection.empty() && back.email.empty() && back.shareDir.empty() &&
                back.downloadPath.empty() && back.server.empty() && back.index.empty());
}

TEST(PreferencesFile, ServerAndIndexComeLastAndOnlyWhenSet) {
    struct Case {
        std::string server;
        std::string index;
        std::string tail;
    };
    const Case cases[] = {
        {"", "", "DLPATH=/d\n."},
        {"dir.example.org", "", "DLPATH=/d\nSERVER=dir.example.org\n."},
        {"", "10.0.0.1:8888", "DLPATH=/d\nINDEX=10.0.0.1:8888\n."},
        {"d:1", "i:2", "DLPATH=/d\nSERVER=d:1\nINDEX=i:2\n."},
    };
    for (const Case& c : cases) {
        SettingsValues values;
        values.downloadPath = "/d";
        values.server = c.server;
        values.index = c.index;
        const std::string text = FormatSettingsFile(values);
        // Stops the test before the subtraction below: the sizes are unsigned, so a text shorter
        // than the tail would wrap round and make substr throw.
        ASSERT_GE(text.size(), c.tail.size());
        EXPECT_EQ(text.substr(text.size() - c.tail.size()), c.tail) << text;
        EXPECT_EQ(ParseSettingsFile(text).server, c.server);
        EXPECT_EQ(ParseSettingsFile(text).index, c.index);
    }
}

// Leading blanks are skipped and reading stops at the first character that is no digit, so "12x"
// gives 12. A number that is too large, even one of twenty digits, becomes the maximum, while a
// negative one or plain words give the default.
TEST(PreferencesFile, UploadSlotsAreANumberUpToTheMostWithTheDefaultForAnythingElse) {
    const struct {
        const char* text;
        int slots;
    } cases[] = {{"", kDefaultUploadSlots},
                 {"abc", kDefaultUploadSlots},
                 {"-1", kDefaultUploadSlots},
                 {"0", 0},
                 {" 7", 7},
                 {"12x", 12},
                 {"64", 64},
                 {"65", kMaxUploadSlots},
                 {"99999999999999999999", kMaxUploadSlots}};
    for (const auto& c : cases)
        EXPECT_EQ(UploadSlotsNumber(c.text), c.slots) << "\"" << c.text << "\"";

    SettingsValues values;
    values.uploads = "2";
    const std::string text = FormatSettingsFile(values);
    // The tail is 12 characters long, counting both newlines and the dot. The leading newline
    // proves that the key starts a line of its own.
    EXPECT_EQ(text.substr(text.size() - 12), "\nUPLOADS=2\n.");
    EXPECT_EQ(ParseSettingsFile(text).uploads, "2");
}

// Zero means no limit, so empty, negative and unreadable texts all end there. As with the upload
// slots, trailing letters are ignored and large numbers are held at the maximum.
TEST(PreferencesFile, RateLimitsAreKilobytesPerSecondWithNoneForAnythingElse) {
    const struct {
        const char* text;
        uint32_t limit;
    } cases[] = {{"", 0},
                 {"none", 0},
                 {"-5", 0},
                 {"0", 0},
                 {" 64", 64},
                 {"4096kb", 4096},
                 {"1000000", kMaxRateLimit},
                 {"99999999999999999999", kMaxRateLimit}};
    for (const auto& c : cases)
        EXPECT_EQ(RateLimitNumber(c.text), c.limit) << "\"" << c.text << "\"";

    SettingsValues values;
    values.upLimit = "50";
    values.downLimit = "4096";
    const std::string text = FormatSettingsFile(values);
    EXPECT_NE(text.find("\nUPLIMIT=50\nDOWNLIMIT=4096\n"), std::string::npos) << text;
    EXPECT_EQ(ParseSettingsFile(text).upLimit, "50");
    EXPECT_EQ(ParseSettingsFile(text).downLimit, "4096");
    // A search for LIMIT covers both keys at once. With the keys absent, reading yields an empty
    // text, which RateLimitNumber turns into no limit.
    const std::string older = FormatSettingsFile(SettingsValues{});
    EXPECT_EQ(older.find("LIMIT"), std::string::npos) << "no limits, no keys";
    EXPECT_EQ(ParseSettingsFile(older).downLimit, "");
}

TEST(PreferencesFile, EveryValueSurvivesARoundTrip) {
    SettingsValues values;
    values.user = "bob";
    // The password holds a space, an equals sign and the name of another key, so a parser that
    // searched for PORT anywhere in the text would go wrong here.
    values.password = "p4ss word=PORT";
    values.port = "6699";
    values.connection = "10";
    values.email = "bob@example.org";
    values.shareDir = "/home/bob/My Music";
    values.downloadPath = "/home/bob/in";
    values.server = "dir.example.org:8875";
    values.index = "127.0.0.1:8888";
    const std::string text = FormatSettingsFile(values);
    // Searching backwards from position 0 can match only at the start, so this checks how the text
    // begins.
    EXPECT_EQ(text.rfind("USER=bob\nPASSWORD=p4ss word=PORT\nPORT=6699\n", 0), 0u);
    const SettingsValues back = ParseSettingsFile(text);
    EXPECT_EQ(back.user, values.user);
    EXPECT_EQ(back.password, values.password);
    EXPECT_EQ(back.port, values.port);
    EXPECT_EQ(back.connection, values.connection);
    EXPECT_EQ(back.email, values.email);
    EXPECT_EQ(back.shareDir, values.shareDir);
    EXPECT_EQ(back.downloadPath, values.downloadPath);
    EXPECT_EQ(back.server, values.server);
    EXPECT_EQ(back.index, values.index);
}

// The capacity includes room for a terminating zero, as in a C buffer: 100 keeps 99 characters. A
// text of exactly 99 is therefore left whole.
TEST(PreferencesFile, TextsAreCutToTheirCapacity) {
    EXPECT_EQ(CutToCapacity(std::string(150, 'a'), 100).size(), 99u);
    EXPECT_EQ(CutToCapacity(std::string(99, 'a'), 100).size(), 99u);
    EXPECT_EQ(CutToCapacity("abc", 100), "abc");
    EXPECT_EQ(CutToCapacity(std::string(2000, 'p'), 1024).size(), 1023u);
}

// The code is read as a number, so " +8" counts as 8 and "9x" as 9. Anything outside 0 to 10, or
// with no number in it, gives "unknown", the same text as code 0.
TEST(PreferencesFile, ConnectionSpeedNames) {
    const std::pair<const char*, const char*> cases[] = {
        {"0", "unknown"},
        {"1", "14.4 kbps"},
        {"2", "28.8 kpbs"},
        {"4", "56.7 kbps"},
        {"5", "64K ISDN"},
        {"7", "Cable"},
        {"10", "T3 or greater"},
        {" +8", "DSL"},
        {"9x", "T1"},
        {"", "unknown"},
        {"fast", "unknown"},
        {"11", "unknown"},
        {"-1", "unknown"},
        {"99999999999999999999", "unknown"},
    };
    for (const auto& [code, text] : cases)
        EXPECT_STREQ(ConnectionSpeedText(code), text) << "code \"" << code << "\"";
}

} // namespace

namespace {

// A name containing a blank, a quote, a tab or a carriage return is dropped whole, not trimmed.
// The first of several equal names keeps its place, and names differing in case are different
// names.
TEST(PreferencesFile, HotlistNamesAreSplitAtCommasWithoutUnusableNamesOrRepeats) {
    using Names = std::vector<std::string>;
    const std::pair<std::string, Names> cases[] = {
        {"", {}},
        {"bob", {"bob"}},
        {"bob,alice,#x", {"bob", "alice", "#x"}},
        {",bob,,alice,", {"bob", "alice"}},
        {"bob,alice,bob", {"bob", "alice"}},
        {"bo b,al\"ice,carol", {"carol"}},
        {"tab\tname,ok", {"ok"}},
        {"bob\r", {}},
        {"Bob,bob", {"Bob", "bob"}},
    };
    for (const auto& [text, names] : cases) {
        EXPECT_EQ(ParseHotlist(text), names) << text;
        // Formatting a list that is already filtered and parsing it again must change nothing, and
        // that includes the empty list.
        EXPECT_EQ(ParseHotlist(FormatHotlist(names)), names) << text;
    }
    EXPECT_EQ(FormatHotlist({"bob", "alice"}), "bob,alice");
}

TEST(PreferencesFile, TheHotlistIsWrittenLastAndOnlyWhenItHasNames) {
    SettingsValues values;
    EXPECT_EQ(FormatSettingsFile(values).find("HOTLIST"), std::string::npos);
    values.index = "i:2";
    values.hotlist = "bob,alice";
    const std::string text = FormatSettingsFile(values);
    const std::string tail = "INDEX=i:2\nHOTLIST=bob,alice\n.";
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    EXPECT_EQ(ParseSettingsFile(text).hotlist, "bob,alice");
}

} // namespace

namespace {

// Single spaces separate the kind, the address and the name, and the name runs to the end of the
// line. A second space after the address therefore belongs to the name, while a second space after
// the kind leaves the address empty and the line is refused. The kind is matched with its case,
// and an overlong name is refused, not cut.
TEST(PreferencesFile, AServerLineIsAKindAnAddressAndAName) {
    const struct {
        const char* text;
        std::optional<ServerEntry> entry;
    } cases[] = {
        {"directory dir.example:8875 Home",
         ServerEntry{"Home", ServerKind::Directory, "dir.example:8875"}},
        {"index 127.0.0.1:8888 The test net",
         ServerEntry{"The test net", ServerKind::Index, "127.0.0.1:8888"}},
        {"index h:1  two spaces", ServerEntry{" two spaces", ServerKind::Index, "h:1"}},
        {"Index h:1 Name", std::nullopt},
        {"directory h:1", std::nullopt},
        {"directory h:1 ", std::nullopt},
        {"directory  Name", std::nullopt},
        {"index", std::nullopt},
        {"", std::nullopt},
        {"index h:1 0123456789012345678901234567890123456789012345678901234567890", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseServerEntry(c.text), c.entry);
        // Refused lines hold no entry to dereference. The accepted ones must format back to
        // exactly the line they came from.
        if (c.entry) {
            EXPECT_EQ(FormatServerEntry(*c.entry), c.text);
        }
    }
}

} // namespace

namespace {

// The transfers' switches are on unless the file says "0", and the file
// holds each only when it is off.
TEST(PreferencesFile, TransferSwitchesAreOnUnlessTurnedOff) {
    struct Case {
        const char* text;
        bool on;
    };
    // The text is compared as it stands and not read as a number, so "00" and " 0" leave the
    // switch on.
    const Case cases[] = {{"", true}, {"1", true}, {"0", false}, {"00", true}, {" 0", true}};
    for (const Case& c : cases)
        EXPECT_EQ(SwitchIsOn(c.text), c.on) << '"' << c.text << '"';

    // This text has neither the closing dot nor most of the keys, and reading it needs neither.
    const SettingsValues read =
        ParseSettingsFile("USER=a\nTRANSFERWINDOWS=0\nOPENTRANSFERS=0\nNOTIFY=0\n");
    EXPECT_EQ(read.transferWindows, "0");
    EXPECT_EQ(read.openTransfers, "0");
    EXPECT_EQ(read.notify, "0");
    const std::string written = FormatSettingsFile(read);
    for (const char* line : {"\nTRANSFERWINDOWS=0", "\nOPENTRANSFERS=0", "\nNOTIFY=0"})
        EXPECT_NE(written.find(line), std::string::npos) << line;
    // Both transfer keys contain TRANSFER, so one search shows that neither is written while its
    // switch has no text.
    EXPECT_EQ(FormatSettingsFile(SettingsValues{}).find("TRANSFER"), std::string::npos);
}

} // namespace
