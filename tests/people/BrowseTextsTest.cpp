#include "people/BrowseTexts.h"

#include <gtest/gtest.h>

#include <string>

#include "search/SearchTexts.h"
#include "server/PeopleProtocol.h"

namespace {

constexpr const char* kDigest = "0123456789abcdef0123456789abcdef";

TEST(BrowseResultLine, AListedFileReadsAsASearchResultAndIsFetchedThroughTheSameRequest) {
    const struct {
        std::string payload; // 212 as the server sends it
        std::string line;    // the result line made of it
        std::string details;
        std::string request; // the 203 that Get makes of the line
    } cases[] = {
        {std::string("bob \"C:\\Music\\Abba - SOS.mp3\" ") + kDigest + " 3456789 128 44100 215",
         std::string("\"C:\\Music\\Abba - SOS.mp3\" ") + kDigest + " 3456789 128 44100 215 bob 0 0",
         "Abba - SOS.mp3", "bob \"C:\\Music\\Abba - SOS.mp3\""},
        {std::string("bob \"bob-share/Sub Folder/x.mp3\" ") + kDigest + " 1 32 22050 7 more",
         std::string("\"bob-share/Sub Folder/x.mp3\" ") + kDigest + " 1 32 22050 7 bob 0 0",
         "x.mp3", "bob \"bob-share/Sub Folder/x.mp3\""},
        // A nick longer than a column keeps is whole in the request.
        {std::string("a_rather_long_nickname_42 \"song.mp3\" ") + kDigest + " 10 128 44100 60",
         std::string("\"song.mp3\" ") + kDigest + " 10 128 44100 60 a_rather_long_nickname_42 0 0",
         "song.mp3", "a_rather_long_nickname_42 \"song.mp3\""},
    };
    for (const auto& c : cases) {
        const auto entry = ParseBrowseEntry(c.payload);
        ASSERT_TRUE(entry.has_value()) << c.payload;
        const std::string line = FormatBrowseResultLine(*entry);
        EXPECT_EQ(line, c.line);
        const auto fields = ParseResultLine(line);
        ASSERT_TRUE(fields.has_value()) << line;
        EXPECT_EQ(fields->details, c.details);
        EXPECT_EQ(fields->connection, 0) << "no speed: the connection is unknown";
        EXPECT_STREQ(ConnectionName(fields->connection), "unknown");
        EXPECT_EQ(FormatGetString(line), c.request);
    }
}

} // namespace
