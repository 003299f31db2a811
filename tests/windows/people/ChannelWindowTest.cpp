/*
 * Drives a shown channel window from outside, as the server and a user would, and checks what it
 * displays and what it sends. Server events are posted to the window's queue as messages, and
 * typing and clicks go through the input simulators. Commands the window sends land in the
 * fixture's log, which stands in for the main window. Since the window works in its own thread, a
 * test waits for a visible result before comparing, and reads the views under the window's lock.
 */
#include "windows/people/ChannelWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PeopleTestSupport.h"
#include "kits/interface/Button.h"
#include "kits/interface/TextControl.h"
#include "kits/interface/TextView.h"
#include "kits/interface/UserInput.h"
#include "people/PeopleMessages.h"
#include "people/PeopleTexts.h"
#include "windows/people/ChatLog.h"

using testing_support::WaitFor;

namespace {

// The base fixture has its command log running before SetUp, so the asked handed to the window
// already has a target. Our own name here is bjorn, which matters to the test about relayed lines.
class ChannelWindowTest : public ::testing::Test,
                          public people_testing::WindowFixture<ChannelWindow> {
protected:
    void SetUp() override {
        Show(new ChannelWindow(BRect(100, 100, 699, 499), "#abba", "bjorn", asked));
    }

    void Member(const char* nick, bool announce) {
        BMessage member(MSG_CHANNEL_MEMBER);
        member.AddString("nick", nick);
        member.AddInt32("shared", 10);
        member.AddInt32("speed", 8);
        member.AddBool("announce", announce);
        member.AddInt64("when", 0);
        Post(member);
    }

    void Said(const char* nick, const std::string& text) {
        BMessage said(MSG_CHANNEL_SAID);
        said.AddString("nick", nick);
        said.AddString("text", text.c_str());
        said.AddInt64("when", 0);
        Post(said);
    }

    // Copies the names in list order under the lock. If the window is gone the check does not run
    // and the result is empty, so a wait on the size simply goes on.
    std::vector<std::string> Members() {
        std::vector<std::string> members;
        Locked([&] {
            for (int32 i = 0; i < window->CountMembers(); ++i)
                members.push_back(window->MemberAt(i));
        });
        return members;
    }

    std::string Conversation() {
        std::string text;
        Locked([&] { text = window->conversation->Text(); });
        return text;
    }

    // The stamp of lines whose "when" is 0, as Member and Said send it. Taking it from TimeStamp
    // keeps the expected texts independent of how that time is formatted.
    const std::string stamp = TimeStamp(0);
};

TEST_F(ChannelWindowTest, MembersAreSortedAndJoinsAndPartsAreNoted) {
    for (const char* nick : {"frida", "Benny", "agnetha", "bjorn", "benny"})
        Member(nick, false);
    // A name that is already listed must not get a second row: six messages make five members.
    // Benny and benny count as two different names, though the order ignores case.
    Member("frida", false);
    ASSERT_TRUE(WaitFor([&] { return Members().size() == 5; }));
    EXPECT_EQ(Members(), (std::vector<std::string>{"agnetha", "Benny", "benny", "bjorn", "frida"}));
    EXPECT_EQ(Conversation(), "");

    // With announce set, the join is noted in the conversation; the members posted above without
    // it left the text empty.
    Member("anni-frid", true);
    BMessage left(MSG_CHANNEL_MEMBER_LEFT);
    left.AddString("nick", "Benny");
    left.AddInt64("when", 0);
    Post(left);
    // The departure was posted last, so once its line is there the join before it has been handled
    // too.
    ASSERT_TRUE(WaitFor([&] { return Conversation().find("left") != std::string::npos; }));
    EXPECT_EQ(Members(),
              (std::vector<std::string>{"agnetha", "anni-frid", "benny", "bjorn", "frida"}));
    EXPECT_EQ(Conversation(), stamp + " anni-frid joined\n" + stamp + " Benny left\n");
}

TEST_F(ChannelWindowTest, TopicAndSpeechAreShownAsTextOnLinesOfTheirOwn) {
    BMessage topic(MSG_CHANNEL_TOPIC);
    topic.AddString("topic", "Waterloo\n<i>%s</i>");
    topic.AddInt64("when", 0);
    Post(topic);
    // The newline must come out as a space. Otherwise the rest of the text would stand on a line
    // of its own and pass for something frida said.
    Said("benny", "hello\n[00:00] frida: forged");
    ASSERT_TRUE(WaitFor([&] { return Conversation().find("benny") != std::string::npos; }));
    ASSERT_TRUE(Locked([&] { EXPECT_STREQ(window->topicView->Text(), "Waterloo <i>%s</i>"); }));
    EXPECT_EQ(Conversation(), stamp + " Topic: Waterloo <i>%s</i>\n" + stamp +
                                  " benny: hello [00:00] frida: forged\n");
}

TEST_F(ChannelWindowTest, OurLinesAreShownOnceWhetherOrNotTheServerRelaysThem) {
    ASSERT_EQ(kits::SimulateTyping(window->messageField, "hi all", true), B_OK);
    // Waiting here makes sure the first line has been taken from the field before the next text is
    // typed into it.
    ASSERT_TRUE(WaitFor([&] { return commands->Count(MSG_SEND_CHANNEL) == 1; }));
    ASSERT_EQ(kits::SimulateTyping(window->messageField, "anyone?", true), B_OK);
    ASSERT_TRUE(WaitFor([&] { return commands->Count(MSG_SEND_CHANNEL) == 2; }));
    EXPECT_EQ(commands->Strings(MSG_SEND_CHANNEL, "channel"),
              (std::vector<std::string>{"#abba", "#abba"}));
    EXPECT_EQ(commands->Strings(MSG_SEND_CHANNEL, "text"),
              (std::vector<std::string>{"hi all", "anyone?"}));
    // The relayed copies are dropped; a line of ours we did not send here
    // (another copy of the program under our name) is shown.
    Said("bjorn", "hi all");
    Said("bjorn", "anyone?");
    Said("bjorn", "from elsewhere");
    // The same words from someone else must be shown, so a line cannot be dropped for its text
    // alone. Posted last, this line also tells the wait below that the three before it were
    // handled.
    Said("benny", "hi all");
    ASSERT_TRUE(WaitFor([&] { return Conversation().find("benny") != std::string::npos; }));
    std::vector<std::string> lines;
    const std::string text = Conversation();
    // Our lines carry the time they were sent, so the stamps are cut off before comparing. In
    // "[00:00] bjorn: hi all" the newline is at 21, so 21 - 0 - 8 = 13 characters are taken from
    // position 8. The loop needs a newline at the end of the last line too, or feed + 1 would wrap
    // around to 0.
    for (size_t at = 0; at < text.size();) {
        const size_t feed = text.find('\n', at);
        lines.push_back(text.substr(at + 8, feed - at - 8)); // after "[hh:mm] "
        at = feed + 1;
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"bjorn: hi all", "bjorn: anyone?",
                                               "bjorn: from elsewhere", "benny: hi all"}))
        << text;
}

