#include "transfer/TransferDescriptors.h"

#include <sys/resource.h>

#include <utility>

#include <gtest/gtest.h>

#include "transfer/Download.h"

namespace {

constexpr int32 kPer = TransferDescriptors::kPerTransfer;
// The room strangers leave for the user's downloads.
constexpr int32 kOwnRoom = kPer * kMaxDownloads;

using Whose = TransferDescriptors::Whose;

// Strangers' transfers fit within the limit less the room kept for the
// user's downloads; the user's fit within the whole limit; a refused take
// counts nothing.
TEST(TransferDescriptors, StrangersLeaveRoomForTheUsersDownloads) {
    const struct {
        const char* name;
        int32 limit;
        int32 strangers; // transfers of strangers that fit, one after the other
        int32 own;       // and then of the user's
    } cases[] = {
        {"no room at all", 0, 0, 0},
        {"only the downloads' room", kOwnRoom, 0, kMaxDownloads},
        {"one stranger beyond it", kOwnRoom + kPer, 1, kMaxDownloads},
        {"an odd descriptor short", kOwnRoom + 3 * kPer - 1, 2, kMaxDownloads},
        {"a hundred strangers", kOwnRoom + 100 * kPer, 100, kMaxDownloads},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TransferDescriptors descriptors(c.limit);
        std::vector<TransferDescriptors::Hold> held;
        for (;;) {
            TransferDescriptors::Hold hold = TransferDescriptors::Take(&descriptors, kPer);
            if (!hold)
                break;
            held.push_back(std::move(hold));
        }
        EXPECT_EQ(static_cast<int32>(held.size()), c.strangers);
        EXPECT_FALSE(TransferDescriptors::HasRoom(&descriptors, kPer));
        const size_t strangers = held.size();
        for (;;) {
            TransferDescriptors::Hold hold =
                TransferDescriptors::Take(&descriptors, kPer, Whose::Own);
            if (!hold)
                break;
            held.push_back(std::move(hold));
        }
        EXPECT_EQ(static_cast<int32>(held.size() - strangers), c.own);
        EXPECT_EQ(descriptors.Held(), static_cast<int32>(held.size()) * kPer);
        EXPECT_LE(descriptors.Held(), c.limit);
        held.clear();
        EXPECT_EQ(descriptors.Held(), 0);
    }
}

// A hold counts its descriptors for as long as it lives, wherever it is
// moved; the limit may change under it.
TEST(TransferDescriptors, AHoldCountsUntilItGoes) {
    TransferDescriptors descriptors(kOwnRoom + 2 * kPer);
    TransferDescriptors::Hold first = TransferDescriptors::Take(&descriptors, kPer);
    ASSERT_TRUE(first);
    TransferDescriptors::Hold moved = std::move(first);
    EXPECT_EQ(descriptors.Held(), kPer) << "moving counts nothing twice";
    {
        TransferDescriptors::Hold second = TransferDescriptors::Take(&descriptors, kPer);
        ASSERT_TRUE(second);
        EXPECT_FALSE(TransferDescriptors::Take(&descriptors, 1));
        moved = std::move(second);
    }
    EXPECT_EQ(descriptors.Held(), kPer) << "the hold replaced gave its descriptors back";
    descriptors.SetLimit(kOwnRoom);
    EXPECT_FALSE(TransferDescriptors::HasRoom(&descriptors, kPer));
    moved = TransferDescriptors::Hold();
    EXPECT_EQ(descriptors.Held(), 0);

    TransferDescriptors::Hold unbounded = TransferDescriptors::Take(nullptr, 1000);
    EXPECT_TRUE(unbounded) << "without a limit every take fits";
    EXPECT_TRUE(TransferDescriptors::HasRoom(nullptr, 1000));
}

TEST(TransferDescriptors, TheShareIsHalfTheProcesssLimit) {
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit lowered = saved;
    lowered.rlim_cur = 301;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
    const int32 share = TransferDescriptors::ShareOfLimit();
    const int32 made = TransferDescriptors().Limit();
    setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(share, 150);
    EXPECT_EQ(made, 150);
}

} // namespace
