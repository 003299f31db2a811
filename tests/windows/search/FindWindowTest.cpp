/*
 * Exercises the search window from outside: results go in as messages, clicks and typing are
 * simulated, and the outcome is read from its views, from recorded drawing operations and from the
 * fixture's log of commands. The window works on its own thread, so its state is read under its
 * lock, and effects that come later are awaited with WaitFor. To show that a press sends nothing,
 * a test presses Find after it and waits for that command before it reads the count. SortingTest
 * adds title clicks and a look at the sort mark to the same helpers.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "kits/app/Application.h"
#include "kits/app/Looper.h"
#include "kits/app/Message.h"
#include "kits/app/Messenger.h"
#include "kits/interface/Button.h"
#include "kits/interface/DrawRecording.h"
#include "kits/interface/ListView.h"
#include "kits/interface/StringView.h"
#include "kits/interface/TextControl.h"
#include "kits/interface/UserInput.h"
#include "search/SearchMessages.h"
#include "search/UserCommands.h"
#include "testing/TestSupport.h"
#include "windows/common/InfoHeader.h"
#include "windows/common/MP3.h"
#include "windows/common/ResultList.h"
#include "windows/search/FindWindow.h"
#include "windows/search/FindWindowFixture.h"

using testing_support::WaitFor;

namespace {

constexpr rgb_color kSelected = {56, 117, 215, 255};
constexpr rgb_color kShaded = {240, 240, 255, 255};
constexpr rgb_color kRowText = {0, 0, 20, 255};
constexpr rgb_color kSelectedText = {255, 255, 255, 255};
// Where each column's text starts, measured from the row's left edge, in the order Name, Size,
// Bitrate, Freq., Length, Nick, Connection, Sources. The header's titles start at the same places.
const float kColumns[8] = {4, 322, 380, 438, 490, 552, 632, 720};

// Alpha is left out of the comparison.
bool SameColor(rgb_color a, rgb_color b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// The application object, driven by the test's own thread.
class TestApp : public BApplication {
public:
    TestApp() : BApplication("application/x-vnd.Fernhill-Quaver-search-test") {}
    // Keeps the message codes in order of arrival. It runs inside the DispatchMessages call that
    // ClosingTellsTheApplication makes on the test's thread, so codes needs no lock.
    void MessageReceived(BMessage* message) override { codes.push_back(message->what); }
    std::vector<uint32> codes;
};

// A digest of its own for each name: rows of different names are different files.
std::string DigestOf(const std::string& path) {
    // Two hashes, each padded to 16 hex digits, make 32 characters, and the terminator takes the
    // 33rd. The second hash is of the path with a character added, so the two halves differ.
    char digest[33];
    std::snprintf(digest, sizeof digest, "%016zx%016zx", std::hash<std::string>()(path),
                  std::hash<std::string>()(path + "!"));
    return digest;
}

// Builds a result line: quoted path, digest, size in bytes, bitrate, frequency, length in seconds,
// nick, a fixed number and the connection. Tests compare GetMessage with this very string, so its
// spacing counts too.
std::string ResultLine(const std::string& path, const std::string& nick, int connection,
                       const std::string& size = "3200000", const std::string& bitrate = "128",
                       const std::string& length = "200") {
    return "\"" + path + "\" " + DigestOf(path) + " " + size + " " + bitrate + " 44100 " + length +
           " " + nick + " 16777343 " + std::to_string(connection);
}

class FindWindowTest : public search_test::FindWindowFixture {
protected:
    // What the server dispatcher does for one result.
    void DeliverResult(const std::string& line) {
        BMessage result(MSG_ADD_RESULT);
        result.AddString("result", line.c_str());
        // B_OK means only that the message was delivered to the window. The row appears later, so
        // callers wait on ResultCount.
        ASSERT_EQ(messenger.SendMessage(&result), B_OK);
    }

    int32 ResultCount() {
        // No test expects -1 rows, so a wait on the count goes on when the window cannot be
        // locked.
        if (!window->Lock())
            return -1;
        const int32 count = window->resultList->CountItems();
        window->Unlock();
        return count;
    }

    bool FindEnabled() {
        window->Lock();
        const bool enabled = window->findButton->IsEnabled();
        window->Unlock();
        return enabled;
    }

    // Returns once the row reports itself selected, so a press or a recording that follows finds
    // the selection in place. The row must already be listed, since it is used without a null
    // check.
    void SelectRow(int32 index) {
        ASSERT_EQ(kits::SimulateSelectRow(window->resultList, index), B_OK);
        ASSERT_TRUE(WaitFor([this, index] {
            window->Lock();
            const bool selected = Row(index)->IsSelected();
            window->Unlock();
            return selected;
        }));
    }

    // Takes no lock itself: the caller holds the window's lock for as long as it uses the row. The
    // cast relies on the list holding MP3 items.
    MP3* Row(int32 index) { return static_cast<MP3*>(window->resultList->ItemAt(index)); }

    // Needs an empty list, since it waits for a total of exactly 3. The connections 8, 2 and 42
    // are chosen to give two different names and one number that has none.
    void DeliverThreeResults() {
        DeliverResult(ResultLine("C:\\Music\\Abba - SOS.mp3", "benny", 8));
        DeliverResult(ResultLine("C:\\Music\\Abba - Waterloo.mp3", "agnetha", 2));
        DeliverResult(ResultLine("/home/bjorn/Abba - Fernando.mp3", "bjorn", 42));
        ASSERT_TRUE(WaitFor([this] { return ResultCount() == 3; }));
    }

    // As a member it is constructed before SetUp opens the window and destroyed after TearDown has
    // closed it, so the application object outlives the window.
    TestApp app;
};

TEST_F(FindWindowTest, ANewWindowHasItsFieldsAndAnEnabledFind) {
    ASSERT_TRUE(window->Lock());
    EXPECT_EQ(window->FindView("txtArtist"), window->artistField);
    EXPECT_EQ(window->FindView("txtSong"), window->songField);
    EXPECT_EQ(window->FindView("txtMax"), window->maxField);
    EXPECT_STREQ(window->maxField->Text(), "100");
    EXPECT_STREQ(window->artistField->Text(), "");
    // Equal dividers give the two labels the same width.
    EXPECT_EQ(window->artistField->Divider(), window->maxField->Divider());
    EXPECT_EQ(window->FindView("Header"), window->infoHeader);
    EXPECT_EQ(window->FindView("Found"), window->resultList);
    EXPECT_TRUE(window->findButton->IsEnabled());
    EXPECT_EQ(window->resultList->CountItems(), 0);
    window->Unlock();
}

TEST_F(FindWindowTest, ResultsAlternateTheirShadingStartingUnshaded) {
    DeliverThreeResults();
    ASSERT_TRUE(window->Lock());
    EXPECT_FALSE(Row(0)->shaded);
    EXPECT_TRUE(Row(1)->shaded);
    EXPECT_FALSE(Row(2)->shaded);
    // GetDetails gives the part after the last separator, a backslash here and a slash in row 2,
    // while GetMessage gives back the whole line as it was received.
    EXPECT_STREQ(Row(0)->GetDetails(), "Abba - SOS.mp3");
    EXPECT_EQ(Row(0)->nick, "benny");
    EXPECT_EQ(Row(0)->connection, 8);
    EXPECT_STREQ(Row(2)->GetDetails(), "Abba - Fernando.mp3");
    EXPECT_EQ(Row(0)->GetMessage(), ResultLine("C:\\Music\\Abba - SOS.mp3", "benny", 8));
    window->Unlock();
}

TEST_F(FindWindowTest, AMalformedResultIsDroppedAndShadesFollowTheRowsPlace) {
    // Messages to the window are handled in order, so once the valid line behind this one is
    // listed, the malformed one has been dealt with. A count of 1 shows that it made no row, and
    // the unshaded row 0 that it used up no shade.
    DeliverResult("no quoted name here");
    DeliverResult(ResultLine("a.mp3", "n", 1));
    ASSERT_TRUE(WaitFor([this] { return ResultCount() == 1; }));
    ASSERT_TRUE(window->Lock());
    EXPECT_FALSE(Row(0)->shaded);
    window->Unlock();

    // Rows keep alternating when a sort moves them and when a result
    // arrives in the middle.
    DeliverResult(ResultLine("c.mp3", "n", 1));
    DeliverResult(ResultLine("b.mp3", "n", 1));
    ASSERT_TRUE(WaitFor([this] { return ResultCount() == 3; }));
    ASSERT_TRUE(window->Lock());
    // Sorting by name turns a, c, b into a, b, c. The later ab.mp3 then belongs at index 1, which
    // pushes b to 2 and c to 3, so both must change their shade.
    window->results->SortBy(0);
    window->Unlock();
    DeliverResult(ResultLine("ab.mp3", "n", 1));
    ASSERT_TRUE(WaitFor([this] { return ResultCount() == 4; }));
    ASSERT_TRUE(window->Lock());
    for (int32 row = 0; row < 4; ++row)
        EXPECT_EQ(Row(row)->shaded, row % 2 == 1) << Row(row)->details;
    EXPECT_EQ(Row(1)->details, "ab.mp3");
    window->Unlock();
}

TEST_F(FindWindowTest, RowsDrawTheirBackgroundAndColumnsInReadableUnits) {
    DeliverThreeResults();
    SelectRow(0);

    const std::vector<kits::DrawOp> ops = kits::RecordListRows(window->resultList, 0, 3);
    ASSERT_TRUE(window->Lock());
    const rgb_color listColor = window->resultList->ViewColor();
    const BRect frames[3] = {window->resultList->ItemFrame(0), window->resultList->ItemFrame(1),
                             window->resultList->ItemFrame(2)};
    window->Unlock();

    // Each row: one fill of its frame, then the eight column texts. Row 0 is
    // selected, row 1 shaded, row 2 neither. 3200000 bytes are 3.05 MB; 200
    // seconds are 3:20. Each file has one holder.
    ASSERT_EQ(ops.size(), 3u * 9u);
    const rgb_color backgrounds[3] = {kSelected, kShaded, listColor};
    const rgb_color textColors[3] = {kSelectedText, kRowText, kRowText};
    // Connections 8, 2 and 42 read DSL, 28.8 kpbs and unknown: a number without a name still draws
    // a text. The size is rounded to one decimal, so 3.05 becomes 3.1.
    const char* rowTexts[3][8] = {
        {"Abba - SOS.mp3", "3.1 MB", "128", "44100", "3:20", "benny", "DSL", "1"},
        {"Abba - Waterloo.mp3", "3.1 MB", "128", "44100", "3:20", "agnetha", "28.8 kpbs", "1"},
        {"Abba - Fernando.mp3", "3.1 MB", "128", "44100", "3:20", "bjorn", "unknown", "1"},
    };
    for (int row = 0; row < 3; ++row) {
        // A row's operations start at row * 9 with the fill, and its column texts follow. The nick
        // of row 1, column 5, is operation 9 + 1 + 5 = 15.
        const kits::DrawOp& fill = ops[size_t(row) * 9];
        EXPECT_EQ(fill.kind, kits::DrawOp::FillRect) << row;
        EXPECT_EQ(fill.rect, frames[row]) << row;
        EXPECT_TRUE(SameColor(fill.color, backgrounds[row])) << row;
        for (int column = 0; column < 8; ++column) {
            const kits::DrawOp& text = ops[size_t(row) * 9 + 1 + size_t(column)];
            EXPECT_EQ(text.kind, kits::DrawOp::DrawString);
            EXPECT_EQ(text.text, rowTexts[row][column]);
            // Columns are measured from the left edge of the row's own frame, and the baseline
            // lies 2 above its bottom.
            EXPECT_EQ(text.from.x, frames[row].left + kColumns[column]) << text.text;
            EXPECT_EQ(text.from.y, frames[row].bottom - 2) << text.text;
            EXPECT_TRUE(SameColor(text.color, textColors[row])) << text.text;
        }
    }

    // A selected row shows the selected colour whatever its shading.
    SelectRow(1);
    // Row 1 is the shaded one, and its first operation is the background fill, so that colour
    // alone settles the question.
    const std::vector<kits::DrawOp> shadedSelected = kits::RecordListRows(window->resultList, 1, 1);
    ASSERT_FALSE(shadedSelected.empty());
    EXPECT_TRUE(SameColor(shadedSelected[0].color, kSelected));
}

TEST_F(FindWindowTest, EveryColumnsTextEndsInsideItsColumn) {
    const std::string longName =
        "C:\\Music\\The Extraordinarily Long-Named Orchestra Of Somewhere - "
        "An Even Longer Title That Goes On (Live At A Very Long Venue Name) [Remastered].mp3";
    // Name, nick, bitrate and length are all far longer than usual, so several columns are put
    // under pressure in one row.
    const std::string line =
        ResultLine(longName, "averyveryverylongnickname", 10, "1042500", "12800000", "999999");
    DeliverResult(line);
    DeliverResult(ResultLine("b.mp3", "n", 9, "20888352", "320"));
    ASSERT_TRUE(WaitFor([this] { return ResultCount() == 2; }));

    const std::vector<kits::DrawOp> ops = kits::RecordListRows(window->resultList, 0, 2);
    ASSERT_TRUE(window->Lock());
    const float right = window->resultList->Bounds().right;
    // The stored line, and so the Get request, stay as the server sent them.
    EXPECT_EQ(Row(0)->GetMessage(), line);
    window->Unlock();

    size_t texts = 0;
    bool shortened = false;
    for (const kits::DrawOp& op : ops) {
        if (op.kind != kits::DrawOp::DrawString)
            continue;
        ++texts;
        // Finds the column from the text's position, stepping left from the last one. A text at x
        // 438 passes 720, 632, 552 and 490 and stops at column 3, so it must end by 490 - 4 = 486.
        // The last column has no neighbour and is bounded by the list's right edge instead.
        int column = 7;
        while (column > 0 && op.from.x < kColumns[column])
            --column;
        const float end = column < 7 ? kColumns[column + 1] - 4 : right - 2;
        EXPECT_LE(op.from.x + op.font.StringWidth(op.text.c_str()), end) << op.text;
        // One ellipsis is enough to show that the limits were really met by cutting, and not just
        // because every text was short.
        shortened = shortened || op.text.find("\u2026") != std::string::npos;
    }
    // Two rows of eight columns. Without this count, a text that was not drawn at all would go
    // unnoticed.
    EXPECT_EQ(texts, 16u);
    EXPECT_TRUE(shortened);

    // The titles are whole at this width, sort mark and all, and so is the
    // longest connection name.
    ASSERT_TRUE(window->Lock());
    // Puts the descending mark on Connection, the longest of the eight titles. The recording below
    // must hold it whole, so a title cut short would not match.
    window->results->SetSort(6, false);
    window->Unlock();
    bool title = false;
    for (const kits::DrawOp& op : kits::RecordDraw(window->infoHeader))
        title = title || op.text == "Connection \u25bc";
    EXPECT_TRUE(title);
    bool fastest = false;
    for (const kits::DrawOp& op : kits::RecordListRows(window->resultList, 0, 2))
        fastest = fastest || op.text == "T3 or greater";
    EXPECT_TRUE(fastest);
}

TEST_F(FindWindowTest, TheHeaderDrawsItsLinesAndTitles) {
    const std::vector<kits::DrawOp> ops = kits::RecordDraw(window->infoHeader);
    ASSERT_TRUE(window->Lock());
    const BRect bounds = window->infoHeader->Bounds();
    window->Unlock();

    // The fill comes first, as it would otherwise paint over the two lines; then the eight titles
    // follow in column order, so the title of column c is operation 3 + c.
    ASSERT_EQ(ops.size(), 3u + 8u);
    EXPECT_EQ(ops[0].kind, kits::DrawOp::FillRect);
    EXPECT_EQ(ops[0].rect, bounds);
    EXPECT_TRUE(SameColor(ops[0].color, {180, 180, 180, 255}));
    EXPECT_EQ(ops[1].kind, kits::DrawOp::StrokeLine);
    EXPECT_EQ(ops[1].from, BPoint(0, 0));
    EXPECT_EQ(ops[1].to, BPoint(bounds.right, 0));
    EXPECT_TRUE(SameColor(ops[1].color, {0, 0, 0, 255}));
    EXPECT_EQ(ops[2].kind, kits::DrawOp::StrokeLine);
    EXPECT_EQ(ops[2].from, BPoint(0, 1));
    EXPECT_EQ(ops[2].to, BPoint(bounds.right, 1));
    EXPECT_TRUE(SameColor(ops[2].color, {200, 200, 200, 255}));
    const char* titles[8] = {"Name",   "Size", "Bitrate",    "Freq.",
                             "Length", "Nick", "Connection", "Sources"};
    for (int column = 0; column < 8; ++column) {
        const kits::DrawOp& title = ops[3 + size_t(column)];
        EXPECT_EQ(title.kind, kits::DrawOp::DrawString);
        EXPECT_EQ(title.text, titles[column]);
        // Using the offsets of the row texts keeps each title above its column. The baseline is 4
        // above the header's bottom, where a row's is 2.
        EXPECT_EQ(title.from, BPoint(kColumns[column], bounds.bottom - 4)) << title.text;
        EXPECT_TRUE(SameColor(title.color, {0, 0, 0, 255})) << title.text;
    }
}

// The order of the rows' names, for the sorting tests.
class SortingTest : public FindWindowTest {
protected:
    // Returns copies made under the lock, so a WaitFor can compare the whole order at once,
    // including how many rows there are.
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        window->Lock();
        for (int32 row = 0; row < window->resultList->CountItems(); ++row)
            names.push_back(Row(row)->details);
        window->Unlock();
        return names;
    }

    // A click on a column's title, as the user makes it.
    void ClickTitle(int column) {
        // The point lies 3 to the right of where the title's text starts, so it falls inside that
        // column and not on its edge.
        ASSERT_EQ(kits::SimulateMouseDown(window->infoHeader, BPoint(kColumns[column] + 3, 10)),
                  B_OK);
    }

    // Gives the first title that carries a triangle, pointing up for ascending and down for
    // descending, or an empty string while no column is marked.
    std::string MarkedTitle() {
        for (const kits::DrawOp& op : kits::RecordDraw(window->infoHeader)) {
            if (op.kind == kits::DrawOp::DrawString &&
                (op.text.find("\u25b2") != std::string::npos ||
                 op.text.find("\u25bc") != std::string::npos))
                return op.text;
        }
        return std::string();
    }
};

TEST_F(SortingTest, ATitleClickSortsByItsColumnAndASecondReverses) {
    // Sizes that sort differently as numbers and as text; names and nicks
    // in mixed case; two rows equal in bitrate.
    DeliverResult(ResultLine("beta.mp3", "Zed", 3, "900", "128", "75"));
    DeliverResult(ResultLine("Alpha.mp3", "amy", 8, "10000", "320", "600"));
    DeliverResult(ResultLine("gamma.mp3", "Bob", 1, "123456789", "128", "5"));
    ASSERT_TRUE(WaitFor([this] { return ResultCount() == 3; }));
    EXPECT_EQ(MarkedTitle(), "");

    // The clicks build on each other: a new column starts ascending, and the same column again
    // reverses. As text, 10000 would come before 900, so the Size order needs a numeric
    // comparison. By bytes, Zed would come before amy, so the Nick order needs case to be ignored.
    const struct {
        int column;
        std::vector<std::string> order;
        const char* title;
    } clicks[] = {
        {1, {"beta.mp3", "Alpha.mp3", "gamma.mp3"}, "Size \u25b2"},
        {1, {"gamma.mp3", "Alpha.mp3", "beta.mp3"}, "Size \u25bc"},
        {0, {"Alpha.mp3", "beta.mp3", "gamma.mp3"}, "Name \u25b2"},
        {0, {"gamma.mp3", "beta.mp3", "Alpha.mp3"}, "Name \u25bc"},
        {5, {"Alpha.mp3", "gamma.mp3", "beta.mp3"}, "Nick \u25b2"},
        {4, {"gamma.mp3", "beta.mp3", "Alpha.mp3"}, "Length \u25b2"},
        // Equal bitrates keep the order they arrived in.
        {2, {"beta.mp3", "gamma.mp3", "Alpha.mp3"}, "Bitrate \u25b2"},
        {6, {"gamma.mp3", "beta.mp3", "Alpha.mp3"}, "Connection \u25b2"},
        {7, {"beta.mp3", "Alpha.mp3", "gamma.mp3"}, "Sources \u25b2"},
        {7, {"beta.mp3", "Alpha.mp3", "gamma.mp3"}, "Sources \u25bc"},
    };
    // Ties go back to arrival order, not to the order on screen: Length leaves gamma above beta,
    // yet Bitrate, where both have 128, puts beta first. All three rows have one source, so
    // reversing that column leaves the rows alone.
    for (const auto& click : clicks) {
        ClickTitle(click.column);
        // Order and mark are awaited together, because the last click changes only the mark.
        EXPECT_TRUE(WaitFor([&] { return Names() == click.order && MarkedTitle() == click.title; }))
            << click.title << " " << MarkedTitle();
    }
}

TEST_F(SortingTest, ResultsArrivingDuringASearchGoToTheirSortedPlace) {
    // The first click sorts by size ascending and the second turns it round. The mark awaited
    // below appears only after the second, so one wait covers both.
    ClickTitle(1);
    ClickTitle(1);
    ASSERT_TRUE(WaitFor([this] { return MarkedTitle() == "Size \u25bc"; }));
    // The sort was chosen while the list was empty, and it must outlive the Find press that starts
    // the search.
    ASSERT_EQ(kits::SimulateClick(window->findButton), B_OK);
    ASSERT_TRUE(WaitFor([this] { return commands->Count(MSG_FIND) == 1; }));
    const struct {
        const char* name;
        const char* size;
    } arrivals[] = {{"m.mp3", "5000"}, {"s.mp3", "40"}, {"l.mp3", "9000000"}, {"m2.mp3", "5000"}};
    for (const auto& arrival : arrivals)
        DeliverResult(ResultLine(arrival.name, "n", 1, arrival.size));
    // By size, descending: 9000000, 5000, 5000, 40. The two equal sizes keep their order of
    // arrival, so m2, which comes last, has to go in above s.
    const std::vector<std::string> expected = {"l.mp3", "m.mp3", "m2.mp3", "s.mp3"};
    EXPECT_TRUE(WaitFor([&] { return Names() == expected; }));

    // The selection stays on its row through a new sort.
    SelectRow(0);
    ClickTitle(0);
    // The order by name happens to equal the order by size, so only the mark shows that the new
    // sort has taken place.
    const std::vector<std::string> byName = {"l.mp3", "m.mp3", "m2.mp3", "s.mp3"};
    ASSERT_TRUE(WaitFor([&] { return Names() == byName && MarkedTitle() == "Name \u25b2"; }));
    ClickTitle(1);
    // Size starts ascending again after another column was sorted, so 40 comes first and 9000000
    // last. The selected l.mp3 moves from index 0 to 3, and the selection has to report its new
    // place.
    ASSERT_TRUE(WaitFor([&] { return Names().front() == "s.mp3"; }));
    ASSERT_TRUE(window->Lock());
    EXPECT_EQ(window->resultList->CurrentSelection(), 3);
    window->Unlock();
}

TEST_F(FindWindowTest, FindEmptiesTheListSendsTheQueryAndLocksUntilTheEnd) {
    DeliverThreeResults();
    ASSERT_EQ(kits::SimulateTyping(window->artistField, "Abba"), B_OK);
    ASSERT_EQ(kits::SimulateTyping(window->songField, "SOS"), B_OK);
    ASSERT_EQ(kits::SimulateClick(window->findButton), B_OK);

    ASSERT_TRUE(WaitFor([this] { return commands->Count(MSG_FIND) == 1; }));
    const BMessage find = commands->Received().back();
    const char* query = nullptr;
    ASSERT_EQ(find.FindString("FindString", &query), B_OK);
    // Artist and song are joined with one space. The 100 is what the limit field holds from the
    // start, since the test does not type there.
    EXPECT_STREQ(query, "FILENAME CONTAINS \"Abba SOS\" MAX_RESULTS 100");
    // The log receives the command on another thread, so its arrival does not prove that the
    // button is already disabled.
    EXPECT_TRUE(WaitFor([this] { return !FindEnabled(); }));
    EXPECT_EQ(ResultCount(), 0);

    // Results still arrive and the Get button works while Find is locked.
    DeliverResult(ResultLine("C:\\Music\\Abba - SOS.mp3", "benny", 8));
    ASSERT_TRUE(WaitFor([this] { return ResultCount() == 1; }));
    EXPECT_FALSE(FindEnabled());

    // The row that arrived above did not give Find back; this message does.
    ASSERT_EQ(messenger.SendMessage(MSG_UNLOCK_FIND), B_OK);
    EXPECT_TRUE(WaitFor([this] { return FindEnabled(); }));
}

TEST_F(FindWindowTest, GetSendsOneRequestPerPressForTheSelectedRow) {
    DeliverThreeResults();
    // Without a selection nothing is sent: the Find press after it arrives alone.
    ASSERT_EQ(kits::SimulateClick(window->getButton), B_OK);
    ASSERT_EQ(kits::SimulateClick(window->findButton), B_OK);
    ASSERT_TRUE(WaitFor([this] { return commands->Count(MSG_FIND) == 1; }));
    EXPECT_EQ(commands->Count(MSG_GET), 0u);

    // The Find press has emptied the list, so the rows are delivered again. If the old ones were
    // still there, the total would pass the 3 that DeliverThreeResults waits for.
    DeliverThreeResults();
    SelectRow(1);
    ASSERT_EQ(kits::SimulateClick(window->getButton), B_OK);
    ASSERT_EQ(kits::SimulateClick(window->getButton), B_OK);
    ASSERT_TRUE(WaitFor([this] { return commands->Count(MSG_GET) == 2; }));
    // Both presses must carry the full request. The log still holds the Find from above, which has
    // no such string and is skipped.
    for (const BMessage& message : commands->Received()) {
        if (message.what != MSG_GET)
            continue;
        const char* request = nullptr;
        ASSERT_EQ(message.FindString("GetString", &request), B_OK);
        // The nick comes first, then the path in quotes with its folders, just as the result line
        // had it, and not the short name that the row shows.
        EXPECT_STREQ(request, "agnetha \"C:\\Music\\Abba - Waterloo.mp3\"");
    }
}

TEST_F(FindWindowTest, WideningTheWindowWidensTheHeaderAndTheList) {
    ASSERT_TRUE(window->Lock());
    const BRect header = window->infoHeader->Frame();
    const BRect list = window->resultList->Frame();
    const BRect find = window->findButton->Frame();
    window->Unlock();

    ASSERT_TRUE(window->Lock());
    const BRect bounds = window->Bounds();
    window->Unlock();
    ASSERT_EQ(kits::SimulateResize(window, bounds.Width() + 200, bounds.Height() + 100), B_OK);
    // The header's new width is the sign that the window has handled the resize. The list and the
    // button are looked at only after that.
    ASSERT_TRUE(WaitFor([&] {
        window->Lock();
        const bool resized = window->infoHeader->Frame().Width() == header.Width() + 200;
        window->Unlock();
        return resized;
    }));
    ASSERT_TRUE(window->Lock());
    EXPECT_EQ(window->resultList->Frame().Width(), list.Width() + 200);
    // The whole frame is compared, so the button may neither move nor grow with the window.
    EXPECT_EQ(window->findButton->Frame(), find);
    window->Unlock();
}

TEST_F(FindWindowTest, ClosingTellsTheApplication) {
    ASSERT_TRUE(window->Lock());
    // Quit needs the window locked and destroys it, so there is no Unlock and the pointer must not
    // be used again. TearDown sees the invalid messenger and skips its own Quit.
    window->Quit();
    ASSERT_TRUE(WaitFor([this] {
        // No other thread runs the application's loop, so each attempt of the wait hands out the
        // messages that have come in.
        app.DispatchMessages(0);
        return !app.codes.empty();
    }));
    EXPECT_EQ(app.codes.front(), MSG_FIND_CLOSED);
    EXPECT_TRUE(WaitFor([this] { return !messenger.IsValid(); }));
}

TEST_F(FindWindowTest, EnterInAnyFieldSearchesAndADoubleClickFetches) {
    for (BTextControl* field : {window->artistField, window->songField, window->maxField}) {
        // The log keeps growing over the three fields, so each round counts from its own start.
        const size_t before = commands->Count(MSG_FIND);
        ASSERT_EQ(kits::SimulateTyping(field, field == window->maxField ? "7" : "Abba", true),
                  B_OK);
        ASSERT_TRUE(WaitFor([&] { return commands->Count(MSG_FIND) == before + 1; }));
        // Enter again while the search runs does what the locked Find does:
        // nothing. The second result is handled after that Enter's command.
        ASSERT_EQ(kits::SimulateTyping(field, field == window->maxField ? "7" : "Abba", true),
                  B_OK);
        DeliverResult(ResultLine("a.mp3", "n", 1));
        ASSERT_TRUE(WaitFor([this] { return ResultCount() == 1; }));
        // Sent only when a.mp3 is listed. By then the second Enter has been taken in, and the
        // command it causes stands ahead of this message.
        DeliverResult(ResultLine("b.mp3", "n", 1));
        ASSERT_TRUE(WaitFor([this] { return ResultCount() == 2; }));
        // Ends this field's search. With Find still locked, the Enter of the next round would do
        // nothing.
        ASSERT_EQ(messenger.SendMessage(MSG_UNLOCK_FIND), B_OK);
        ASSERT_TRUE(WaitFor([this] { return FindEnabled(); }));
        EXPECT_EQ(commands->Count(MSG_FIND), before + 1);
    }
    const BMessage find = commands->Received().back();
    const char* query = nullptr;
    ASSERT_EQ(find.FindString("FindString", &query), B_OK);
    // This search comes from the round of the limit field, when artist and song both hold Abba.
    // Typing replaces a field's text, as the limit is 7 and no longer starts with the initial 100.
    EXPECT_STREQ(query, "FILENAME CONTAINS \"Abba Abba\" MAX_RESULTS 7");

    // The last search's two rows are still listed.
    ASSERT_EQ(kits::SimulateInvokeRow(window->resultList, 1), B_OK);
    ASSERT_TRUE(WaitFor([this] { return commands->Count(MSG_GET) == 1; }));
    // Invoking a row sends the same request as the Get button: the nick, then the quoted path,
    // here of the second row.
    const BMessage get = commands->Received().back();
    const char* request = nullptr;
    ASSERT_EQ(get.FindString("GetString", &request), B_OK);
    EXPECT_STREQ(request, "n \"b.mp3\"");
}

TEST_F(FindWindowTest, TheCountLineFollowsTheSearch) {
    // Copies the text while the lock is held, as the window may change the line as soon as it is
    // released.
    auto line = [this] {
        window->Lock();
        std::string text = window->countLine->Text();
        window->Unlock();
        return text;
    };
    EXPECT_EQ(line(), "");
    ASSERT_EQ(kits::SimulateClick(window->findButton), B_OK);
    EXPECT_TRUE(WaitFor([&] { return line() == "Searching..."; }));
    DeliverResult(ResultLine("a.mp3", "n", 1));
    EXPECT_TRUE(WaitFor([&] { return line() == "1 result"; }));
    // One row is listed already, so 41 more make 42. They are the same line from the same nick
    // each time, and every copy counts as a result.
    for (int i = 0; i < 41; ++i)
        DeliverResult(ResultLine("b.mp3", "n", 1));
    EXPECT_TRUE(WaitFor([&] { return line() == "42 results"; }));
    ASSERT_EQ(messenger.SendMessage(MSG_UNLOCK_FIND), B_OK);
    ASSERT_TRUE(WaitFor([this] { return FindEnabled(); }));
    EXPECT_EQ(line(), "42 results");

    ASSERT_EQ(kits::SimulateClick(window->findButton), B_OK);
    ASSERT_TRUE(WaitFor([&] { return line() == "Searching..."; }));
    // The end of a search turns the line into No results only when nothing has arrived. Above,
    // with 42 rows listed, the same message left the line as it was.
    ASSERT_EQ(messenger.SendMessage(MSG_UNLOCK_FIND), B_OK);
    EXPECT_TRUE(WaitFor([&] { return line() == "No results"; }));

    // Offline, the search waits for the connection, and says so.
    BMessage down(MSG_CONNECTION_CHANGED);
    down.AddBool("connected", false);
    ASSERT_EQ(messenger.SendMessage(&down), B_OK);
    // This is the third Find press of the test, so the count below has to reach 3 even though the
    // window has been told that it is offline.
    ASSERT_EQ(kits::SimulateClick(window->findButton), B_OK);
    EXPECT_TRUE(
        WaitFor([&] { return line() == "Not connected: the search is sent when you connect"; }));
    EXPECT_TRUE(WaitFor([&] { return commands->Count(MSG_FIND) == 3u; }))
        << "the search is still sent, to wait in the outbox";
    BMessage up(MSG_CONNECTION_CHANGED);
    up.AddBool("connected", true);
    // The connection coming back is enough to change the line; Find is not pressed again.
    ASSERT_EQ(messenger.SendMessage(&up), B_OK);
    EXPECT_TRUE(WaitFor([&] { return line() == "Searching..."; }));
}

TEST_F(FindWindowTest, TheSelectedRowsExactSizeIsShown) {
    DeliverResult(ResultLine("C:\\Music\\Abba - SOS.mp3", "benny", 8, "3456789"));
    ASSERT_TRUE(WaitFor([this] { return ResultCount() == 1; }));
    SelectRow(0);
    // The line has the file's name without its folders and the exact size with a comma after every
    // third digit from the right. In the rounded form of the size column, 3456789 bytes would be
    // 3.3 MB.
    EXPECT_TRUE(WaitFor([this] {
        window->Lock();
        const std::string text = window->selectionLine->Text();
        window->Unlock();
        return text == "Abba - SOS.mp3: 3,456,789 bytes";
    }));
}

} // namespace

using FindWindowHolder = FindWindowTest;

// The alias gives this test a suite name of its own while it runs on the same fixture. TEST_F
// needs a class of that name, which the alias provides.
TEST_F(FindWindowHolder, TheHolderButtonsNameTheSelectedResultsWholeNick) {
    const struct {
        BButton* button;
        uint32 what;
    } cases[] = {
        {window->browseButton, MSG_BROWSE_USER},
        {window->whoisButton, MSG_WHOIS_USER},
        {window->messageButton, MSG_SHOW_MESSAGE},
    };
    // Without a selection a press asks nothing; the Find after them arrives alone.
    for (const auto& c : cases)
        ASSERT_EQ(kits::SimulateClick(c.button), B_OK);
    ASSERT_EQ(kits::SimulateClick(window->findButton), B_OK);
    ASSERT_TRUE(WaitFor([&] { return commands->Count(MSG_FIND) == 1; }));
    // The three presses were made before the Find press, so once Find is in the log their counts
    // are final.
    for (const auto& c : cases)
        EXPECT_EQ(commands->Count(c.what), 0u);

    // A nick longer than the column keeps: the request names all of it.
    const std::string nick = "a_rather_long_nickname_42";
    BMessage result(MSG_ADD_RESULT);
    result.AddString("result", ResultLine("C:\\Music\\Abba - SOS.mp3", nick, 8).c_str());
    ASSERT_EQ(messenger.SendMessage(&result), B_OK);
    // The Find press above has locked the button, but results are still taken in. The row must be
    // listed before it can be selected.
    ASSERT_TRUE(WaitFor([&] {
        window->Lock();
        const bool arrived = window->resultList->CountItems() == 1;
        window->Unlock();
        return arrived;
    }));
    ASSERT_EQ(kits::SimulateSelectRow(window->resultList, 0), B_OK);
    for (const auto& c : cases) {
        ASSERT_EQ(kits::SimulateClick(c.button), B_OK);
        // Each count was 0 after the presses without a selection, so 1 means that this press has
        // been answered.
        ASSERT_TRUE(WaitFor([&] { return commands->Count(c.what) == 1; })) << c.what;
        // The log holds the commands of the earlier rounds too, so only those with this round's
        // code are read. One side of the comparison is a std::string, so it goes by content, and a
        // nick cut to the column's width would fail.
        for (const BMessage& message : commands->Received()) {
            const char* asked = nullptr;
            if (message.what == c.what && message.FindString("nick", &asked) == B_OK) {
                EXPECT_EQ(asked, nick);
            }
        }
    }
}
