/*
 * Drives the search window with simulated typing, clicks and menu picks, and checks what comes
 * out: the commands it sends, the rows it shows and the texts beside them. Results go in as
 * MSG_ADD_RESULT messages, and a probe on the same looper tells when they have been handled.
 * Window state is then read under the window's lock, while commands are awaited on a recorder,
 * since they arrive some time after the input that caused them. The recorder's counts run on
 * through a test, so the waits name running totals, not the number of new commands.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "kits/app/Application.h"
#include "kits/app/Clipboard.h"
#include "kits/app/Handler.h"
#include "kits/app/Message.h"
#include "kits/app/Messenger.h"
#include "kits/interface/Button.h"
#include "kits/interface/DrawRecording.h"
#include "kits/interface/InterfaceDefs.h"
#include "kits/interface/ListView.h"
#include "kits/interface/MenuField.h"
#include "kits/interface/MenuItem.h"
#include "kits/interface/PopUpMenu.h"
#include "kits/interface/StringView.h"
#include "kits/interface/TextControl.h"
#include "kits/interface/UserInput.h"
#include "search/SearchMessages.h"
#include "search/UserCommands.h"
#include "testing/TestSupport.h"
#include "windows/common/MP3.h"
#include "windows/common/ResultList.h"
#include "windows/search/FindWindow.h"
#include "windows/search/FindWindowFixture.h"

using testing_support::WaitFor;

namespace {

constexpr const char* kZeros = "00000000000000000000000000000000";

// Joins the fields of one result line with single spaces; only the path is quoted. Line("a.mp3",
// "a1", "100", "benny", 8) gives "a.mp3" in quotes, then a1 100 128 44100 200 benny 16777343 8.
// Nothing is escaped, so a path must hold no quote, and the other fields no space, or the fields
// run together.
std::string Line(const std::string& path, const std::string& digest, const std::string& size,
                 const std::string& nick, int connection, const std::string& bitrate = "128") {
    return "\"" + path + "\" " + digest + " " + size + " " + bitrate + " 44100 200 " + nick +
           " 16777343 " + std::to_string(connection);
}

// Counts the messages it gets on the looper it is added to.
class Probe : public BHandler {
public:
    Probe() : BHandler("probe") {}
    void MessageReceived(BMessage*) override { seen++; }
    // Atomic because the window's thread raises it while the test's thread polls it.
    std::atomic<int> seen{0};
};

// The search window, with a probe on its looper.
class FindWindowWorkTest : public search_test::FindWindowFixture {
protected:
    // A messenger can reach a handler only once that handler belongs to a looper, so the probe has
    // to be added before the first Settle.
    void BeforeShow() override { window->AddHandler(&probe); }
    // The fixture owns the probe, so it must leave the window's looper before the window goes; the
    // looper is not to be left holding it.
    void BeforeQuit() override { window->RemoveHandler(&probe); }

    // Posts one message per line, in the given order, and returns when the window has worked
    // through them. The ASSERT macros leave just this function when they fail; the calling test
    // goes on.
    void Deliver(const std::vector<std::string>& lines) {
        for (const std::string& line : lines) {
            BMessage result(MSG_ADD_RESULT);
            result.AddString("result", line.c_str());
            ASSERT_EQ(messenger.SendMessage(&result), B_OK);
        }
        ASSERT_TRUE(Settle());
    }

    // Waits until the window has handled everything posted to it so far.
    bool Settle() {
        // Read before the send. Taken afterwards, the count could already include this message,
        // and the wait for a higher one would run out.
        const int before = probe.seen.load();
        // Works because a looper handles its messages in order of arrival: when the probe sees
        // this one, those posted earlier are done. A message the window posts to itself while
        // handling them may still be queued behind it.
        return BMessenger(&probe).SendMessage('tPRB') == B_OK &&
               WaitFor([&] { return probe.seen.load() > before; });
    }

    // Runs the read with the window locked and hands back its result by value, so strings and
    // lists stay good after the unlock. A returned pointer is merely copied; what it points to is
    // no longer guarded. The read has to return something, as its result is stored first.
    template <typename Read> auto Locked(Read read) {
        window->Lock();
        auto value = read();
        window->Unlock();
        return value;
    }

    // Gives the index among the rows now shown, or -1 when the filter hides the nick or no row has
    // it. With two rows of one nick the upper one wins. The index is good until the filter or the
    // rows change.
    int32 RowOf(const std::string& nick) {
        return Locked([&] {
            for (int32 i = 0; i < window->results->CountShown(); i++) {
                if (window->results->ResultAt(i)->nick == nick)
                    return i;
            }
            // The cast gives both returns of the lambda the same type, which its deduced return
            // type requires.
            return int32(-1);
        });
    }

    std::vector<std::string> ShownNicks() {
        return Locked([&] {
            std::vector<std::string> nicks;
            for (int32 i = 0; i < window->results->CountShown(); i++)
                nicks.push_back(window->results->ResultAt(i)->nick);
            return nicks;
        });
    }

    // The "what" field of every MSG_GET, in order; each its own list of lines.
    std::vector<std::vector<std::string>> Gets() {
        std::vector<std::vector<std::string>> gets;
        for (const BMessage& get : commands->Received(MSG_GET)) {
            std::vector<std::string> lines = {get.GetString("ResultLine", "<none>")};
            const char* other = nullptr;
            // The further lines share one field name and are told apart by index; the loop ends at
            // the first index that finds nothing. A request with three others thus gives a list of
            // four, the asked holder's line first.
            for (int32 i = 0; get.FindString("OtherResultLine", i, &other) == B_OK; i++)
                lines.push_back(other);
            gets.push_back(lines);
        }
        return gets;
    }

    Probe probe;
};

TEST_F(FindWindowWorkTest, EachFilterPickedGoesIntoTheQuery) {
    // The clauses follow in a fixed order, bitrate, line speed, frequency, whichever filters are
    // set, and "Any" adds none. So "T1 or faster" alone would add LINESPEED "AT LEAST" 9, with the
    // number unquoted, unlike the other two. The last case repeats the first, to show that going
    // back to "Any" takes the clauses out again.
    const struct {
        const char* bitrate;
        const char* speed;
        const char* frequency;
        const char* terms;
    } cases[] = {
        {"Any", "Any", "Any", ""},
        {"at least 192 kbps", "Any", "Any", " BITRATE \"AT LEAST\" \"192\""},
        {"Any", "Cable or faster", "Any", " LINESPEED \"AT LEAST\" 7"},
        {"Any", "Any", "44100 Hz", " FREQ \"EQUAL TO\" \"44100\""},
        {"at least 128 kbps", "T1 or faster", "48000 Hz",
         " BITRATE \"AT LEAST\" \"128\" LINESPEED \"AT LEAST\" 9 FREQ \"EQUAL TO\" \"48000\""},
        {"Any", "Any", "Any", ""},
    };
    // Typed once for the whole table: the artist stays in its field while the menus change from
    // case to case.
    ASSERT_EQ(kits::SimulateTyping(window->artistField, "Abba"), B_OK);
    for (const auto& c : cases) {
        BMenuItem* picks[3] = {};
        // Looks up the three items under one lock. The 0 is there because Locked must have a value
        // to return.
        Locked([&] {
            picks[0] = window->bitrateField->Menu()->FindItem(c.bitrate);
            picks[1] = window->speedField->Menu()->FindItem(c.speed);
            picks[2] = window->frequencyField->Menu()->FindItem(c.frequency);
            return 0;
        });
        for (BMenuItem* pick : picks) {
            ASSERT_NE(pick, nullptr) << c.terms;
            ASSERT_EQ(kits::SimulatePick(pick), B_OK);
        }
        // Earlier cases have left their own searches in the recorder, so the wait is for one more
        // than were there before the click.
        const size_t before = commands->Count(MSG_FIND);
        ASSERT_EQ(kits::SimulateClick(window->findButton), B_OK);
        ASSERT_TRUE(WaitFor([&] { return commands->Count(MSG_FIND) == before + 1; }));
        EXPECT_EQ(commands->Strings(MSG_FIND, "FindString").back(),
                  std::string("FILENAME CONTAINS \"Abba\" MAX_RESULTS 100") + c.terms);
        // The window must have handled this before the next case clicks Find again, hence the
        // Settle after it.
        ASSERT_EQ(messenger.SendMessage(MSG_UNLOCK_FIND), B_OK);
        ASSERT_TRUE(Settle());
    }
}

TEST_F(FindWindowWorkTest, TheFilterFieldNarrowsTheRowsWithoutANewSearch) {
    Deliver({
        Line("C:\\Music\\Abba - SOS.mp3", "a1", "100", "benny", 8),
        Line("C:\\Music\\Abba - Waterloo.mp3", "a2", "200", "agnetha", 2),
        Line("/home/bjorn/ABBA/Fernando.mp3", "a3", "300", "bjorn", 4),
        Line("C:\\Music\\Beatles - Help.mp3", "b1", "400", "abbafan", 4),
        Line("C:\\Music\\Queen - Bicycle.mp3", "q1", "500", "freddie", 1),
    });
    // The words of a filter must all be found, though not in the same part of the row. "abba"
    // keeps four rows, the last of them for the user abbafan alone; "ABBA waterloo" keeps the one
    // of those four that also has the second word. The rows stay in the order they were delivered.
    const struct {
        const char* filter;
        std::vector<std::string> shown;
        const char* count;
    } cases[] = {
        // A word of the folder, of the name or of the user, in any case.
        {"abba", {"benny", "agnetha", "bjorn", "abbafan"}, "4 of 5 results"},
        {"ABBA waterloo", {"agnetha"}, "1 of 5 results"},
        {"  fernando  ", {"bjorn"}, "1 of 5 results"},
        {"freddie", {"freddie"}, "1 of 5 results"},
        {"nothing-like-it", {}, "0 of 5 results"},
        {"", {"benny", "agnetha", "bjorn", "abbafan", "freddie"}, "5 results"},
    };
    // One window serves the whole table, and typing replaces the former filter. The empty filter
    // at the end therefore has to bring back rows that earlier ones hid, and the count line drops
    // its "of" part.
    for (const auto& c : cases) {
        ASSERT_EQ(kits::SimulateTyping(window->filterField, c.filter), B_OK);
        ASSERT_TRUE(Settle());
        EXPECT_EQ(ShownNicks(), c.shown) << c.filter;
        EXPECT_EQ(Locked([&] { return std::string(window->countLine->Text()); }), c.count)
            << c.filter;
    }
    // Filtering works on the rows already received; no query has been sent for any of the cases.
    EXPECT_EQ(commands->Count(MSG_FIND), 0u);
    // A row the filter hides leaves the selection, so Get never fetches a
    // row the user cannot see; a row that stays shown keeps it.
    ASSERT_EQ(kits::SimulateSelectRow(window->resultList, 0), B_OK);
    // The command key adds to the selection instead of replacing it, so benny and freddie are now
    // both selected. The filter "abba" then hides freddie, which leaves one request for Get to
    // make.
    ASSERT_EQ(kits::SimulateSelectRow(window->resultList, 4, B_COMMAND_KEY), B_OK);
    ASSERT_EQ(kits::SimulateTyping(window->filterField, "abba"), B_OK);
    ASSERT_EQ(kits::SimulateClick(window->getButton), B_OK);
    ASSERT_TRUE(WaitFor([&] { return commands->Count(MSG_GET) == 1; }));
    EXPECT_EQ(commands->Strings(MSG_GET, "GetString")[0], "benny \"C:\\Music\\Abba - SOS.mp3\"");
    // Showing freddie's row again does not select it again: the selection lost it when the row was
    // hidden.
    ASSERT_EQ(kits::SimulateTyping(window->filterField, ""), B_OK);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Locked([&] {
                  std::vector<std::string> nicks;
                  for (const MP3* row : window->results->SelectedResults())
                      nicks.push_back(row->nick);
                  return nicks;
              }),
              std::vector<std::string>{"benny"});

    // Results that arrive while the filter is set are counted, and shown
    // when they pass it.
    ASSERT_EQ(kits::SimulateTyping(window->filterField, "abba"), B_OK);
    // Four of the first five rows pass "abba". Frida's makes the fifth, and brian's raises only
    // the total, hence 5 of 7.
    Deliver({Line("Abba - Chiquitita.mp3", "a4", "600", "frida", 3),
             Line("Queen - Innuendo.mp3", "q2", "700", "brian", 3)});
    EXPECT_EQ(ShownNicks().size(), 5u);
    EXPECT_EQ(Locked([&] { return std::string(window->countLine->Text()); }), "5 of 7 results");
}

// Tries three ways to fetch one selection, then two ways to widen it. The running total of
// requests goes 2, 4, 6 for the same two rows, 8 after a range of two and 11 after selecting all
// three.
TEST_F(FindWindowWorkTest, GetButtonEnterAndDoubleClickFetchEverySelectedFile) {
    const std::string sos = Line("Abba - SOS.mp3", "a1", "100", "benny", 8);
    const std::string waterloo = Line("Abba - Waterloo.mp3", "a2", "200", "agnetha", 2);
    const std::string fernando = Line("Abba - Fernando.mp3", "a3", "300", "bjorn", 4);
    Deliver({sos, waterloo, fernando});
    ASSERT_EQ(kits::SimulateSelectRow(window->resultList, 0), B_OK);
    ASSERT_EQ(kits::SimulateSelectRow(window->resultList, 2, B_COMMAND_KEY), B_OK);

    ASSERT_EQ(kits::SimulateClick(window->getButton), B_OK);
    ASSERT_TRUE(WaitFor([&] { return commands->Count(MSG_GET) == 2; }));
    ASSERT_EQ(kits::SimulateInvokeSelection(window->resultList), B_OK);
    ASSERT_TRUE(WaitFor([&] { return commands->Count(MSG_GET) == 4; }));
    // Row 2 is part of the selection, so a double click on it fetches the whole selection, not
    // that row alone.
    ASSERT_EQ(kits::SimulateInvokeRow(window->resultList, 2), B_OK);
    ASSERT_TRUE(WaitFor([&] { return commands->Count(MSG_GET) == 6; }));
    // Three rounds of the same pair, with the upper row first in each round.
    const std::vector<std::vector<std::string>> expected = {{sos},      {fernando}, {sos},
                                                            {fernando}, {sos},      {fernando}};
    EXPECT_EQ(Gets(), expected);
    EXPECT_EQ(commands->Strings(MSG_GET, "GetString")[1], "bjorn \"Abba - Fernando.mp3\"");

    // Shift selects the whole range; Control+A every row.
    ASSERT_EQ(kits::SimulateSelectRow(window->resultList, 0), B_OK);
    // Extends from row 0 to row 1. The plain selection just before has replaced the old one, so
    // row 2 is out and two requests follow.
    ASSERT_EQ(kits::SimulateSelectRow(window->resultList, 1, B_SHIFT_KEY), B_OK);
    ASSERT_EQ(kits::SimulateClick(window->getButton), B_OK);
    ASSERT_TRUE(WaitFor([&] { return commands->Count(MSG_GET) == 8; }));
    ASSERT_EQ(kits::SimulateSelectAll(window->resultList), B_OK);
    ASSERT_EQ(kits::SimulateClick(window->getButton), B_OK);
    ASSERT_TRUE(WaitFor([&] { return commands->Count(MSG_GET) == 11; }));
    // The sizes of the three rows, 100 + 200 + 300, added up.
    EXPECT_EQ(Locked([&] { return std::string(window->selectionLine->Text()); }),
              "3 files: 600 bytes");
}

// Rows count as the same file when their digests match, whatever their names and whatever the case
// of the hex letters; without digests, size and leaf name decide. The sources column counts
// different users, so the second row of "slow" leaves its group at 3.
TEST_F(FindWindowWorkTest, SameFilesCountTheirHoldersAndGetTakesTheFastestWithTheOthers) {
    const std::string digest = "0123456789abcdef0123456789abcdef";
    const std::string slow = Line("C:\\Music\\Abba - SOS.mp3", digest, "4000", "slow", 2);
    const std::string fast = Line("/home/fast/sos.mp3", digest, "4000", "fast", 8);
    const std::string middle =
        Line("D:\\SOS (copy).mp3", "0123456789ABCDEF0123456789ABCDEF", "4000", "middle", 4);
    // Without digests: the same size and leaf name, in any case.
    const std::string bare1 = Line("C:\\a\\Help.mp3", kZeros, "777", "ringo", 3);
    const std::string bare2 = Line("/b/HELP.MP3", kZeros, "777", "paul", 6);
    // Not the same: another size, another leaf.
    const std::string other1 = Line("C:\\a\\Help.mp3", kZeros, "778", "john", 9);
    const std::string other2 = Line("C:\\a\\Yesterday.mp3", kZeros, "777", "george", 9);
    // The same user holding a file twice counts once.
    const std::string twice = Line("E:\\again\\Abba - SOS.mp3", digest, "4000", "slow", 2);
    Deliver({slow, fast, middle, bare1, bare2, other1, other2, twice});

    const struct {
        const char* nick;
        const char* sources;
    } counts[] = {{"slow", "3"}, {"fast", "3"}, {"middle", "3"}, {"ringo", "2"},
                  {"paul", "2"}, {"john", "1"}, {"george", "1"}};
    for (const auto& c : counts) {
        // Looked up under a lock of its own; the row found stays valid because nothing is
        // delivered or filtered between the two reads.
        const int32 row = RowOf(c.nick);
        ASSERT_GE(row, 0) << c.nick;
        EXPECT_EQ(
            Locked([&] { return window->results->ResultAt(row)->ColumnText(kSourcesColumn); }),
            c.sources)
            << c.nick;
    }

    // Get on the slowest holder's row asks the fastest; the others follow,
    // fastest first. Two selected rows of one file make one request.
    ASSERT_EQ(kits::SimulateSelectRow(window->resultList, RowOf("slow")), B_OK);
    ASSERT_EQ(kits::SimulateSelectRow(window->resultList, RowOf("middle"), B_COMMAND_KEY), B_OK);
    ASSERT_EQ(kits::SimulateSelectRow(window->resultList, RowOf("ringo"), B_COMMAND_KEY), B_OK);
    ASSERT_EQ(kits::SimulateClick(window->getButton), B_OK);
    ASSERT_TRUE(WaitFor([&] { return commands->Count(MSG_GET) == 2; }));
    // Three selected rows make two requests. Slow and middle are one file, asked of fast (8), then
    // middle (4), then slow (2). The second copy of slow is no extra source but still goes along
    // as another line. Ringo's row (3) is asked of paul (6) first.
    const std::vector<std::vector<std::string>> expected = {{fast, middle, slow, twice},
                                                            {bare2, bare1}};
    EXPECT_EQ(Gets(), expected);
    EXPECT_EQ(commands->Strings(MSG_GET, "GetString")[0], "fast \"/home/fast/sos.mp3\"");
}

TEST_F(FindWindowWorkTest, TheRowMenuAsksAboutTheRowsHolderAndCopiesItsName) {
    // A hex escape takes in every hex digit that follows it. These names work because r, g and m
    // are not hex digits; a letter from a to f right after an escape would need the string to be
    // split there.
    Deliver({Line("C:\\Music\\Abba - SOS.mp3", "a1", "100", "benny", 8),
             Line("C:\\Music\\Bj\xf6rk - J\xf3ga.mp3", "b1", "200", "gu\xf0mundur", 2)});
    const int32 bjork = RowOf("gu\xf0mundur");
    // The name shows as Windows-1252 reads it, the request keeps the bytes.
    EXPECT_EQ(Locked([&] { return window->results->ResultAt(bjork)->ColumnText(kNameColumn); }),
              "Bj\xc3\xb6rk - J\xc3\xb3ga.mp3");
    EXPECT_EQ(Locked([&] { return window->results->ResultAt(bjork)->ColumnText(kNickColumn); }),
              "gu\xc3\xb0mundur");

    const struct {
        const char* item;
        uint32 what;
    } asks[] = {{"Browse User", MSG_BROWSE_USER},
                {"Who Is", MSG_WHOIS_USER},
                {"Message", MSG_SHOW_MESSAGE},
                {"Add To Hotlist", MSG_HOTLIST_ADD}};
    BPopUpMenu* menu = Locked([&] { return window->resultList->ContextMenu(); });
    ASSERT_NE(menu, nullptr);
    // With two rows, 1 - bjork is the other one: 0 for 1 and 1 for 0. Each command occurs once in
    // the table, so its count is awaited as 1.
    for (const auto& ask : asks) {
        // A right click on the other row moves the selection there first.
        ASSERT_EQ(kits::SimulateSelectRow(window->resultList, 1 - bjork), B_OK);
        ASSERT_EQ(kits::SimulateContextClick(window->resultList, bjork), B_OK);
        BMenuItem* item = Locked([&] { return menu->FindItem(ask.item); });
        ASSERT_NE(item, nullptr) << ask.item;
        ASSERT_EQ(kits::SimulatePick(item), B_OK);
        ASSERT_TRUE(WaitFor([&] { return commands->Count(ask.what) == 1; })) << ask.item;
        // The nick goes out with its single byte f0, not with the two UTF-8 bytes the column
        // shows.
        EXPECT_EQ(commands->Strings(ask.what, "nick").back(), "gu\xf0mundur") << ask.item;
    }

    // The last right click left this row selected, so no new one is needed. What gets copied is
    // the displayed UTF-8 name, without its folder.
    ASSERT_EQ(kits::SimulatePick(Locked([&] { return menu->FindItem("Copy Name"); })), B_OK);
    ASSERT_TRUE(
        WaitFor([&] { return be_clipboard->CommittedText() == "Bj\xc3\xb6rk - J\xc3\xb3ga.mp3"; }));

    ASSERT_EQ(kits::SimulatePick(Locked([&] { return menu->FindItem("Get"); })), B_OK);
    ASSERT_TRUE(WaitFor([&] { return commands->Count(MSG_GET) == 1; }));
    EXPECT_EQ(commands->Strings(MSG_GET, "GetString")[0],
              "gu\xf0mundur \"C:\\Music\\Bj\xf6rk - J\xf3ga.mp3\"");
}

} // namespace
