/*
 * Checks the small window that asks for a user name and hands it to a callback, here one that
 * posts a browse command. The name can be confirmed with Enter or with the button. A text that
 * cannot be a name leaves the window open for another try, while a good one is sent once and
 * closes it.
 */
#include "windows/people/NamePromptWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PeopleTestSupport.h"
#include "kits/interface/Button.h"
#include "kits/interface/TextControl.h"
#include "kits/interface/UserInput.h"
#include "people/PeopleMessages.h"

using testing_support::WaitFor;

namespace {

class NamePromptWindowTest : public ::testing::Test,
                             public people_testing::WindowFixture<NamePromptWindow> {
protected:
    void SetUp() override {
        // The callback uses the fixture's asked, which outlives the window because the fixture's
        // destructor waits for the window to close first.
        Show(new NamePromptWindow(BRect(100, 100, 399, 169), "Browse",
                                  [this](const std::string& nick) { asked.Browse(nick); }));
    }

    // The name field and the button, found by their names.
    BTextControl* NameField() {
        // Stays null if the window is gone, or if the view is missing or of another kind. The
        // pointer is used after the lock is released, so it is good only while the prompt is open.
        BTextControl* field = nullptr;
        Locked([&] { field = dynamic_cast<BTextControl*>(window->FindView("txtName")); });
        return field;
    }
    BButton* OkButton() {
        BButton* button = nullptr;
        Locked([&] { button = dynamic_cast<BButton*>(window->FindView("cmdOK")); });
        return button;
    }
};

TEST_F(NamePromptWindowTest, TheButtonIsLabelledAsTheWindowIsTitled) {
    ASSERT_TRUE(Locked([&] {
        EXPECT_STREQ(window->Title(), "Browse");
        EXPECT_NE(dynamic_cast<BTextControl*>(window->FindView("txtName")), nullptr);
        auto* button = dynamic_cast<BButton*>(window->FindView("cmdOK"));
        // Inside the lambda a failed ASSERT leaves just the lambda. That keeps the null button
        // from being used, and Locked still unlocks the window.
        ASSERT_NE(button, nullptr);
        EXPECT_STREQ(button->Label(), "Browse");
    }));
}

TEST_F(NamePromptWindowTest, TextsThatCannotBeNamesAreNotSentAndTheWindowStays) {
    for (const char* text : {"", "two words", "a\"quote"}) {
        ASSERT_EQ(kits::SimulateTyping(NameField(), text), B_OK);
        ASSERT_EQ(kits::SimulateClick(OkButton()), B_OK);
        ASSERT_TRUE(Drain()) << "the prompt stays for \"" << text << "\"";
    }
    ASSERT_EQ(kits::SimulateTyping(NameField(), "benny", true), B_OK);
    ASSERT_TRUE(WaitFor([&] { return commands->Count(MSG_BROWSE_USER) == 1; }));
    // A single entry shows that none of the three refused texts was sent, and that typing replaced
    // the one left in the field.
    EXPECT_EQ(commands->Strings(MSG_BROWSE_USER, "nick"), std::vector<std::string>{"benny"});
    // Sent once, the prompt closes.
    EXPECT_TRUE(WaitFor([&] { return !messenger.IsValid(); }));
}

TEST_F(NamePromptWindowTest, TheButtonSendsTheNameAsEnterDoes) {
    // Typed without Enter, so the button alone has to send the name.
    ASSERT_EQ(kits::SimulateTyping(NameField(), "agnetha"), B_OK);
    ASSERT_EQ(kits::SimulateClick(OkButton()), B_OK);
    ASSERT_TRUE(WaitFor([&] { return commands->Count(MSG_BROWSE_USER) == 1; }));
    EXPECT_EQ(commands->Strings(MSG_BROWSE_USER, "nick"), std::vector<std::string>{"agnetha"});
    EXPECT_TRUE(WaitFor([&] { return !messenger.IsValid(); }));
}

} // namespace
