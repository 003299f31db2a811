/*
 * Checks the hotlist window: the rows it draws, the names it accepts, and the commands that
 * adding, removing and double-clicking send. State changes arrive as posted messages, while the
 * user's actions are simulated on the controls. Results are read in two places, the list itself
 * and the command log, because an edit has to change the row and also be passed on. Rows are
 * judged by the texts they draw, not by the fields of their items.
 */
#include "windows/people/HotlistWindow.h"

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

class HotlistWindowTest : public ::testing::Test,
                          public people_testing::WindowFixture<HotlistWindow> {
protected:
    void SetUp() override {
        // The second benny is there on purpose: a repeated name gets no second row, and the first
        // entry, online with speed 8, is the one that stays.
        Show(new HotlistWindow(BRect(100, 100, 499, 399),
                               {{"benny", true, 8}, {"agnetha", false, 0}, {"benny", false, 0}},
                               asked));
    }

    // Reads the names from the list's items under the lock. The cast is unchecked, so the list may
    // hold nothing but HotlistItem rows.
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        Locked([&] {
            for (int32 i = 0; i < window->nameList->CountItems(); ++i)
                names.push_back(static_cast<HotlistItem*>(window->nameList->ItemAt(i))->entry.nick);
        });
        return names;
    }

    void State(const char* nick, bool online, int32 speed) {
        BMessage state(MSG_HOTLIST_STATE);
        state.AddString("nick", nick);
        state.AddBool("online", online);
        state.AddInt32("speed", speed);
        Post(state);
    }

    // The texts row index draws, in order.
    std::vector<std::string> RowTexts(int32 index) {
        std::vector<std::string> texts;
        // Records the drawing of one row and keeps just the strings, so lines, fills and colours
        // do not affect the comparison.
        for (const kits::DrawOp& op : kits::RecordListRows(window->nameList, index, 1)) {
            if (op.kind == kits::DrawOp::DrawString)
                texts.push_back(op.text);
        }
        return texts;
    }
};

TEST_F(HotlistWindowTest, RowsShowTheNameTheStateAndTheSpeedWhileOnline) {
    EXPECT_EQ(Names(), (std::vector<std::string>{"benny", "agnetha"}));
    EXPECT_EQ(RowTexts(0), (std::vector<std::string>{"benny", "online", "DSL"}));
    EXPECT_EQ(RowTexts(1), (std::vector<std::string>{"agnetha", "offline"}));

    State("agnetha", true, 2);
    State("benny", false, 0);
    // A state for a name that is not on the list must not add a row; the last check of Names shows
    // that it did not.
    State("stranger", true, 9);
    // An online row draws three texts, name, state and speed, and an offline row two. The sizes 3
    // and 2 therefore mean that both changes have arrived.
    ASSERT_TRUE(WaitFor([&] { return RowTexts(1).size() == 3 && RowTexts(0).size() == 2; }));
    EXPECT_EQ(RowTexts(1), (std::vector<std::string>{"agnetha", "online", "28.8 kpbs"}));
    EXPECT_EQ(RowTexts(0), (std::vector<std::string>{"benny", "offline"}));
    EXPECT_EQ(Names(), (std::vector<std::string>{"benny", "agnetha"}));
}

TEST_F(HotlistWindowTest, AddTakesOnlyNewNamesTheProtocolAndTheFileCanCarry) {
    // Refused in turn are an empty name, a space, a quote, a comma and a name already listed. Only
    // frida is left to be sent, and she starts as offline until a state message says otherwise.
    for (const char* name : {"", "two words", "quo\"te", "a,b", "benny", "frida"})
        ASSERT_EQ(kits::SimulateTyping(window->nickField, name, true), B_OK);
    ASSERT_TRUE(WaitFor([&] { return commands->Count(MSG_HOTLIST_ADD) == 1; }));
    EXPECT_EQ(commands->Strings(MSG_HOTLIST_ADD, "nick"), std::vector<std::string>{"frida"});
    EXPECT_EQ(Names(), (std::vector<std::string>{"benny", "agnetha", "frida"}));
    EXPECT_EQ(RowTexts(2), (std::vector<std::string>{"frida", "offline"}));
}

TEST_F(HotlistWindowTest, RemoveDropsTheSelectedName) {
    // With no row selected the button must do nothing. A command from this click would show up
    // next to benny's in the log.
    ASSERT_EQ(kits::SimulateClick(window->removeButton), B_OK);
    ASSERT_EQ(kits::SimulateSelectRow(window->nameList, 0), B_OK);
    ASSERT_EQ(kits::SimulateClick(window->removeButton), B_OK);
    ASSERT_TRUE(WaitFor([&] { return commands->Count(MSG_HOTLIST_REMOVE) == 1; }));
    EXPECT_EQ(commands->Strings(MSG_HOTLIST_REMOVE, "nick"), std::vector<std::string>{"benny"});
    EXPECT_EQ(Names(), std::vector<std::string>{"agnetha"});
}

TEST_F(HotlistWindowTest, ADoubleClickAsksForAConversation) {
    ASSERT_EQ(kits::SimulateInvokeRow(window->nameList, 1), B_OK);
    ASSERT_TRUE(WaitFor([&] { return commands->Count(MSG_SHOW_MESSAGE) == 1; }));
    EXPECT_EQ(commands->Strings(MSG_SHOW_MESSAGE, "nick"), std::vector<std::string>{"agnetha"});
}

} // namespace
