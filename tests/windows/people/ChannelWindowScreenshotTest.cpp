#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "kits/app/Application.h"
#include "kits/app/Looper.h"
#include "kits/app/Message.h"
#include "kits/app/Messenger.h"
#include "kits/interface/ListView.h"
#include "kits/interface/TextControl.h"
#include "kits/interface/UserInput.h"
#include "kits/kernel/OS.h"
#include "kits/render/qt/Screenshot.h"
#include "people/PeopleMessages.h"
#include "testing/PostedPeopleCommands.h"
#include "testing/QtTeardown.h"
#include "testing/WindowPixels.h"
#include "windows/people/ChannelWindow.h"

namespace {

using kits::qt::GrabWindowPixel;
using kits::qt::ProcessEventsUntil;
using kits::qt::SaveWindowScreenshot;
using kits::qt::ScreenshotDir;

// Within a few steps per channel: the system's selection colour may come
// back from the style slightly rounded.
bool PixelNear(BWindow* window, BPoint where, rgb_color expected) {
    return testing_support::PixelNear(window, where, expected, 4);
}

// The first y from top to bottom whose row, from left to right, has a pixel
// that matches; -1 when none has.
float FirstRowWith(BWindow* window, float left, float right, float top, float bottom,
                   const std::function<bool(rgb_color)>& matches) {
    for (float y = top; y <= bottom; ++y) {
        for (float x = left; x <= right; ++x) {
            rgb_color pixel{};
            if (GrabWindowPixel(window, BPoint(x, y), &pixel) && matches(pixel))
                return y;
        }
    }
    return -1;
}

// Renders a channel window with Qt: topic, members with one selected, and a
// conversation of a notice, a line of another member's and one of ours.
TEST(ChannelWindowScreenshot, TopicMembersAndConversation) {
    BApplication app("application/x-vnd.Fernhill-Quaver-channel-screenshot");
    BLooper* commands = new BLooper("commands");
    commands->Run();
    testing_support::PostedPeopleCommands asked(BMessenger{commands});
    ChannelWindow* window = new ChannelWindow(BRect(50, 50, 649, 449), "#abba", "bjorn", asked);
    const BMessenger messenger(window);
    window->Show();

    BMessage topic(MSG_CHANNEL_TOPIC);
    topic.AddString("topic", "Waterloo, couldn't escape if I wanted to");
    ASSERT_EQ(messenger.SendMessage(&topic), B_OK);
    for (const char* nick : {"benny", "agnetha", "frida", "bjorn"}) {
        BMessage member(MSG_CHANNEL_MEMBER);
        member.AddString("nick", nick);
        member.AddInt32("shared", 12);
        member.AddInt32("speed", 8);
        member.AddBool("announce", false);
        ASSERT_EQ(messenger.SendMessage(&member), B_OK);
    }
    BMessage said(MSG_CHANNEL_SAID);
    said.AddString("nick", "benny");
    said.AddString("text", "Has anyone got the B side?");
    ASSERT_EQ(messenger.SendMessage(&said), B_OK);
    ASSERT_EQ(kits::SimulateTyping(window->messageField, "I have it, browse me", true), B_OK);

    auto members = [&] {
        if (!messenger.LockTarget())
            return -1;
        const int32 count = window->CountMembers();
        window->Unlock();
        return count;
    };
    ASSERT_TRUE(ProcessEventsUntil([&] { return members() == 4; }));
    ASSERT_EQ(kits::SimulateSelectRow(window->memberList, 1), B_OK);

    // Member rows are 16 pixels high: the second is selected.
    ASSERT_TRUE(messenger.LockTarget());
    // The covering view fills the window, so its coordinates are the window's.
    const BRect list = window->memberList->Parent()->ConvertToParent(window->memberList->Frame());
    window->Unlock();
    const BPoint selectedRow(list.left + 40, list.top + 24);
    const rgb_color selection = ui_color(B_MENU_SELECTION_BACKGROUND_COLOR);
    ASSERT_TRUE(ProcessEventsUntil([&] {
        return kits::qt::IsWindowSynced(window) && PixelNear(window, selectedRow, selection);
    }));
    EXPECT_TRUE(SaveWindowScreenshot(window, (ScreenshotDir() + "/channel-window.png").c_str()));

    // The conversation, from x 10 and y 40 on: the grey topic notice, which
    // has no dark pixels, then the other member's dark line, then ours in
    // blue, a line further down.
    auto dark = [](rgb_color c) { return c.red + c.green + c.blue < 200; };
    auto ours = [](rgb_color c) { return c.blue > 120 && c.red < 60 && c.green < 60; };
    const float firstDark = FirstRowWith(window, 12, 40, 40, 120, dark);
    const float firstOurs = FirstRowWith(window, 12, 40, 40, 140, ours);
    EXPECT_GT(firstDark, 50);
    EXPECT_GT(firstOurs, firstDark + 8) << firstDark << " " << firstOurs;

    ASSERT_NO_FATAL_FAILURE(testing_support::QuitShownWindow(window, messenger));
    testing_support::QuitAndJoin(commands);
}

} // namespace
