/*
 * Checks the index set as a value: first how its ranges merge, split and answer lookups, then how
 * it tells insertObjects and removeObjects where to edit a vector. Each test carries one set
 * through its steps, so a step starts from the ranges the one before it left and the order of
 * statements matters.
 */
#include <gtest/gtest.h>

#include "Foundation/NSIndexSet.h"

namespace {
TEST(NSIndexSetValue, RangesCoalesceAndSplit) {
    NSIndexSet s;
    EXPECT_EQ(s.count(), 0u);
    EXPECT_EQ(s.firstIndex(), NSNotFound);
    EXPECT_EQ(s.lastIndex(), NSNotFound);

    s.addIndex(5);
    s.addIndex(3);
    s.addIndexesInRange(NSMakeRange(10, 3));
    // Ranges are {location, length} pairs in ascending order, although 5 was added before 3.
    EXPECT_EQ(s.ranges(), (std::vector<NSRange>{{3, 1}, {5, 1}, {10, 3}}));
    s.addIndex(4);  // bridges 3 and 5
    EXPECT_EQ(s.ranges(), (std::vector<NSRange>{{3, 3}, {10, 3}}));
    // Adds 6 to 9. The range before ends at 5 and the one after starts at 10, so all three become
    // 3 to 12, ten indexes.
    s.addIndexesInRange(NSMakeRange(6, 4));  // touches both neighbours
    EXPECT_EQ(s.ranges(), (std::vector<NSRange>{{3, 10}}));
    s.addIndex(8);  // already there
    EXPECT_EQ(s.count(), 10u);
    // Taking 5 and 6 out of 3 to 12 leaves 3 to 4 and 7 to 12.
    s.removeIndexesInRange(NSMakeRange(5, 2));
    EXPECT_EQ(s.ranges(), (std::vector<NSRange>{{3, 2}, {7, 6}}));
    // 12 trims the end of the last range; 100 is not in the set and changes nothing.
    s.removeIndex(12);
    s.removeIndex(100);
    EXPECT_EQ(s.indexes(), (std::vector<uint64_t>{3, 4, 7, 8, 9, 10, 11}));
    EXPECT_EQ(s.firstIndex(), 3u);
    EXPECT_EQ(s.lastIndex(), 11u);

    struct Case {
        uint64_t index;
        bool in;
    } cases[] = {{2, false}, {3, true}, {4, true},  {5, false},
                 {6, false}, {7, true}, {11, true}, {12, false}};
    for (const auto& c : cases) EXPECT_EQ(s.containsIndex(c.index), c.in) << c.index;

    std::vector<uint64_t> seen;
    // The stop flag is looked at after each call, so setting it on the third index ends the walk
    // with four indexes unvisited.
    s.enumerateIndexes([&](uint64_t i, bool* stop) {
        seen.push_back(i);
        *stop = seen.size() == 3;
    });
    EXPECT_EQ(seen, (std::vector<uint64_t>{3, 4, 7}));
    EXPECT_EQ(NSIndexSet::indexSetWithIndexesInRange(NSMakeRange(2, 0)).count(), 0u);
    EXPECT_EQ(NSIndexSet::indexSetWithIndex(7).indexes(), (std::vector<uint64_t>{7}));
}

TEST(NSIndexSetValue, InsertAndRemoveObjectsAtIndexes) {
    std::vector<std::string> v{"a", "b", "c"};
    NSIndexSet at;
    at.addIndex(0);
    at.addIndex(2);
    at.addIndex(5);
    // Indexes count in the growing array: x at 0, y at 2, z at 5 (the end).
    ASSERT_TRUE(insertObjects(v, {"x", "y", "z"}, at));
    EXPECT_EQ(v, (std::vector<std::string>{"x", "a", "y", "b", "c", "z"}));

    auto before = v;
    EXPECT_FALSE(insertObjects(v, {"p"}, at));                                // count mismatch
    EXPECT_FALSE(insertObjects(v, {"p"}, NSIndexSet::indexSetWithIndex(9)));  // past the end
    EXPECT_EQ(v, before);

    // Indexes refer to the vector as it was before any removal: 0, 2 and 5 are x, y and z.
    // Removing with the same set therefore undoes the insertion.
    ASSERT_TRUE(removeObjects(v, at));
    EXPECT_EQ(v, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_FALSE(removeObjects(v, NSIndexSet::indexSetWithIndex(3)));
    EXPECT_EQ(v.size(), 3u);
    EXPECT_TRUE(removeObjects(v, NSIndexSet()));
    EXPECT_EQ(v.size(), 3u);
}
}  // namespace
