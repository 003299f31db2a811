// Search: the results a search counts.

#include <gtest/gtest.h>

#include <string>

#include "core/ClientCore.h"
#include "server/LogSink.h"
#include "server/MessageTypes.h"
#include "services/ClientCoreFixture.h"
#include "services/search/SearchCount.h"
#include "testing/TestSupport.h"

namespace {

using namespace core_test;
using testing_support::WaitFor;

TEST(SearchCount, MaxResultsIsTheNumberAfterTheKeyword) {
    struct Case {
        const char* query;
        std::optional<int32_t> max;
    };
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
TEST_F(ClientCoreTest, ResultsCountOnlyWhileASearchRunsAndUpToItsMaximum) {
    ASSERT_TRUE(ConnectAndReadLogin());
    server.Send(MT_LOGIN_ACK, "corey@example.org");
    ASSERT_TRUE(WaitFor([&] { return recorder.unlocks.load() == 1; }));
    const std::string result = "\"C:\\Music\\A.mp3\" 0123 1000 128 44100 60 bob 16777343 3";
    auto sync = [&](const std::string& marker) {
        server.Send(MT_SERVER_TEXT, marker);
        return WaitFor([&] { return recorder.HasLine(marker, LOG_STATUS); });
    };
    for (int i = 0; i < 50; ++i)
        server.Send(MT_SEARCH_RESULT, result);
    ASSERT_TRUE(sync("before any search"));
    EXPECT_EQ(recorder.CountResults(), 0u);

    core->GetSession().QueueServerMessage("FILENAME CONTAINS \"a\" MAX_RESULTS 5", MT_SEARCH);
    ASSERT_TRUE(server.Read());
    for (int i = 0; i < 50; ++i)
        server.Send(MT_SEARCH_RESULT, result);
    server.Send(MT_SEARCH_END);
    for (int i = 0; i < 50; ++i)
        server.Send(MT_SEARCH_RESULT, result);
    ASSERT_TRUE(sync("after the end"));
    EXPECT_EQ(recorder.CountResults(), 5u);

    core->GetSession().QueueServerMessage("FILENAME CONTAINS \"a\" MAX_RESULTS 2", MT_SEARCH);
    ASSERT_TRUE(server.Read());
    for (int i = 0; i < 3; ++i)
        server.Send(MT_SEARCH_RESULT, result);
    ASSERT_TRUE(sync("second search"));
    EXPECT_EQ(recorder.CountResults(), 7u);
}

} // namespace
