/*
 * Table-driven checks of the text side of sharing. One test reads the name out of an announcement,
 * one compares two lists of announcements, and one formats counts, sizes and status lines. The
 * comparison builds on the name: entries of the two lists are matched by name, then judged by
 * their whole text. Nothing here touches a disk or a connection, so a failing row points straight
 * at the function it calls.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sharing/ShareChanges.h"
#include "sharing/ShareProgress.h"

using ::testing::ElementsAreArray;

namespace {

// Builds the quoted name followed by the other fields. Passing a different rest gives the same
// name with another text, which is how a changed file is told from a new one.
std::string Text(const std::string& name, const std::string& rest = "0123 4096 128 44100 0") {
    return "\"" + name + "\" " + rest;
}

// The quote must open the text and be closed again. A bare name, an unclosed quote and an empty
// text give an empty name, the same result as an empty pair of quotes.
TEST(ShareChanges, AnnouncedNameIsTheFirstQuotedField) {
    struct Case {
        std::string text;
        std::string name;
    };
    const Case cases[] = {
        {Text("Music/a.mp3"), "Music/a.mp3"},
        {Text("Music/with space.mp3"), "Music/with space.mp3"},
        {"\"Music/x.mp3\"", "Music/x.mp3"},
        {"\"\" 1 2 3", ""},
        {"Music/a.mp3 1 2", ""},
        {"\"Music/unclosed.mp3 1 2", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AnnouncedNameOf(c.text), c.name) << c.text;
}

// A changed file shows up on both sides: its name in unshares and its new text in announcements.
// Both lists are compared in order, so "all at once" must unshare a before b and announce the
// changed b before c.
TEST(ShareChanges, ExactlyTheNewGoneAndChangedFiles) {
    struct Case {
        const char* what;
        std::vector<std::string> announced;
        std::vector<std::string> current;
        std::vector<std::string> unshares;
        std::vector<std::string> announcements;
    };
    const std::string a = Text("M/a.mp3"), b = Text("M/b.mp3"), c = Text("M/c.mp3");
    const std::string bChanged = Text("M/b.mp3", "9999 5000 128 44100 0");
    const Case cases[] = {
        {"nothing changed", {a, b, c}, {a, b, c}, {}, {}},
        {"order alone is no change", {a, b, c}, {c, a, b}, {}, {}},
        {"first scan", {}, {a, b}, {}, {a, b}},
        {"folder emptied", {a, b}, {}, {"M/a.mp3", "M/b.mp3"}, {}},
        {"one new", {a, b}, {a, c, b}, {}, {c}},
        {"one gone", {a, b, c}, {a, c}, {"M/b.mp3"}, {}},
        {"one changed", {a, b, c}, {a, bChanged, c}, {"M/b.mp3"}, {bChanged}},
        {"all at once", {a, b}, {bChanged, c}, {"M/a.mp3", "M/b.mp3"}, {bChanged, c}},
        {"renamed folder",
         {Text("Old/a.mp3")},
         {Text("New/a.mp3")},
         {"Old/a.mp3"},
         {Text("New/a.mp3")}},
        // The server keeps the first of two announcements of one name.
        {"name twice before", {b, bChanged}, {b}, {}, {}},
        {"name twice now", {b}, {b, bChanged}, {}, {}},
        {"same text twice", {a, a}, {}, {"M/a.mp3"}, {}},
        {"texts without a name are left out", {"junk"}, {"", a}, {}, {a}},
    };
    // The label goes with each expectation because the rows share the same lines of code.
    for (const Case& t : cases) {
        const ShareChanges changes = DiffShares(t.announced, t.current);
        EXPECT_THAT(changes.unshares, ElementsAreArray(t.unshares)) << t.what;
        EXPECT_THAT(changes.announcements, ElementsAreArray(t.announcements)) << t.what;
        EXPECT_EQ(changes.Empty(), t.unshares.empty() && t.announcements.empty()) << t.what;
    }
}

TEST(ShareProgress, Texts) {
    struct Case {
        std::string got;
        std::string expected;
    };
    // Units are chosen after rounding: 1048575 bytes is 1023.999 KB, which would print as 1024.0
    // KB, so 1.0 MB is expected. TB is the largest unit, hence 5000.0 TB.
    const Case cases[] = {
        {FormatThousands(0), "0"},
        {FormatThousands(999), "999"},
        {FormatThousands(1000), "1,000"},
        {FormatThousands(20000), "20,000"},
        {FormatThousands(100000), "100,000"},
        {FormatThousands(1234567), "1,234,567"},
        {FormatThousands(18446744073709551615u), "18,446,744,073,709,551,615"},
        {FormatShareSize(0), "0 bytes"},
        {FormatShareSize(1023), "1023 bytes"},
        {FormatShareSize(1024), "1.0 KB"},
        {FormatShareSize(1536), "1.5 KB"},
        {FormatShareSize(1048575), "1.0 MB"},
        {FormatShareSize(5 * 1048576), "5.0 MB"},
        {FormatShareSize(uint64_t(93.1 * 1073741824.0)), "93.1 GB"},
        {FormatShareSize(uint64_t(3) << 40), "3.0 TB"},
        {FormatShareSize(uint64_t(5000) << 40), "5000.0 TB"},
        {FormatShareProgress(5000, 20000), "Sharing MP3's... 5,000 of 20,000"},
        {FormatShareProgress(1, 2), "Sharing MP3's... 1 of 2"},
        {FormatShareSummary(20000, uint64_t(93.13 * 1073741824.0)),
         "Sharing 20,000 Files (93.13 GB)"},
        {FormatShareSummary(1, 4096), "Sharing 1 File (0.00 GB)"},
        {FormatShareSummary(0, 0), "Sharing 0 Files (0.00 GB)"},
        {FormatRescanSummary(3, 3 * 1073741824ull, 2, 1),
         "Sharing 3 Files (3.00 GB): 2 New, 1 Gone"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected);
}

} // namespace
