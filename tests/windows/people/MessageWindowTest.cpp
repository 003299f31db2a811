/*
 * Checks the window for a private conversation with one user, from its title and named views to a
 * flood of incoming lines. Received lines are posted as messages and our own are typed or sent
 * with the button. Both end up in the same conversation view, but just ours may reach the command
 * log. Each test waits for the log or the view to show the result before it compares texts.
 */
#include "windows/people/MessageWindow.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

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

class MessageWindowTest : public ::testing::Test,
                          public people_testing::WindowFixture<MessageWindow> {
protected:
    void SetUp() override {
        Show(new MessageWindow(BRect(100, 100, 499, 399), "benny", "bjorn", asked));
    }

    std::string Conversation() {
        std::string text;
        Locked([&] { text = window->conversation->Text(); });
        return text;
    }

    // The message names no sender: the window puts the name of the user it was opened for before
    // the text.
    void Receive(const std::string& text, int64 when) {
        BMessage received(MSG_PRIVATE_RECEIVED);
        received.AddString("text", text.c_str());
        received.AddInt64("when", when);
        Post(received);
    }
};

TEST_F(MessageWindowTest, TitledAfterTheUserWithAnEmptyConversation) {
    ASSERT_TRUE(Locked([&] {
        EXPECT_STREQ(window->Title(), "Message benny");
        EXPECT_EQ(window->FindView("Conversation"), window->conversation);
        EXPECT_EQ(window->FindView("txtMessage"), window->messageField);
        EXPECT_FALSE(window->conversation->IsEditable());
        EXPECT_STREQ(window->conversation->Text(), "");
    }));
}

TEST_F(MessageWindowTest, TheirLinesAndOursAlternateWithTimesAndOnlyOursAreSent) {
    // An hour ago, so that the stamp shows the time the message carries and not the time it
    // arrived.
    const int64 when = int64(std::time(nullptr)) - 3600;
    Receive("hello, anyone %s there?", when);
    ASSERT_TRUE(WaitFor([&] { return !Conversation().empty(); }));

    ASSERT_EQ(kits::SimulateTyping(window->messageField, "hi benny", true), B_OK);
    ASSERT_TRUE(WaitFor([&] { return commands->Count(MSG_SEND_PRIVATE) == 1; }));
    EXPECT_EQ(commands->Strings(MSG_SEND_PRIVATE, "nick"), std::vector<std::string>{"benny"});
    EXPECT_EQ(commands->Strings(MSG_SEND_PRIVATE, "text"), std::vector<std::string>{"hi benny"});

    const std::string text = Conversation();
    // The %s must come through untouched, which shows that received text is not used as a format.
    const std::string first = TimeStamp(when) + " benny: hello, anyone %s there?\n";
    ASSERT_EQ(text.substr(0, first.size()), first);
    // Ours: "[hh:mm] bjorn: hi benny", at the time it was sent.
    const std::string ours = text.substr(first.size());
    // The stamp with its space is 8 characters, "bjorn: hi benny" 15 and the newline 1, which
    // makes 24. The digits are not compared, as the minute may change during the test; position 6
    // is the closing bracket.
    ASSERT_EQ(ours.size(), 24u) << text;
    EXPECT_EQ(ours[0], '[');
    EXPECT_EQ(ours[3], ':');
    EXPECT_EQ(ours.substr(6), "] bjorn: hi benny\n") << text;
    ASSERT_TRUE(Locked([&] { EXPECT_STREQ(window->messageField->Text(), ""); }));
}

TEST_F(MessageWindowTest, AnEmptyLineIsNotSent) {
    // The field is still empty at this press. If it sent something, the log would hold an empty
    // text beside the x.
    ASSERT_EQ(kits::SimulateClick(window->sendButton), B_OK);
    ASSERT_EQ(kits::SimulateTyping(window->messageField, "x"), B_OK);
    ASSERT_EQ(kits::SimulateClick(window->sendButton), B_OK);
    ASSERT_TRUE(WaitFor([&] { return commands->Count(MSG_SEND_PRIVATE) == 1; }));
    EXPECT_EQ(commands->Strings(MSG_SEND_PRIVATE, "text"), std::vector<std::string>{"x"});
}

TEST_F(MessageWindowTest, AFloodKeepsOnlyTheLatestLinesAndTheWindowAnswers) {
    constexpr int kFlood = 5000;
    for (int i = 0; i < kFlood; ++i)
        Receive("line " + std::to_string(i), 0);
    ASSERT_TRUE(WaitFor(
        [&] {
            return Conversation().find("line " + std::to_string(kFlood - 1)) != std::string::npos;
        },
        std::chrono::seconds(60)));
    ASSERT_TRUE(Locked([&] {
        EXPECT_LE(window->chatLog->CountLines(), MessageWindow::kMaxLines);
        // Old lines are dropped a tenth of the cap at a time, so after a flood the count lies
        // between nine tenths and the whole. With a cap of 100 that would be 90 to 100. Falling
        // below would mean that too much was thrown away.
        EXPECT_GE(window->chatLog->CountLines(), MessageWindow::kMaxLines * 9 / 10);
    }));
    // The user's own line still goes out after the flood.
    ASSERT_EQ(kits::SimulateTyping(window->messageField, "still here", true), B_OK);
    EXPECT_TRUE(WaitFor([&] { return commands->Count(MSG_SEND_PRIVATE) == 1; }));
}

} // namespace
