// Search: the results a search counts.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "server/LogSink.h"
#include "server/MessageTypes.h"
#include "services/search/Search.h"
#include "services/search/SearchCount.h"
#include "services/session/Session.h"
#include "testing/ScriptedSessionTest.h"
#include "testing/SearchRecorder.h"
#include "testing/TestSupport.h"

namespace {

using testing_support::WaitFor;

using Recorder = testing_support::SearchRecorder;

// A session and the search service, which hears of each completed login as
// it does in the client.
class SearchTest : public testing_support::ScriptedSessionTest {
protected:
    // Runs after the member initializers, so search exists when the step captures this, and the
    // step is in place before any test connects.
    SearchTest() {
        Session::Steps steps;
        steps.loggedIn = [this] { search.LoginCompleted(); };
        session->SetSteps(std::move(steps));
    }
    // The session's loops end before the search goes.
    void TearDown() override { session->Shutdown(); }

    // Hides the base method of the same name, so the call inside has to be qualified.
    bool ConnectAndReadLogin() {
        return ScriptedSessionTest::ConnectAndReadLogin(*session).has_value();
    }

    // Destruction runs in reverse: search goes first, then the session that could still call it,
    // then the recorder both were given.
    Recorder recorder;
    std::unique_ptr<Session> session = MakeSession(recorder);
    Search search{*session, &recorder};
};

TEST(SearchCount, MaxResultsIsTheNumberAfterTheKeyword) {
    struct Case {
        const char* query;
        std::optional<int32_t> max;
    };
    // Text may follow the number after a space, as in 7, but "12x" is rejected whole, not read as
    // 12. Zero, negatives and 99999999999, which exceeds an int32_t, give no maximum and are not
    // clamped.
    const Case cases[] = {
        {"FILENAME CONTAINS \"abba\" MAX_RESULTS 100", 100},
        {"FILENAME CONTAINS \"abba\" MAX_RESULTS 7 LINESPEED \"AT LEAST\" 4", 7},
        {"FILENAME CONTAINS \"abba\"", std::nullopt},
        {"FILENAME CONTAINS \"abba\" MAX_RESULTS ", std::nullopt},
        {"FILENAME CONTAINS \"abba\" MAX_RESULTS 0", std::nullopt},
        {"FILENAME CONTAINS \"abba\" MAX_RESULTS -3", std::nullopt},
        {"FILENAME CONTAINS \"abba\" MAX_RESULTS 12x", std::nullopt},
        {"FILENAME CONTAINS \"abba\" MAX_RESULTS 99999999999", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SearchCount::MaxResults(c.query), c.max) << c.query;
}

// Results before any search, beyond the maximum asked for and after the end
// of the search are dropped; a new search counts afresh.
TEST_F(SearchTest, ResultsCountOnlyWhileASearchRunsAndUpToItsMaximum) {
    ASSERT_TRUE(ConnectAndReadLogin());
    server.Send(MT_LOGIN_ACK, "corey@example.org");
    ASSERT_TRUE(WaitFor([&] { return recorder.unlocks.load() == 1; }));
    const std::string result = "\"C:\\Music\\A.mp3\" 0123 1000 128 44100 60 bob 16777343 3";
    // The marker is sent after the results, so once it is logged they have been handled and the
    // count is settled.
    auto sync = [&](const std::string& marker) {
        server.Send(MT_SERVER_TEXT, marker);
        return WaitFor([&] { return recorder.Has(marker, LOG_STATUS); });
    };
    for (int i = 0; i < 50; ++i)
        server.Send(MT_SEARCH_RESULT, result);
    ASSERT_TRUE(sync("before any search"));
    EXPECT_EQ(recorder.CountResults(), 0u);

    session->QueueServerMessage("FILENAME CONTAINS \"a\" MAX_RESULTS 5", MT_SEARCH);
    // Waits until the search has reached the server, so that the results sent next answer a search
    // already running.
    ASSERT_TRUE(server.Read());
    for (int i = 0; i < 50; ++i)
        server.Send(MT_SEARCH_RESULT, result);
    server.Send(MT_SEARCH_END);
    for (int i = 0; i < 50; ++i)
        server.Send(MT_SEARCH_RESULT, result);
    ASSERT_TRUE(sync("after the end"));
    // Of 100 identical results, 50 on each side of the end, the first five count. Repeats are
    // therefore not merged.
    EXPECT_EQ(recorder.CountResults(), 5u);

    session->QueueServerMessage("FILENAME CONTAINS \"a\" MAX_RESULTS 2", MT_SEARCH);
    ASSERT_TRUE(server.Read());
    for (int i = 0; i < 3; ++i)
        server.Send(MT_SEARCH_RESULT, result);
    ASSERT_TRUE(sync("second search"));
    // The recorder's count runs on across searches: 5 from the first plus 2 of the 3 sent now.
    EXPECT_EQ(recorder.CountResults(), 7u);
}

} // namespace
