#include "windows/people/ChatLog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kits/interface/TextView.h"

namespace {

constexpr rgb_color kBlue = {0, 0, 255, 255};
constexpr rgb_color kRed = {255, 0, 0, 255};

std::string FirstLine(const BTextView& view) {
    const std::string text = view.Text();
    return text.substr(0, text.find('\n'));
}

TEST(ChatLog, LinesAreAppendedInTheirColours) {
    BTextView view(BRect(0, 0, 100, 100), "t", BRect(0, 0, 100, 100), B_FOLLOW_ALL, B_WILL_DRAW);
    view.SetStylable(true);
    ChatLog log(&view, 10);
    log.AddLine("one", kBlue);
    log.AddLine("two", kRed);
    EXPECT_STREQ(view.Text(), "one\ntwo\n");
    const auto runs = view.StyledRuns();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].text, "one\n");
    EXPECT_EQ(runs[0].color.blue, 255);
    EXPECT_EQ(runs[1].text, "two\n");
    EXPECT_EQ(runs[1].color.red, 255);
}

TEST(ChatLog, TheOldestLinesGoATenthAtATimeAndTheCapIsNeverPassed) {
    BTextView view(BRect(0, 0, 100, 100), "t", BRect(0, 0, 100, 100), B_FOLLOW_ALL, B_WILL_DRAW);
    view.SetStylable(true);
    ChatLog log(&view, 100);
    uint32 fullEdits = 0;
    uint32 lastEdit = view.EditCount();
    for (int i = 0; i < 1000; ++i) {
        // Lines of different lengths, so that a wrong byte count shows.
        log.AddLine("line " + std::to_string(i) + std::string(size_t(i % 7), '.'),
                    i % 2 ? kBlue : kRed);
        ASSERT_LE(log.CountLines(), 100u);
        ASSERT_EQ(view.CountLines() - 1, int32(log.CountLines()));
        if (view.EditCount() != lastEdit) {
            ++fullEdits;
            lastEdit = view.EditCount();
        }
    }
    EXPECT_EQ(FirstLine(view), "line 900....");
    const std::string text = view.Text();
    EXPECT_EQ(text.substr(text.size() - 14), "line 999.....\n");
    // Trimming, which makes a renderer start over, happened once per ten
    // lines, not at every line.
    EXPECT_LE(fullEdits, 95u);
}

// What a conversation keeps of a line is what it shows: a stranger's long
// line is kept cut, not whole.
TEST(ChatLog, TheStoreKeepsALongLineAsItIsShown) {
    BTextView view(BRect(0, 0, 100, 100), "t", BRect(0, 0, 100, 100), B_FOLLOW_ALL, B_WILL_DRAW);
    view.SetStylable(true);
    ChatLog log(&view, 10);
    ConversationStore store("");
    log.Keep(&store, ConversationStore::Kind::User, "bigmouth", kRed);
    log.AddLine("bigmouth: " + std::string(60000, 'x'), kBlue);
    const std::vector<std::string> kept = store.Earlier(ConversationStore::Kind::User, "bigmouth");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0], FirstLine(view));
    EXPECT_LT(kept[0].size(), ChatLog::kMaxLineBytes);
}

} // namespace
