#include "transfer/RefusalLog.h"

#include <gtest/gtest.h>

#include "transfer/Upload.h"

namespace {

using namespace std::chrono_literals;

TEST(RefusalLog, OneLinePerAddressThenASummaryAtMostOncePerInterval) {
    RefusalLog refusals;
    const auto t0 = RefusalLog::Clock::now();
    EXPECT_TRUE(refusals.Refused("10.0.0.5", t0)) << "the first refusal gets its own line";
    EXPECT_TRUE(refusals.Refused("10.0.0.6", t0)) << "so does another address's";
    for (int i = 0; i < 1234; i++)
        EXPECT_FALSE(refusals.Refused("10.0.0.5", t0 + 1s));
    EXPECT_TRUE(refusals.Due(t0 + 59s).empty()) << "not before the minute is up";

    EXPECT_EQ(refusals.Due(t0 + 60s), std::vector<std::string>{"Refused 1,234 Requests From "
                                                               "10.0.0.5 In The Last Minute"});
    EXPECT_EQ(refusals.Addresses(), 1u) << "the quiet address is forgotten";
    EXPECT_TRUE(refusals.Refused("10.0.0.6", t0 + 61s));

    EXPECT_FALSE(refusals.Refused("10.0.0.5", t0 + 62s));
    EXPECT_TRUE(refusals.Due(t0 + 119s).empty()) << "the summary started a new minute";
    EXPECT_EQ(refusals.Due(t0 + 120s), std::vector<std::string>{"Refused 1 Requests From "
                                                                "10.0.0.5 In The Last Minute"});
    EXPECT_TRUE(refusals.Due(t0 + 180s).empty());
    EXPECT_TRUE(refusals.Refused("10.0.0.5", t0 + 181s)) << "a quiet minute: a line of its own";
}

TEST(RefusalLog, ManyAddressesShareOneCount) {
    RefusalLog refusals;
    const auto t0 = RefusalLog::Clock::now();
    for (size_t i = 0; i < RefusalLog::kMaxAddresses + 500; i++)
        (void)refusals.Refused("10.1." + std::to_string(i / 256) + "." + std::to_string(i % 256),
                               t0);
    EXPECT_LE(refusals.Addresses(), RefusalLog::kMaxAddresses + 1);
    const std::vector<std::string> due = refusals.Due(t0 + 60s);
    ASSERT_EQ(due.size(), 1u);
    EXPECT_EQ(due[0], "Refused 500 Requests From Other Addresses In The Last Minute");
}

TEST(RefusalLog, NumbersAndSpansForLogLines) {
    const struct {
        unsigned long long count;
        const char* text;
    } numbers[] = {{0, "0"}, {999, "999"}, {1000, "1,000"}, {1234567, "1,234,567"}};
    for (const auto& n : numbers)
        EXPECT_EQ(GroupedNumber(n.count), n.text);
    EXPECT_EQ(SecondsText(120'000'000), "120 Seconds");
    EXPECT_EQ(SecondsText(300'000), "0.3 Seconds");
}

} // namespace
