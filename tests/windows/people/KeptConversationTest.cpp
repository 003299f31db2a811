/*
 * Checks that conversations outlive their window and the program run, and that the windows cope
 * with a lost connection. A ConversationStore over a temporary folder is handed to message
 * windows; closing a window, or replacing the store by a new one over the same folder, plays the
 * part of closing and restarting. Going offline and online is a posted message, after which the
 * tests look at the notices, the text left in the field and the commands that got through.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "PeopleTestSupport.h"
#include "kits/app/Message.h"
#include "kits/interface/Button.h"
#include "kits/interface/TextControl.h"
#include "kits/interface/TextView.h"
#include "kits/interface/UserInput.h"
#include "people/ConversationStore.h"
#include "people/PeopleMessages.h"
#include "search/SearchMessages.h"
#include "windows/people/ChannelWindow.h"
#include "windows/people/ConversationParts.h"
#include "windows/people/MessageWindow.h"

using testing_support::TempDir;
using testing_support::WaitFor;

namespace {

// Works for any fixture that has Locked and a window with a conversation view, so message and
// channel windows share it. It gives an empty string when the window is gone.
template <class Fixture> std::string TextOf(Fixture& fixture) {
    std::string text;
    fixture.Locked([&] { text = fixture.window->conversation->Text(); });
    return text;
}

BMessage Connection(bool connected) {
    BMessage change(MSG_CONNECTION_CHANGED);
    change.AddBool("connected", connected);
    return change;
}

BMessage Private(const char* text) {
    BMessage said(MSG_PRIVATE_RECEIVED);
    said.AddString("text", text);
    said.AddInt64("when", 0);
    return said;
}

// One run of the program: a store over the data folder and the
// conversation window with benny.
struct ProgramRun : people_testing::WindowFixture<MessageWindow> {
    explicit ProgramRun(const std::string& folder)
        : store(std::make_unique<ConversationStore>(folder)) {
        Show(new MessageWindow(BRect(100, 100, 499, 399), "benny", "bjorn", asked, store.get()));
    }
    // The window holds a plain pointer to the store, so it has to be gone before the store is.
    // Members are destroyed after this body but before the base class, so leaving the closing to
    // WindowFixture's destructor would be too late. That destructor then finds the messenger
    // invalid and does not quit the window again.
    ~ProgramRun() {
        if (messenger.IsValid() && messenger.LockTarget())
            window->Quit();
        WaitFor([this] { return !messenger.IsValid(); });
    }
    std::unique_ptr<ConversationStore> store;
};

TEST(KeptConversation, AConversationComesBackInTheSameRunAndAfterARestart) {
    TempDir data;
    const std::string folder = data / "quaver/conversations";
    {
        ProgramRun first(folder);
        first.Post(Private("hello bjorn"));
        ASSERT_EQ(kits::SimulateTyping(first.window->messageField, "hi benny", true), B_OK);
        // The command in the log shows that the typed line was taken up before the window is
        // closed. Closing earlier could lose it.
        ASSERT_TRUE(WaitFor([&] { return first.commands->Count(MSG_SEND_PRIVATE) == 1; }));

        // Closed and opened again in the same run: the lines are there.
        ASSERT_TRUE(first.messenger.LockTarget());
        first.window->Quit();
        ASSERT_TRUE(WaitFor([&] { return !first.messenger.IsValid(); }));
        // Show replaces the fixture's window and messenger, so the old window must be gone by now;
        // from here on the fixture would close just the new one.
        first.Show(new MessageWindow(BRect(100, 100, 499, 399), "benny", "bjorn", first.asked,
                                     first.store.get()));
        // Read without waiting: the kept lines have to be in the view as soon as the window is
        // shown.
        const std::string again = TextOf(first);
        EXPECT_NE(again.find("benny: hello bjorn"), std::string::npos) << again;
        EXPECT_NE(again.find("bjorn: hi benny"), std::string::npos) << again;
    }
    // The next run (a new store over the same folder) shows them too, once.
    ProgramRun second(folder);
    const std::string text = TextOf(second);
    const size_t hello = text.find("benny: hello bjorn");
    ASSERT_NE(hello, std::string::npos) << text;
    // Searching on from one character past the first hit finds any second copy, such as one made
    // by storing the lines again when they are loaded.
    EXPECT_EQ(text.find("benny: hello bjorn", hello + 1), std::string::npos) << text;
    EXPECT_LT(hello, text.find("bjorn: hi benny"));
    // With another user the window is empty.
    people_testing::WindowFixture<MessageWindow> other;
    // This window uses the store that second owns. Being declared later, other is destroyed first,
    // so its window is closed while the store still exists.
    other.Show(new MessageWindow(BRect(100, 100, 499, 399), "agnetha", "bjorn", other.asked,
                                 second.store.get()));
    EXPECT_EQ(TextOf(other), "");
}

TEST(KeptConversation, OfflineAMessageWindowSaysSoAndKeepsWhatWasTyped) {
    TempDir data;
    ProgramRun run(data / "conversations");
    run.Post(Connection(false));
    ASSERT_TRUE(run.Drain());
    EXPECT_NE(TextOf(run).find(kOfflineNotice), std::string::npos);

    // Enter and the button are both tried, since each is a way to send and neither may do so
    // offline.
    ASSERT_EQ(kits::SimulateTyping(run.window->messageField, "are you there?", true), B_OK);
    ASSERT_EQ(kits::SimulateClick(run.window->sendButton), B_OK);
    ASSERT_TRUE(run.Drain());
    EXPECT_EQ(run.commands->Count(MSG_SEND_PRIVATE), 0u);
    std::string field;
    run.Locked([&] { field = run.window->messageField->Text(); });
    EXPECT_EQ(field, "are you there?");
    EXPECT_NE(TextOf(run).find(kNotSentNotice), std::string::npos);

    // Back online, the same text goes with one press.
    run.Post(Connection(true));
    // The click is posted like the connection message before it, so the window learns that it is
    // online before it handles the press.
    ASSERT_EQ(kits::SimulateClick(run.window->sendButton), B_OK);
    ASSERT_TRUE(WaitFor([&] { return run.commands->Count(MSG_SEND_PRIVATE) == 1; }));
    // Exactly one text also proves that neither of the two offline attempts was sent late.
    EXPECT_EQ(run.commands->Strings(MSG_SEND_PRIVATE, "text"),
              std::vector<std::string>{"are you there?"});
    EXPECT_NE(TextOf(run).find(kOnlineNotice), std::string::npos);
    // The notices are not part of the kept conversation.
    for (const std::string& line : run.store->Earlier(ConversationStore::Kind::User, "benny"))
        EXPECT_EQ(line.find("Not connected"), std::string::npos) << line;
}

class OfflineChannelTest : public ::testing::Test,
                           public people_testing::WindowFixture<ChannelWindow> {
protected:
    void SetUp() override {
        Show(new ChannelWindow(BRect(100, 100, 699, 499), "Lobby", "bjorn", asked));
        BMessage member(MSG_CHANNEL_MEMBER);
        member.AddString("nick", "benny");
        member.AddInt32("shared", 1);
        member.AddInt32("speed", 3);
        Post(member);
    }
};

TEST_F(OfflineChannelTest, OfflineAChannelWindowSaysSoListsNoMembersAndKeepsTheLine) {
    // The member must be listed first, or the count of 0 further down would hold without the
    // window having cleared anything.
    ASSERT_TRUE(WaitFor([&] {
        int32 count = 0;
        Locked([&] { count = window->CountMembers(); });
        return count == 1;
    }));
    Post(Connection(false));
    ASSERT_EQ(kits::SimulateTyping(window->messageField, "still here", true), B_OK);
    // The window has to work through its queue before the checks; without this they could look at
    // it before it went offline.
    ASSERT_TRUE(Drain());
    EXPECT_EQ(commands->Count(MSG_SEND_CHANNEL), 0u);
    Locked([&] {
        EXPECT_EQ(window->CountMembers(), 0);
        EXPECT_STREQ(window->messageField->Text(), "still here");
        EXPECT_FALSE(window->IsOnline());
    });
    EXPECT_NE(TextOf(*this).find(kOfflineNotice), std::string::npos);
    Post(Connection(true));
    // The line is not typed again: what stayed in the field is what gets sent.
    ASSERT_EQ(kits::SimulateClick(window->sendButton), B_OK);
    ASSERT_TRUE(WaitFor([&] { return commands->Count(MSG_SEND_CHANNEL) == 1; }));
}

} // namespace
