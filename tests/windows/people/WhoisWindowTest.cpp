/*
 * Feeds a WhoisWindow an answer, a changed answer and an offline notice, and checks its rows and
 * state line after each. The messages are posted, so the test waits for one visible change and
 * then reads the rest. Value and State return copies made under the window's lock, so they can be
 * polled from the test's thread.
 */
#include "windows/people/WhoisWindow.h"

#include <gtest/gtest.h>

#include <string>

#include "PeopleTestSupport.h"
#include "kits/interface/StringView.h"
#include "people/PeopleMessages.h"
#include "server/PeopleProtocol.h"

using testing_support::WaitFor;

namespace {

class WhoisWindowTest : public ::testing::Test, public people_testing::WindowFixture<WhoisWindow> {
protected:
    void SetUp() override { Show(new WhoisWindow(BRect(60, 60, 439, 289), "J\xf6rg")); }

    std::string Value(const char* label) {
        // Stays when ValueOf gives null, which keeps that case apart from a row whose value is
        // empty.
        std::string value = "<none>";
        Locked([&] {
            if (const char* text = window->ValueOf(label))
                value = text;
        });
        return value;
    }

    std::string State() {
        std::string text;
        Locked([&] {
            if (auto* line = dynamic_cast<BStringView*>(window->FindView("txtState")))
                text = line->Text();
        });
        return text;
    }
};

TEST_F(WhoisWindowTest, TheAnswerFillsOneLabelledRowPerField) {
    // The nick goes in as Latin-1 and is shown as UTF-8: the byte f6 becomes c3 b6.
    Locked([&] { EXPECT_STREQ(window->Title(), "Who Is J\xc3\xb6rg"); });
    EXPECT_EQ(State(), WhoisWindow::kAskingText);
    EXPECT_EQ(Value("Level:"), "");

    // 3723 seconds are 3600 + 2 * 60 + 3, shown as 1 h 02 min 03 s. The line speed 8 is shown as
    // DSL, and the newline that ends the client's name as a space.
    const WhoisInfo info{"J\xf6rg", "Moderator", 3723, "Lobby Demo", "Active", 412,
                         2,         1,           8,    "nap v1.0\n"};
    Post(WhoisWindow::AnswerMessage(info));
    ASSERT_TRUE(WaitFor([&] { return Value("Level:") == "Moderator"; }));
    const struct {
        const char* label;
        const char* value;
    } rows[] = {
        {"Online for:", "1 h 02 min 03 s"},
        {"Channels:", "Lobby Demo"},
        {"Status:", "Active"},
        {"Files shared:", "412"},
        {"Downloads:", "2"},
        {"Uploads:", "1"},
        {"Line speed:", "DSL"},
        {"Client:", "nap v1.0 "},
    };
    for (const auto& row : rows)
        EXPECT_EQ(Value(row.label), row.value) << row.label;
    EXPECT_EQ(State(), "What the server says about J\xc3\xb6rg:");

    // A second answer updates the rows; none in channels says so.
    WhoisInfo later = info;
    later.channels = "";
    later.shared = 413;
    Post(WhoisWindow::AnswerMessage(later));
    ASSERT_TRUE(WaitFor([&] { return Value("Files shared:") == "413"; }));
    EXPECT_EQ(Value("Channels:"), "none");

    // The row held 413 until now, so its empty value below shows that the notice clears old
    // answers.
    Post(BMessage(MSG_WHOIS_OFFLINE));
    ASSERT_TRUE(WaitFor([&] { return State() == "J\xc3\xb6rg is not online"; }));
    EXPECT_EQ(Value("Files shared:"), "");
}

} // namespace
