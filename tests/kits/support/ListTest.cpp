#include <climits>
#include <vector>

#include <gtest/gtest.h>

#include "kits/support/List.h"

namespace {

std::vector<int> Values(const BList& list) {
    std::vector<int> values;
    for (int32 i = 0; i < list.CountItems(); ++i)
        values.push_back(*static_cast<int*>(list.ItemAt(i)));
    return values;
}

TEST(List, RemoveItemsStopsAtTheEndAndRefusesBadRanges) {
    int numbers[5] = {0, 1, 2, 3, 4};
    struct Case {
        int32 index;
        int32 count;
        bool removed;
        std::vector<int> left;
    };
    const Case cases[] = {
        {1, 2, true, {0, 3, 4}},         {3, 10, true, {0, 1, 2}},
        {2, INT32_MAX, true, {0, 1}},    {5, 1, true, {0, 1, 2, 3, 4}},
        {0, 0, true, {0, 1, 2, 3, 4}},   {6, 1, false, {0, 1, 2, 3, 4}},
        {-1, 1, false, {0, 1, 2, 3, 4}}, {0, -1, false, {0, 1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        BList list;
        for (int& number : numbers)
            list.AddItem(&number);
        EXPECT_EQ(list.RemoveItems(c.index, c.count), c.removed) << c.index << "," << c.count;
        EXPECT_EQ(Values(list), c.left) << c.index << "," << c.count;
    }
}

TEST(List, AddListCopiesEvenFromItselfAndRefusesNothing) {
    int a = 1, b = 2;
    BList list;
    list.AddItem(&a);
    list.AddItem(&b);
    EXPECT_TRUE(list.AddList(&list));
    EXPECT_EQ(Values(list), (std::vector<int>{1, 2, 1, 2}));
    EXPECT_FALSE(list.AddList(nullptr));
    EXPECT_FALSE(list.AddList(nullptr, 0));
    EXPECT_EQ(list.CountItems(), 4);
}

} // namespace
