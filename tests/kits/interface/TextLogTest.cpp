#include "kits/interface/TextLog.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kits/interface/TextView.h"

namespace {

constexpr rgb_color kBlue = {0, 0, 255, 0};
constexpr rgb_color kRed = {255, 0, 0, 0};

class TextLogTest : public ::testing::Test {
protected:
    TextLogTest() : view(BRect(0, 0, 100, 100), "log", BRect(0, 0, 100, 100), B_FOLLOW_ALL, 0) {
        view.SetStylable(true);
    }

    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        const std::string text = view.Text();
        size_t start = 0;
        for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(text.substr(start, end - start));
        EXPECT_EQ(start, text.size()) << "the text ends with a whole line";
        return lines;
    }

    BTextView view;
};

// A line is cut so that it and its line feed take at most the limit, never
// inside a UTF-8 character, and ends with the mark; each line of a text is
// cut on its own.
TEST_F(TextLogTest, ALongLineIsCutWithAMarkAndShortOnesAreKeptWhole) {
    constexpr size_t kLimit = 64;
    const std::string mark(TextLog::CutMark());
    const size_t room = kLimit - 1 - mark.size();
    const std::string euro = "\xE2\x82\xAC";
    const struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"short", "hello", {"hello"}},
        {"empty", "", {""}},
        {"just fits", std::string(kLimit - 1, 'a'), {std::string(kLimit - 1, 'a')}},
        {"one byte over", std::string(kLimit, 'a'), {std::string(room, 'a') + mark}},
        {"64 KB", std::string(65535, 'b'), {std::string(room, 'b') + mark}},
        {"a character across the cut",
         std::string(room - 1, 'c') + euro + std::string(40, 'c'),
         {std::string(room - 1, 'c') + mark}},
        {"lines of a text",
         "one\n" + std::string(100, 'd') + "\n\nthree",
         {"one", std::string(room, 'd') + mark, "", "three"}},
    };
    for (const Case& c : cases) {
        view.SetText("");
        TextLog log(&view, TextLog::Limits{1000, 1 << 20, kLimit, false});
        log.AddLine(c.text, &kBlue);
        EXPECT_EQ(Lines(), c.lines) << c.name;
        EXPECT_EQ(log.CountLines(), c.lines.size()) << c.name;
        EXPECT_EQ(log.CountBytes(), size_t(view.TextLength())) << c.name;
        if (c.lines.size() == 1) {
            EXPECT_EQ(TextLog::CutLine(c.text, kLimit), c.lines[0]) << "cut alone: " << c.name;
        }
    }
}

// Whatever is written, the view holds at most the caps in lines and bytes,
// the latest lines are the ones kept, and trimming takes whole lines from
// the start, so that a renderer keeps what it copied of the rest.
TEST_F(TextLogTest, TheLogStaysWithinItsLinesAndBytesKeepingTheLatest) {
    const struct Case {
        const char* name;
        TextLog::Limits limits;
        std::string (*line)(int i);
        int writes;
    } cases[] = {
        {"short lines, line cap",
         {100, 1 << 20, 4096, false},
         [](int i) { return "line " + std::to_string(i); },
         1000},
        {"long lines, byte cap",
         {100000, 50000, 4096, false},
         [](int i) { return std::to_string(i) + std::string(65535, 'x'); },
         300},
        {"lines of varied length, both caps, tenths",
         {200, 30000, 1000, true},
         [](int i) { return std::to_string(i) + std::string(size_t(i * 37 % 1500), 'y'); },
         2000},
        {"texts of many lines",
         {500, 1 << 20, 4096, true},
         [](int i) { return std::to_string(i) + std::string(700, '\n') + "end"; },
         50},
    };
    for (const Case& c : cases) {
        view.SetText("");
        const uint32 edits = view.EditCount();
        TextLog log(&view, c.limits);
        for (int i = 0; i < c.writes; i++) {
            log.AddLine(c.line(i), i % 2 ? &kRed : &kBlue);
            ASSERT_LE(log.CountLines(), c.limits.maxLines) << c.name;
            ASSERT_LE(log.CountBytes(), c.limits.maxBytes) << c.name;
            ASSERT_EQ(log.CountBytes(), size_t(view.TextLength())) << c.name;
        }
        const std::vector<std::string> lines = Lines();
        EXPECT_EQ(lines.size(), log.CountLines()) << c.name;
        std::string last = c.line(c.writes - 1);
        last = last.substr(last.rfind('\n') + 1);
        if (last.size() >= c.limits.maxLineBytes)
            last = last.substr(0, c.limits.maxLineBytes - 1 - TextLog::CutMark().size()) +
                   std::string(TextLog::CutMark());
        EXPECT_EQ(lines.back(), last) << c.name;
        EXPECT_EQ(view.EditCount(), edits) << c.name << ": trimming made the renderer start over";
        rgb_color color;
        view.GetFontAndColor(view.TextLength() - 1, nullptr, &color);
        EXPECT_EQ(color, (c.writes - 1) % 2 ? kRed : kBlue) << c.name;
    }
}

TEST_F(TextLogTest, WithoutAColourALineKeepsThePreviousOne) {
    TextLog log(&view, TextLog::Limits{});
    log.AddLine("red", &kRed);
    log.AddLine("still red", nullptr);
    const std::vector<text_styled_run> runs = view.StyledRuns();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].text, "red\nstill red\n");
    EXPECT_EQ(runs[0].color, kRed);
}

} // namespace
