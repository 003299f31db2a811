/*
 * Drives the context menus of the hotlist's name list and of a channel's member list with
 * simulated right-clicks, and checks which command an item sends and which nick it carries. PickOn
 * does the work for both fixtures: it opens the menu on a row, looks the item up under the
 * window's lock, picks it and waits for the command to be counted in commands. Each SetUp fills
 * its window with two people, and the tests address them by row number.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "PeopleTestSupport.h"
#include "kits/interface/ListView.h"
#include "kits/interface/MenuItem.h"
#include "kits/interface/PopUpMenu.h"
#include "kits/interface/UserInput.h"
#include "people/PeopleMessages.h"
#include "search/UserCommands.h"
#include "windows/people/ChannelWindow.h"
#include "windows/people/HotlistItem.h"
#include "windows/people/HotlistWindow.h"

using testing_support::WaitFor;

namespace {

struct Ask {
    const char* item;
    uint32 what;
};

// Right-clicks row, picks item and returns the nick the command carried.
template <class Fixture>
std::string PickOn(Fixture& fixture, BListView* list, int32 row, const char* item, uint32 what) {
    // Taken before the click, so that an earlier command of the same kind is not mistaken for this
    // one.
    const size_t before = fixture.commands->Count(what);
    EXPECT_EQ(kits::SimulateContextClick(list, row), B_OK);
    EXPECT_TRUE(fixture.Drain());
    BMenuItem* found = nullptr;
    fixture.Locked([&] { found = list->ContextMenu()->FindItem(item); });
    // Failures come back as text in angle brackets, which equals no nick used here, so the
    // caller's comparison fails and prints the cause.
    if (found == nullptr)
        return "<no item " + std::string(item) + ">";
    EXPECT_EQ(kits::SimulatePick(found), B_OK);
    if (!WaitFor([&] { return fixture.commands->Count(what) == before + 1; }))
        return "<nothing sent>";
    // The count has grown by exactly one, so the last nick is the one just sent.
    return fixture.commands->Strings(what, "nick").back();
}

class HotlistMenuTest : public ::testing::Test,
                        public people_testing::WindowFixture<HotlistWindow> {
protected:
    void SetUp() override {
        Show(new HotlistWindow(BRect(100, 100, 499, 399),
                               {{"agnetha", false, 0}, {"benny", true, 8}}, asked));
    }
};

TEST_F(HotlistMenuTest, ANamesMenuAsksAboutItAndRemovesItFromTheHotlist) {
    const Ask asks[] = {
        {"Message", MSG_SHOW_MESSAGE}, {"Who Is", MSG_WHOIS_USER}, {"Browse", MSG_BROWSE_USER}};
    // These three leave the list as it is. The removal comes last because it takes row 0 away,
    // which moves benny up from row 1.
    for (const Ask& ask : asks)
        EXPECT_EQ(PickOn(*this, window->nameList, 1, ask.item, ask.what), "benny") << ask.item;
    // Every name here is on the hotlist: the menu offers to take it off.
    EXPECT_EQ(PickOn(*this, window->nameList, 0, "Remove From Hotlist", MSG_HOTLIST_REMOVE),
              "agnetha");
    std::vector<std::string> names;
    // The names are copied out under the lock and compared after it is released.
    Locked([&] {
        for (int32 i = 0; i < window->nameList->CountItems(); ++i)
            names.push_back(static_cast<HotlistItem*>(window->nameList->ItemAt(i))->entry.nick);
    });
    EXPECT_EQ(names, std::vector<std::string>{"benny"});
}

class MembersMenuTest : public ::testing::Test,
                        public people_testing::WindowFixture<ChannelWindow> {
protected:
    void SetUp() override {
        auto* channel = new ChannelWindow(BRect(100, 100, 699, 499), "Lobby", "bjorn", asked);
        // Only benny counts as being on the hotlist, so his menu offers the removal and the other
        // member's offers the adding.
        channel->inHotlist = [](const std::string& nick) { return nick == "benny"; };
        Show(channel);
        // The byte f6 is a Latin-1 letter and not valid UTF-8 here. A menu that sent a converted
        // name instead of the stored one would fail the comparison.
        for (const char* nick : {"benny", "J\xf6rg"}) {
            BMessage member(MSG_CHANNEL_MEMBER);
            member.AddString("nick", nick);
            member.AddInt32("shared", 1);
            member.AddInt32("speed", 3);
            Post(member);
        }
        // The members were posted, so rows can be addressed only after the window has handled
        // them.
        EXPECT_TRUE(Drain());
    }
};

TEST_F(MembersMenuTest, AMembersMenuAsksAboutTheMemberWithTheNamesOwnBytes) {
    const Ask asks[] = {{"Message", MSG_SHOW_MESSAGE},
                        {"Who Is", MSG_WHOIS_USER},
                        {"Browse", MSG_BROWSE_USER},
                        {"Add To Hotlist", MSG_HOTLIST_ADD}};
    // Sorted: benny, then the name that is not UTF-8.
    for (const Ask& ask : asks)
        EXPECT_EQ(PickOn(*this, window->memberList, 1, ask.item, ask.what), "J\xf6rg") << ask.item;
    // A member on the hotlist is offered the other way round.
    EXPECT_EQ(PickOn(*this, window->memberList, 0, "Remove From Hotlist", MSG_HOTLIST_REMOVE),
              "benny");
    // Looks at the menu as the right-click on benny's row left it.
    Locked(
        [&] { EXPECT_EQ(window->memberList->ContextMenu()->FindItem("Add To Hotlist"), nullptr); });
}

} // namespace
