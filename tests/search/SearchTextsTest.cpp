#include <gtest/gtest.h>

#include <string>

#include "search/SearchTexts.h"

namespace {

TEST(SearchTexts, Query) {
    const struct {
        const char* artist;
        const char* song;
        const char* max;
        const char* query;
    } cases[] = {
        {"Beatles", "", "100", "FILENAME CONTAINS \"Beatles\" MAX_RESULTS 100"},
        {"", "Yesterday", "100", "FILENAME CONTAINS \" Yesterday\" MAX_RESULTS 100"},
        {"Beatles", "Yesterday", "100", "FILENAME CONTAINS \"Beatles Yesterday\" MAX_RESULTS 100"},
        {"", "", "", "FILENAME CONTAINS \"\" MAX_RESULTS "},
        {" Abba ", "S O S", "x", "FILENAME CONTAINS \" Abba  S O S\" MAX_RESULTS x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatFindString(c.artist, c.song, c.max), c.query)
            << c.artist << "/" << c.song << "/" << c.max;
}

TEST(SearchTexts, EachFilterThatIsSetAddsItsOwnTerm) {
    const struct {
        SearchFilters filters;
        const char* terms;
    } cases[] = {
        {{}, ""},
        {{192, 0, 0}, " BITRATE \"AT LEAST\" \"192\""},
        {{0, 8, 0}, " LINESPEED \"AT LEAST\" 8"},
        {{0, 0, 44100}, " FREQ \"EQUAL TO\" \"44100\""},
        {{128, 4, 48000},
         " BITRATE \"AT LEAST\" \"128\" LINESPEED \"AT LEAST\" 4 FREQ \"EQUAL TO\" \"48000\""},
        // A filter below its least value is no filter.
        {{-1, -3, 0}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatFindString("Beatles", "", "100", c.filters),
                  std::string("FILENAME CONTAINS \"Beatles\" MAX_RESULTS 100") + c.terms);
    }
}

TEST(SearchTexts, DownloadRequest) {
    const struct {
        const char* line;
        const char* request;
    } cases[] = {
        {"\"C:\\Music\\Abba - SOS.mp3\" 0123abcd 4000000 128 44100 250 benny 16777343 4",
         "benny \"C:\\Music\\Abba - SOS.mp3\""},
        {"\"song.mp3\" d 1 2 3 4 nick 5 6 tenth", "nick \"song.mp3\""},
        {"\"a/b\\c.mp3\" d 1 2 3 4 averyveryverylongnickname 5 6",
         "averyveryverylongnickname \"a/b\\c.mp3\""},
        // A line that stops early still yields a request, with an empty nick.
        {"\"short.mp3\" d 1", " \"short.mp3\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatGetString(c.line), std::optional<std::string>(c.request)) << c.line;

    EXPECT_EQ(FormatGetString("no quotes here 1 2 3"), std::nullopt);
    EXPECT_EQ(FormatGetString("\"unterminated 1 2 3 4 nick 5 6"), std::nullopt);
    EXPECT_EQ(FormatGetString(""), std::nullopt);
}

TEST(SearchTexts, ResultLines) {
    const struct {
        const char* line;
        const char* details;
        const char* size;
        const char* bitrate;
        const char* frequency;
        const char* length;
        const char* nick;
        int32_t connection;
    } cases[] = {
        {"\"C:\\Music\\Abba - SOS.mp3\" 0123abcd 4000000 128 44100 250 benny 16777343 4",
         "Abba - SOS.mp3", "4000000", "128", "44100", "250", "benny", 4},
        {"\"plain name.mp3\" d 1 2 3 4 nick 5 8", "plain name.mp3", "1", "2", "3", "4", "nick", 8},
        {"\"a/b\\c.mp3\" d 1 2 3 4 nick 5 2", "c.mp3", "1", "2", "3", "4", "nick", 2},
        {"\"a\\b/c.mp3\" d 1 2 3 4 nick 5 2", "c.mp3", "1", "2", "3", "4", "nick", 2},
        {"\"dir/\" d 1 2 3 4 nick 5 2", "", "1", "2", "3", "4", "nick", 2},
        {"\"x.mp3\" d 1 2 3 4 nick 5 10 tenth field", "x.mp3", "1", "2", "3", "4", "nick", 10},
        // Fewer than nine fields: the missing ones are empty, the code 0.
        {"\"x.mp3\" d 1 2 3", "x.mp3", "1", "2", "3", "", "", 0},
        {"\"x.mp3\" d 1 2 3 4 nick 5", "x.mp3", "1", "2", "3", "4", "nick", 0},
        {"\"x.mp3\"", "x.mp3", "", "", "", "", "", 0},
        // Long tokens are cut to 19 characters.
        {"\"x.mp3\" d 12345678901234567890123 2 3 4 abcdefghijklmnopqrstuvwxyz 5 1", "x.mp3",
         "1234567890123456789", "2", "3", "4", "abcdefghijklmnopqrs", 1},
        // The code reads like a C decimal conversion.
        {"\"x.mp3\" d 1 2 3 4 nick 5 -3", "x.mp3", "1", "2", "3", "4", "nick", -3},
        {"\"x.mp3\" d 1 2 3 4 nick 5 +7kbit", "x.mp3", "1", "2", "3", "4", "nick", 7},
        {"\"x.mp3\" d 1 2 3 4 nick 5 fast", "x.mp3", "1", "2", "3", "4", "nick", 0},
        {"\"x.mp3\" d 1 2 3 4 nick 5 99999999999", "x.mp3", "1", "2", "3", "4", "nick", 2147483647},
    };
    for (const auto& c : cases) {
        const auto fields = ParseResultLine(c.line);
        ASSERT_TRUE(fields.has_value()) << c.line;
        EXPECT_EQ(fields->details, c.details) << c.line;
        EXPECT_EQ(fields->size, c.size) << c.line;
        EXPECT_EQ(fields->bitrate, c.bitrate) << c.line;
        EXPECT_EQ(fields->frequency, c.frequency) << c.line;
        EXPECT_EQ(fields->length, c.length) << c.line;
        EXPECT_EQ(fields->nick, c.nick) << c.line;
        EXPECT_EQ(fields->connection, c.connection) << c.line;
    }
    EXPECT_EQ(ParseResultLine("\"C:\\Music\\Abba - SOS.mp3\" d 1 2 3 4 n 5 6")->fileName,
              "C:\\Music\\Abba - SOS.mp3");
}

TEST(SearchTexts, LinesWithoutAQuotedNameAreDropped) {
    for (const char* line : {"", "x.mp3 d 1 2 3 4 nick 5 6", "\"x.mp3 d 1 2 3 4 nick 5 6", "\""})
        EXPECT_EQ(ParseResultLine(line), std::nullopt) << line;
}

// What a download is asked for from a result line: a line whose name is
// empty, or that names no holder, asks for nothing.
TEST(SearchTexts, AResultWithoutANameOrHolderIsNoDownload) {
    const struct {
        const char* line;
        const char* fileName; // null: no download
    } cases[] = {
        {"\"a.mp3\" d 1000 128 44100 60 bob 1 3", "a.mp3"},
        {"\"\" d 1000 128 44100 60 bob 1 3", nullptr},
        {"\"a.mp3\" d 1000 128 44100 60", nullptr},
    };
    for (const auto& c : cases) {
        const auto download = ParseResultDownload(c.line);
        ASSERT_EQ(download.has_value(), c.fileName != nullptr) << c.line;
        if (download) {
            EXPECT_EQ(download->fileName, c.fileName);
            EXPECT_EQ(download->holder, "bob");
        }
    }
}

TEST(SearchTexts, ConnectionNames) {
    EXPECT_STREQ(ConnectionName(0), "unknown");
    EXPECT_STREQ(ConnectionName(2), "28.8 kpbs");
    EXPECT_STREQ(ConnectionName(8), "DSL");
    EXPECT_STREQ(ConnectionName(10), "T3 or greater");
    EXPECT_STREQ(ConnectionName(11), "unknown");
    EXPECT_STREQ(ConnectionName(-1), "unknown");
}

TEST(SearchTexts, SizesInHumanUnitsAndExactBytes) {
    const struct {
        const char* bytes;
        const char* size;
        const char* exact;
    } cases[] = {
        {"0", "0 B", "0 bytes"},
        {"1", "1 B", "1 byte"},
        {"1023", "1023 B", "1,023 bytes"},
        {"1024", "1.0 KB", "1,024 bytes"},
        {"10188", "9.9 KB", "10,188 bytes"},
        // 9.96 KB rounds to 10 and is shown without a decimal.
        {"10199", "10 KB", "10,199 bytes"},
        {"1042500", "1018 KB", "1,042,500 bytes"},
        // 1023.6 KB would print as 1024 KB: the next unit instead.
        {"1048166", "1.0 MB", "1,048,166 bytes"},
        {"3456789", "3.3 MB", "3,456,789 bytes"},
        {"20888352", "20 MB", "20,888,352 bytes"},
        {"5368709120", "5.0 GB", "5,368,709,120 bytes"},
        {"1125899906842624", "1024 TB", "1,125,899,906,842,624 bytes"},
        // Texts that are not counts are shown as they came.
        {"", "", ""},
        {"12ab", "12ab", "12ab"},
        {"-5", "-5", "-5"},
        {"+5", "+5", "+5"},
        {"99999999999999999999", "99999999999999999999", "99999999999999999999"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatSize(c.bytes), c.size) << c.bytes;
        EXPECT_EQ(FormatByteCount(c.bytes), c.exact) << c.bytes;
    }
}

TEST(SearchTexts, LengthsAsMinutesAndSeconds) {
    const struct {
        const char* seconds;
        const char* shown;
    } cases[] = {
        {"0", "0:00"},     {"7", "0:07"},  {"60", "1:00"}, {"225", "3:45"},
        {"4502", "75:02"}, {"abc", "abc"}, {"", ""},       {"3.5", "3.5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatLength(c.seconds), c.shown) << c.seconds;
}

} // namespace
