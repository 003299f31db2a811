/*
 * Fills a channel list window with posted entries, works its list, field and buttons with
 * simulated input, and checks the rows drawn and the commands sent. The refresh button ties the
 * steps together: it is disabled until the end of a listing arrives, and pressing it empties the
 * list and disables it again. Tests therefore wait for it to be enabled before they rely on a
 * finished list.
 */
#include "windows/people/ChannelListWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PeopleTestSupport.h"
#include "kits/interface/Button.h"
#include "kits/interface/DrawRecording.h"
#include "kits/interface/ListView.h"
#include "kits/interface/TextControl.h"
#include "kits/interface/UserInput.h"
#include "people/PeopleMessages.h"

using testing_support::WaitFor;

namespace {

class ChannelListWindowTest : public ::testing::Test,
                              public people_testing::WindowFixture<ChannelListWindow> {
protected:
    void SetUp() override { Show(new ChannelListWindow(BRect(100, 100, 599, 399), asked)); }

    void Entry(const char* channel, int32 users, const char* topic) {
        BMessage entry(MSG_CHANNEL_LIST_ENTRY);
        entry.AddString("channel", channel);
        entry.AddInt32("users", users);
        entry.AddString("topic", topic);
        Post(entry);
    }

    // Stays at -1 if the window couldn't be locked, which no expected count matches.
    int32 Rows() {
        int32 rows = -1;
        Locked([&] { rows = window->channelList->CountItems(); });
        return rows;
    }

    bool RefreshEnabled() {
        bool enabled = false;
        Locked([&] { enabled = window->refreshButton->IsEnabled(); });
        return enabled;
    }
};

TEST_F(ChannelListWindowTest, RowsShowNameUsersAndTopicAsText) {
    // The topic holds markup and a format specifier, and both must be drawn exactly as they stand.
    Entry("#abba", 12, "Dancing <b>queen</b> %s");
    Entry("#quiet", 0, "");
    Post(BMessage(MSG_CHANNEL_LIST_END));
    ASSERT_TRUE(WaitFor([&] { return Rows() == 2 && RefreshEnabled(); }));
    std::vector<std::string> texts;
    // Records what drawing the two rows does and keeps the strings, in drawing order.
    for (const kits::DrawOp& op : kits::RecordListRows(window->channelList, 0, 2)) {
        if (op.kind == kits::DrawOp::DrawString)
            texts.push_back(op.text);
    }
    // Five strings, not six: the empty topic of #quiet draws none, while its user count of 0 is
    // still drawn.
    EXPECT_EQ(texts,
              (std::vector<std::string>{"#abba", "12", "Dancing <b>queen</b> %s", "#quiet", "0"}));
}

TEST_F(ChannelListWindowTest, JoinSendsTheSelectedOrTypedChannel) {
    Entry("#abba", 12, "topic");
    Entry("#pop", 3, "topic");
    Post(BMessage(MSG_CHANNEL_LIST_END));
    ASSERT_TRUE(WaitFor([&] { return Rows() == 2 && RefreshEnabled(); }));
    // Each step waits for the one before: typing changes the field at once,
    // while a press is handled in turn.
    auto joins = [&](size_t count) {
        return WaitFor([&] { return commands->Count(MSG_JOIN_CHANNEL) == count; });
    };
    // Row 1 is #pop, joined with the button; invoking row 0 then joins #abba without it.
    ASSERT_EQ(kits::SimulateSelectRow(window->channelList, 1), B_OK);
    ASSERT_EQ(kits::SimulateClick(window->joinButton), B_OK);
    ASSERT_TRUE(joins(1));
    ASSERT_EQ(kits::SimulateInvokeRow(window->channelList, 0), B_OK);
    ASSERT_TRUE(joins(2));
    // "no good" is entered but isn't a channel name, so no join may follow. The refresh click
    // after it gives the test something to wait for; a join sent for it would show up in the final
    // list.
    ASSERT_EQ(kits::SimulateTyping(window->channelField, "no good", true), B_OK);
    ASSERT_EQ(kits::SimulateClick(window->refreshButton), B_OK);
    ASSERT_TRUE(WaitFor([&] { return commands->Count(MSG_LIST_CHANNELS) == 1; }));
    ASSERT_EQ(kits::SimulateTyping(window->channelField, "#new", true), B_OK);
    ASSERT_TRUE(joins(3));
    // Typing cleared the selection: the button joins the typed name.
    Entry("#abba", 12, "topic");
    // The refresh above emptied the list, so this entry is its only row.
    ASSERT_TRUE(WaitFor([&] { return Rows() == 1; }));
    ASSERT_EQ(kits::SimulateSelectRow(window->channelList, 0), B_OK);
    // Typed without being entered, unlike "#new", so the join has to come from the button. Row 0
    // was selected just before, and would give #abba if the selection still counted.
    ASSERT_EQ(kits::SimulateTyping(window->channelField, "#newer"), B_OK);
    ASSERT_EQ(kits::SimulateClick(window->joinButton), B_OK);
    ASSERT_TRUE(joins(4));
    EXPECT_EQ(commands->Strings(MSG_JOIN_CHANNEL, "channel"),
              (std::vector<std::string>{"#pop", "#abba", "#new", "#newer"}));
}

TEST_F(ChannelListWindowTest, RefreshEmptiesTheListAndWaitsForTheEnd) {
    // The first listing counts as running from the moment the window opens, so a refresh isn't
    // possible until its end arrives.
    EXPECT_FALSE(RefreshEnabled());
    Entry("#abba", 12, "topic");
    Post(BMessage(MSG_CHANNEL_LIST_END));
    ASSERT_TRUE(WaitFor([&] { return RefreshEnabled(); }));
    ASSERT_EQ(kits::SimulateClick(window->refreshButton), B_OK);
    ASSERT_TRUE(WaitFor([&] { return commands->Count(MSG_LIST_CHANNELS) == 1; }));
    // Read without a further wait: the list must already be empty when the command arrives, so
    // that entries of the new listing aren't mixed with old rows.
    EXPECT_EQ(Rows(), 0);
    // No new end has been posted, so the button has to stay disabled.
    EXPECT_FALSE(RefreshEnabled());
}

} // namespace
