/*
 * Checks the search window's filters from end to end: picks in its menus become a query, and a
 * test network's index server answers that query. The window does not talk to the network itself.
 * Its query is taken from the recorded MSG_FIND and sent by a separate peer, whose result lines
 * are parsed and compared with the songs expected. The sharing peers and the searcher must have
 * joined before the first query.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kits/app/Message.h"
#include "kits/app/Messenger.h"
#include "kits/interface/Button.h"
#include "kits/interface/MenuField.h"
#include "kits/interface/MenuItem.h"
#include "kits/interface/PopUpMenu.h"
#include "kits/interface/TextControl.h"
#include "kits/interface/UserInput.h"
#include "search/SearchMessages.h"
#include "search/SearchTexts.h"
#include "testing/TestNetwork.h"
#include "windows/search/FindWindow.h"
#include "windows/search/FindWindowFixture.h"

namespace {

using testing_support::TempDir;
using testing_support::TestNetwork;
using testing_support::TestPeerOptions;
using testing_support::WaitFor;

// The queries the search window builds for its filters, answered by the
// test network's index server as the real servers answer them. Two users
// share the same five generated songs (the Loopbacks' at 160 kbps 48000 Hz
// and 112 kbps 32000 Hz), one on a 33.6 line, one on DSL.
class SearchFilterNetworkTest : public search_test::FindWindowFixture {
protected:
    void SetUp() override {
        FindWindowFixture::SetUp();
        ASSERT_TRUE(network.IsRunning());
        // The two users differ in link speed alone, 3 against 8, so a speed filter can separate
        // them while bitrate and frequency filters treat them alike.
        for (const auto& [nick, speed, dir] :
             {std::tuple{"modemuser", 3, &slowShare}, std::tuple{"dsluser", 8, &fastShare}}) {
            TestPeerOptions peer;
            peer.nick = nick;
            peer.shareDir = dir->Path().string();
            peer.generate = 5;
            peer.linkSpeed = speed;
            ASSERT_TRUE(network.AddPeer(peer).has_value()) << nick;
        }
        // Shares nothing, so the answers hold songs of the other two alone.
        TestPeerOptions searcher;
        searcher.nick = "searcher";
        ASSERT_TRUE(network.AddPeer(searcher).has_value());
    }

    void Pick(BMenuField* field, const char* label) {
        // The lock covers the lookup and is released before the pick, which the window has to
        // handle itself.
        window->Lock();
        BMenuItem* item = field->Menu()->FindItem(label);
        window->Unlock();
        ASSERT_NE(item, nullptr) << label;
        ASSERT_EQ(kits::SimulatePick(item), B_OK);
    }

    // The query the window sends for its fields now.
    std::string Query() {
        const size_t before = commands->Count(MSG_FIND);
        // EXPECT instead of ASSERT, because gtest's fatal macros return without a value and cannot
        // stand in a function that returns a string.
        EXPECT_EQ(kits::SimulateClick(window->findButton), B_OK);
        EXPECT_TRUE(WaitFor([&] { return commands->Count(MSG_FIND) == before + 1; }));
        // Sent after each query so that the next one can be made from the same window.
        EXPECT_EQ(messenger.SendMessage(MSG_UNLOCK_FIND), B_OK);
        return commands->Strings(MSG_FIND, "FindString").back();
    }

    // "<holder> <leaf> <bitrate> <frequency>" of each result, sorted.
    std::vector<std::string> Answer(const std::string& query) {
        std::vector<std::string> rows;
        const auto answer = network.PeerSearch("searcher", query);
        EXPECT_TRUE(answer.has_value());
        // Without an answer the check above has already failed the test; the empty list just lets
        // the function end.
        if (!answer)
            return rows;
        if (const auto* errors = answer->Get("errors")) {
            EXPECT_TRUE(errors->items.empty()) << query;
        }
        if (const auto* results = answer->Get("results")) {
            for (const auto& result : results->items) {
                const auto fields = ParseResultLine(result.text);
                EXPECT_TRUE(fields.has_value()) << result.text;
                if (fields)
                    rows.push_back(fields->nick + " " + fields->details + " " + fields->bitrate +
                                   " " + fields->frequency);
            }
        }
        // Sorted so that the comparison does not hang on the order in which the server lists the
        // holders.
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    TempDir frames;
    TempDir slowShare;
    TempDir fastShare;
    // Declared last because its log lies in frames, which must exist first. Members are destroyed
    // in reverse order, so the network also goes before the directories its peers share.
    TestNetwork network{frames / "frames.log"};
};

TEST_F(SearchFilterNetworkTest, EachFilterIsAppliedByTheServer) {
    ASSERT_EQ(kits::SimulateTyping(window->artistField, "Loopbacks"), B_OK);
    const std::string blues = "The Loopbacks - Localhost Blues.mp3 160 48000";
    const std::string zero = "The Loopbacks - Port Zero.mp3 112 32000";
    // Bounds include their own value: "33.6 kbps or faster" keeps the user with speed 3. In the
    // last case 112 kbps lets both songs through, 48000 Hz drops Port Zero, and the speed drops
    // modemuser, which leaves one row. Expected rows stand in sorted order, as Answer returns
    // them.
    const struct {
        const char* bitrate;
        const char* speed;
        const char* frequency;
        std::vector<std::string> rows;
    } cases[] = {
        {"Any",
         "Any",
         "Any",
         {"dsluser " + blues, "dsluser " + zero, "modemuser " + blues, "modemuser " + zero}},
        {"at least 128 kbps", "Any", "Any", {"dsluser " + blues, "modemuser " + blues}},
        {"at least 192 kbps", "Any", "Any", {}},
        {"Any", "DSL or faster", "Any", {"dsluser " + blues, "dsluser " + zero}},
        {"Any",
         "33.6 kbps or faster",
         "Any",
         {"dsluser " + blues, "dsluser " + zero, "modemuser " + blues, "modemuser " + zero}},
        {"Any", "Any", "32000 Hz", {"dsluser " + zero, "modemuser " + zero}},
        {"at least 112 kbps", "Cable or faster", "48000 Hz", {"dsluser " + blues}},
    };
    for (const auto& c : cases) {
        Pick(window->bitrateField, c.bitrate);
        Pick(window->speedField, c.speed);
        Pick(window->frequencyField, c.frequency);
        const std::string query = Query();
        EXPECT_EQ(Answer(query), c.rows) << query;
    }
}

} // namespace