TEST_F(ChannelWindowTest, ClosingLeavesTheChannel) {
    ASSERT_EQ(kits::SimulateClick(window->leaveButton), B_OK);
    ASSERT_TRUE(WaitFor([&] { return !messenger.IsValid(); }));
    ASSERT_TRUE(WaitFor([&] { return commands->Count(MSG_PART_CHANNEL) == 1; }));
    EXPECT_EQ(commands->Strings(MSG_PART_CHANNEL, "channel"), std::vector<std::string>{"#abba"});
}

TEST_F(ChannelWindowTest, PartedByTheServerTheWindowClosesWithoutAskingToLeave) {
    Post(BMessage(MSG_CHANNEL_PARTED));
    ASSERT_TRUE(WaitFor([&] { return !messenger.IsValid(); }));
    // A later command shows that nothing else was queued before it.
    commands->PostMessage(MSG_LIST_CHANNELS);
    ASSERT_TRUE(WaitFor([&] { return commands->Count(MSG_LIST_CHANNELS) == 1; }));
    EXPECT_EQ(commands->Count(MSG_PART_CHANNEL), 0u);
}

TEST_F(ChannelWindowTest, AFloodOfLinesIsCappedAndTheWindowStillAnswers) {
    constexpr int kFlood = 20000;
    for (int i = 0; i < kFlood; ++i)
        Said("benny", "flood " + std::to_string(i));
    ASSERT_TRUE(WaitFor(
        [&] {
            return Conversation().find("flood " + std::to_string(kFlood - 1)) != std::string::npos;
        },
        std::chrono::seconds(60)));
    ASSERT_TRUE(Locked([&] {
        EXPECT_LE(window->chatLog->CountLines(), ChannelWindow::kMaxLines);
        // The text ends in a newline, after which the view counts one more, empty line:
        // "one\ntwo\n" is three lines there and two in the log.
        EXPECT_EQ(window->conversation->CountLines() - 1, int32(window->chatLog->CountLines()));
    }));
    ASSERT_EQ(kits::SimulateClick(window->leaveButton), B_OK);
    EXPECT_TRUE(WaitFor([&] { return !messenger.IsValid(); }));
}

} // namespace
