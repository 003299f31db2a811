#include "people/PeopleTexts.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "server/PeopleProtocol.h"

namespace {

TEST(PeopleTexts, ControlCharactersBecomeSpacesAndNothingElseChanges) {
    EXPECT_EQ(ShownText("plain %s %n <b>x</b> \"q\" \\"), "plain %s %n <b>x</b> \"q\" \\");
    EXPECT_EQ(ShownText("two\nlines\r\tand\x1b[31m\x7f"), "two lines  and [31m ");
    EXPECT_EQ(ShownText(std::string("nul\0byte", 8)), "nul byte");
    EXPECT_EQ(ShownText("caf\xc3\xa9"), "caf\xc3\xa9");
}

TEST(PeopleTexts, TextsThatAreNotUtf8ReadAsWindows1252) {
    EXPECT_EQ(ShownText("J\xf6rg: \x93hallo\x94"), "J\xc3\xb6rg: \xe2\x80\x9challo\xe2\x80\x9d");
    EXPECT_EQ(FormatChatLine("[09:05]", "J\xf6rg", "gr\xfc\xdf\ndich"),
              "[09:05] J\xc3\xb6rg: gr\xc3\xbc\xc3\x9f dich");
}

TEST(PeopleTexts, ChatLinesCarryTheTimeTheNickAndTheText) {
    EXPECT_EQ(FormatChatLine("[09:05]", "bob", "hi there"), "[09:05] bob: hi there");
    // A text cannot forge a second line with a time and a nick of its own.
    EXPECT_EQ(FormatChatLine("[09:05]", "bob", "ok\n[09:06] alice: I owe bob"),
              "[09:05] bob: ok [09:06] alice: I owe bob");
    EXPECT_EQ(FormatChatNotice("[23:59]", "Topic: new\ntopic"), "[23:59] Topic: new topic");
}

TEST(PeopleTexts, TimeStampsAreLocalHoursAndMinutes) {
    std::tm local{};
    local.tm_year = 2001 - 1900;
    local.tm_mon = 5;
    local.tm_mday = 12;
    local.tm_hour = 9;
    local.tm_min = 5;
    local.tm_sec = 59;
    local.tm_isdst = -1;
    EXPECT_EQ(TimeStamp(int64_t(std::mktime(&local))), "[09:05]");
    local.tm_hour = 23;
    local.tm_min = 0;
    EXPECT_EQ(TimeStamp(int64_t(std::mktime(&local))), "[23:00]");
}

TEST(PeopleTexts, OnlineTimes) {
    const std::pair<uint32_t, const char*> cases[] = {
        {0, "0 min 00 s"},           {59, "0 min 59 s"},
        {61, "1 min 01 s"},          {3599, "59 min 59 s"},
        {3600, "1 h 00 min 00 s"},   {3723, "1 h 02 min 03 s"},
        {90061, "25 h 01 min 01 s"}, {4294967295u, "1193046 h 28 min 15 s"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(OnlineTime(seconds), text) << seconds;
}

TEST(PeopleTexts, TheWhoisBlockNamesEveryFieldAsText) {
    WhoisInfo info;
    info.nick = "benny";
    info.level = "User";
    info.secondsOnline = 3723;
    info.shared = 42;
    info.downloads = 1;
    info.uploads = 2;
    info.speed = 8;
    info.client = "Quaver 0.4 %s\nforged";
    const std::vector<std::string> expected = {
        "Who is benny:",
        "  Level: User",
        "  Online: 1 h 02 min 03 s",
        "  Shared: 42 files",
        "  Transfers: 1 down, 2 up",
        "  Speed: DSL",
        "  Client: Quaver 0.4 %s forged",
    };
    EXPECT_EQ(FormatWhoisBlock(info), expected);
    info.speed = 99;
    EXPECT_EQ(FormatWhoisBlock(info)[5], "  Speed: unknown");
}

} // namespace
