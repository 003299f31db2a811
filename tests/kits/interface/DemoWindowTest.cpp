#include <string>

#include <gtest/gtest.h>

#include "kits/app/Messenger.h"
#include "kits/interface/Button.h"
#include "kits/interface/DrawRecording.h"
#include "kits/interface/ListView.h"
#include "kits/interface/MenuField.h"
#include "kits/interface/MenuItem.h"
#include "kits/interface/StatusBar.h"
#include "kits/interface/TextControl.h"
#include "kits/interface/TextView.h"
#include "kits/interface/UserInput.h"
#include "testing/DemoWindow.h"
#include "testing/TestSupport.h"

using testing_support::WaitFor;

namespace {

TEST(DemoWindowHeadless, RunsThroughTheSameMessagesWithoutADisplay) {
    auto* window = new DemoWindow();
    window->Show();
    BMessenger messenger(window);

    ASSERT_EQ(kits::SimulateTyping(window->artist, "Beatles"), B_OK);
    ASSERT_EQ(kits::SimulateClick(window->find), B_OK);
    // The button's message is posted when the click is handled, so the rows
    // come one message later.
    ASSERT_TRUE(WaitFor([&] {
        window->Lock();
        const bool filled = window->results->CountItems() == 40;
        window->Unlock();
        return filled;
    }));
    ASSERT_EQ(kits::SimulateSelectRow(window->results, 2), B_OK);
    ASSERT_EQ(kits::SimulatePick(window->dslItem), B_OK);
    ASSERT_TRUE(WaitFor([&] {
        window->Lock();
        const bool done =
            std::string(window->log->Text()).find("Speed code 8") != std::string::npos;
        window->Unlock();
        return done;
    }));

    window->Lock();
    EXPECT_EQ(window->results->CountItems(), 40);
    EXPECT_EQ(window->results->CurrentSelection(), 2);
    EXPECT_STREQ(window->speed->MenuItem()->Label(), "DSL");
    EXPECT_FLOAT_EQ(window->progress->CurrentValue(), 420);
    EXPECT_STREQ(window->password->Text(), "secret");
    EXPECT_TRUE(window->password->TextView()->IsTypingHidden());
    const std::vector<text_styled_run> runs = window->log->StyledRuns();
    ASSERT_GE(runs.size(), 4u);
    EXPECT_EQ(runs[1].text, "Connection Failed...\n");
    EXPECT_EQ(runs[1].color, kDemoRed);
    EXPECT_NE(runs.back().text.find("Searching for Beatles"), std::string::npos);
    window->Unlock();

    // The selected row is drawn pink, its texts at the columns, 2 above the bottom.
    const std::vector<kits::DrawOp> row = kits::RecordListRows(window->results, 2, 1);
    ASSERT_EQ(row.size(), 7u);
    EXPECT_EQ(row[0].color, make_color(255, 240, 240));
    EXPECT_EQ(row[1].text, "Artist - Song number 2.mp3");
    EXPECT_EQ(row[1].from, BPoint(4, 2 * 16 + 15 - 2));
    EXPECT_EQ(row[6].from.x, 650);

    // The header: grey background, a black and a light line, titles 4 above the bottom.
    BView* header = window->FindView("Header");
    ASSERT_NE(header, nullptr);
    const std::vector<kits::DrawOp> drawn = kits::RecordDraw(header);
    ASSERT_EQ(drawn.size(), 3u + 6u);
    EXPECT_EQ(drawn[0].color, make_color(180, 180, 180));
    EXPECT_EQ(drawn[1].kind, kits::DrawOp::StrokeLine);
    EXPECT_EQ(drawn[1].color, make_color(0, 0, 0));
    EXPECT_EQ(drawn[3].text, "Name");
    EXPECT_EQ(drawn[3].from, BPoint(4, 15));

    ASSERT_EQ(kits::SimulateClose(window), B_OK);
    ASSERT_TRUE(WaitFor([&] { return !messenger.IsValid(); }));
}

} // namespace
