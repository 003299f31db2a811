/*
 * Drives a shown browse window through the messages it gets while a user's files are listed, and
 * checks its rows, its count line and the commands it sends. Entries are posted as formatted
 * result lines, and an end, offline or speed message may come between or after them. Posted
 * messages are handled in turn on the window's side, so a test waits for a visible effect of the
 * last one before it checks the earlier ones. The window's views are read inside Locked.
 */
#include "windows/people/BrowseWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PeopleTestSupport.h"
#include "kits/interface/Button.h"
#include "kits/interface/DrawRecording.h"
#include "kits/interface/InterfaceDefs.h"
#include "kits/interface/ListView.h"
#include "kits/interface/StringView.h"
#include "kits/interface/UserInput.h"
#include "people/BrowseTexts.h"
#include "people/PeopleMessages.h"
#include "search/SearchMessages.h"
#include "server/PeopleProtocol.h"
#include "windows/common/InfoHeader.h"
#include "windows/common/MP3.h"
#include "windows/common/ResultList.h"
#include "windows/common/SearchColumns.h"

using testing_support::WaitFor;

namespace {

class BrowseWindowTest : public ::testing::Test,
                         public people_testing::WindowFixture<BrowseWindow> {
protected:
    void SetUp() override { Show(new BrowseWindow(BRect(50, 50, 849, 549), "benny", asked)); }

    // What the people sink posts for one 212.
    void Entry(const std::string& file, const std::string& size, const std::string& seconds) {
        // The file, size and length vary from test to test; the other fields are the same for each
        // row, so differences between rows come from these three.
        BrowseEntry entry{"benny", file,   "0123456789abcdef0123456789abcdef", size, "128",
                          "44100", seconds};
        BMessage row(MSG_BROWSE_ENTRY);
        row.AddString("line", FormatBrowseResultLine(entry).c_str());
        Post(row);
    }

    int32 Rows() {
        // Starts at -1, which no test waits for, so a count that was never read can't pass for an
        // empty list.
        int32 rows = -1;
        Locked([&] { rows = window->results->CountResults(); });
        return rows;
    }

    // Copies the text while the window is locked, so the caller can compare it afterwards without
    // the lock.
    std::string CountLine() {
        std::string text;
        Locked([&] { text = window->countLine->Text(); });
        return text;
    }

    std::vector<std::string> Names() {
        std::vector<std::string> names;
        Locked([&] {
            for (int32 i = 0; i < window->results->CountResults(); ++i)
                names.push_back(window->results->ResultAt(i)->details);
        });
        return names;
    }

    // Posts the files out of name order, so tests can tell the list's order from the order of
    // arrival. It waits for all three rows because posting returns before the window has handled
    // them.
    void AddThree() {
        Entry("C:\\Music\\Abba - Waterloo.mp3", "2900000", "166");
        Entry("C:\\Music\\Abba - SOS.mp3", "3456789", "215");
        Entry("C:\\Music\\Abba - Fernando.mp3", "4100000", "252");
        ASSERT_TRUE(WaitFor([&] { return Rows() == 3; }));
    }
};

TEST_F(BrowseWindowTest, TitledAfterTheUserWithTheSearchWindowsList) {
    // The result of Locked is asserted because the checks inside would otherwise be skipped
    // silently if the window couldn't be locked.
    ASSERT_TRUE(Locked([&] {
        EXPECT_STREQ(window->Title(), "Files of benny");
        EXPECT_EQ(window->FindView("Results"), window->results);
        EXPECT_EQ(window->FindView("Header"), window->results->Header());
        EXPECT_EQ(window->FindView("cmdGet"), window->getButton);
        EXPECT_STREQ(window->countLine->Text(), BrowseWindow::kListingText);
        EXPECT_FALSE(window->Ended());
    }));
}

TEST_F(BrowseWindowTest, FilesBecomeRowsShownAsSearchResultsAndTheEndCountsThem) {
    AddThree();
    // A line the window can't read as a file. The count of 3 below shows that it adds no row and
    // doesn't stop the end from being handled.
    BMessage bad(MSG_BROWSE_ENTRY);
    bad.AddString("line", "no quoted name here");
    Post(bad);
    Post(BMessage(MSG_BROWSE_END));
    ASSERT_TRUE(WaitFor([&] {
        bool ended = false;
        Locked([&] { ended = window->Ended(); });
        return ended;
    }));
    EXPECT_EQ(CountLine(), "3 files");
    EXPECT_EQ(Rows(), 3);
    ASSERT_TRUE(Locked([&] {
        // Row 1 is SOS, though Waterloo was posted first: within the folder the rows are Fernando,
        // SOS, Waterloo.
        const MP3* sos = window->results->ResultAt(1);
        EXPECT_EQ(sos->ColumnText(kNameColumn), "Abba - SOS.mp3");
        // 3456789 / 1048576 is about 3.297, shown with one decimal.
        EXPECT_EQ(sos->ColumnText(kSizeColumn), "3.3 MB");
        // 215 seconds are 3 minutes and 35 seconds.
        EXPECT_EQ(sos->ColumnText(kLengthColumn), "3:35");
        EXPECT_EQ(sos->ColumnText(kNickColumn), "benny");
        // No speed message has been posted in this test, so the column has nothing to show yet.
        EXPECT_EQ(sos->ColumnText(kConnectionColumn), "unknown");
    }));
    // Sorting is the list's: by name, then the other way round.
    ASSERT_TRUE(Locked([&] { window->results->SortBy(kNameColumn); }));
    EXPECT_EQ(Names(), (std::vector<std::string>{"Abba - Fernando.mp3", "Abba - SOS.mp3",
                                                 "Abba - Waterloo.mp3"}));
    ASSERT_TRUE(Locked([&] { window->results->SortBy(kNameColumn); }));
    // Sorting again by the same column turns the order round, which puts the last name first.
    EXPECT_EQ(Names().front(), "Abba - Waterloo.mp3");
}

TEST_F(BrowseWindowTest, GetAndADoubleClickAskForTheSelectedFileAsASearchResultWould) {
    AddThree();
    // Without a selection Get asks nothing; the end after it shows it was handled.
    Post(BMessage(MSG_GET));
    Post(BMessage(MSG_BROWSE_END));
    ASSERT_TRUE(WaitFor([&] {
        bool ended = false;
        Locked([&] { ended = window->Ended(); });
        return ended;
    }));
    EXPECT_EQ(commands->Count(MSG_GET), 0u);

    // The rows are in folder order, by name within it: Fernando, SOS, Waterloo.
    ASSERT_EQ(kits::SimulateSelectRow(window->results->List(), 1), B_OK);
    // Waiting for each command before the next step fixes their order: SOS from the button, then
    // Fernando from invoking row 0.
    ASSERT_EQ(kits::SimulateClick(window->getButton), B_OK);
    ASSERT_TRUE(WaitFor([&] { return commands->Count(MSG_GET) == 1; }));
    ASSERT_EQ(kits::SimulateInvokeRow(window->results->List(), 0), B_OK);
    ASSERT_TRUE(WaitFor([&] { return commands->Count(MSG_GET) == 2; }));
    // Each request is the nick, a space and the full remote path in quotes, not the short name
    // shown in the row.
    EXPECT_EQ(commands->Strings(MSG_GET, "GetString"),
              (std::vector<std::string>{"benny \"C:\\Music\\Abba - SOS.mp3\"",
                                        "benny \"C:\\Music\\Abba - Fernando.mp3\""}));
}

TEST_F(BrowseWindowTest, FilesAreGroupedByFolderAndSeveralAreFetchedAtOnce) {
    // The posting order differs from the expected one at nearly every row. Rock and rock differ
    // only in case, and b.mp3 is posted before a.mp3, so the two have to be merged into one group
    // and then sorted by name.
    Entry("C:\\Music\\Rock\\b.mp3", "1000", "60");
    Entry("C:\\Music\\Jazz\\z.mp3", "1000", "60");
    Entry("C:\\Music\\rock\\a.mp3", "1000", "60");
    Entry("C:\\Music\\Jazz\\Blue Train\\x.mp3", "1000", "60");
    Entry("top.mp3", "1000", "60");
    ASSERT_TRUE(WaitFor([&] { return Rows() == 5; }));
    // Each row is noted as folder|name. For top.mp3, which has no backslash, the folder part is
    // empty.
    std::vector<std::string> folders;
    Locked([&] {
        for (int32 i = 0; i < window->results->CountShown(); ++i)
            folders.push_back(window->results->ResultAt(i)->ColumnText(kFolderColumn) + "|" +
                              window->results->ResultAt(i)->details);
    });
    // A folder's files together, whatever the case of its name, and the
    // folder's subfolders after it; a file outside any folder first.
    EXPECT_EQ(folders, (std::vector<std::string>{
                           "|top.mp3", "C:\\Music\\Jazz|z.mp3", "C:\\Music\\Jazz\\Blue Train|x.mp3",
                           "C:\\Music\\rock|a.mp3", "C:\\Music\\Rock|b.mp3"}));
    // The header says so.
    bool marked = false;
    // The triangle after the column's title marks it as the one sorted by, in ascending order.
    Locked([&] {
        for (const kits::DrawOp& op : kits::RecordDraw(window->results->Header()))
            marked = marked || op.text == "Folder \u25b2";
    });
    EXPECT_TRUE(marked);

    // The two rock files at once, with Shift.
    ASSERT_EQ(kits::SimulateSelectRow(window->results->List(), 3), B_OK);
    // Shift extends the selection from row 3 to row 4.
    ASSERT_EQ(kits::SimulateSelectRow(window->results->List(), 4, B_SHIFT_KEY), B_OK);
    ASSERT_EQ(kits::SimulateClick(window->getButton), B_OK);
    // One click sends a separate command for each selected row, in row order.
    ASSERT_TRUE(WaitFor([&] { return commands->Count(MSG_GET) == 2; }));
    EXPECT_EQ(commands->Strings(MSG_GET, "GetString"),
              (std::vector<std::string>{"benny \"C:\\Music\\rock\\a.mp3\"",
                                        "benny \"C:\\Music\\Rock\\b.mp3\""}));
}

TEST_F(BrowseWindowTest, TheConnectionColumnShowsTheUsersSpeedOnceKnown) {
    // One row is added before the speed is known and one after, to show that the message updates
    // rows already there and also applies to later ones.
    Entry("C:\\Music\\a.mp3", "1000", "60");
    ASSERT_TRUE(WaitFor([&] { return Rows() == 1; }));
    BMessage speed(MSG_BROWSE_SPEED);
    speed.AddInt32("speed", 8);
    Post(speed);
    Entry("C:\\Music\\b.mp3", "1000", "60");
    // The second row was posted after the speed, so once it shows, the speed has been handled too.
    ASSERT_TRUE(WaitFor([&] { return Rows() == 2; }));
    Locked([&] {
        for (int32 i = 0; i < 2; ++i)
            EXPECT_EQ(window->results->ResultAt(i)->ColumnText(kConnectionColumn), "DSL") << i;
    });
}

TEST_F(BrowseWindowTest, AUserWhoIsNotOnlineIsSaidSoAndAnEndDoesNotUndoIt) {
    Post(BMessage(MSG_BROWSE_OFFLINE));
    ASSERT_TRUE(WaitFor([&] { return CountLine() == "benny is not online"; })) << CountLine();
    // An end normally puts the count in this line, which would be "No files" here; after an
    // offline message the text has to stay.
    Post(BMessage(MSG_BROWSE_END));
    // The row shows that the end before it has been handled.
    Entry("C:\\Music\\late.mp3", "1", "1");
    ASSERT_TRUE(WaitFor([&] { return Rows() == 1; }));
    EXPECT_EQ(CountLine(), "benny is not online");
}

TEST_F(BrowseWindowTest, GoingOfflineAfterTheListKeepsItsCount) {
    AddThree();
    Post(BMessage(MSG_BROWSE_END));
    // In this order the list is already complete, so the offline message must not replace its
    // count.
    Post(BMessage(MSG_BROWSE_OFFLINE));
    Entry("C:\\Music\\Abba - Chiquitita.mp3", "1", "1");
    ASSERT_TRUE(WaitFor([&] { return Rows() == 4; }));
    // The fourth file arrives after the end and is still counted: 3 + 1.
    EXPECT_EQ(CountLine(), "4 files");
}

// The texts are static, so no window is needed. 0 and 1 have wordings of their own, and a tab or
// line break in a nick becomes a space so that the text stays on one line.
TEST(BrowseWindowTexts, CountsAndNames) {
    EXPECT_EQ(BrowseWindow::CountText(0), "No files");
    EXPECT_EQ(BrowseWindow::CountText(1), "1 file");
    EXPECT_EQ(BrowseWindow::CountText(12), "12 files");
    EXPECT_EQ(BrowseWindow::TitleFor("a\tb"), "Files of a b");
    EXPECT_EQ(BrowseWindow::OfflineText("x\ny"), "x y is not online");
}

} // namespace
