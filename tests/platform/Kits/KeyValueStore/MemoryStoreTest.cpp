#include <gtest/gtest.h>

#include <functional>

#include "Kits/KeyValueStore/MemoryStore.h"
#include "Testing/Harness.h"

namespace {

using kits::KVObject;
using kits::MemoryStore;

class MemoryStoreTest : public ::testing::Test {
  protected:
    // a, b, c, d stored one virtual second apart with costs 1, 2, 3, 4;
    // then a is read, so the least recently used order is b, c, d, a.
    void SetUp() override {
        uint64_t cost = 1;
        for (auto* k : {"a", "b", "c", "d"}) {
            store.setObject(std::string(k) + "!", k, cost++);
            platform::testing::advance(1);
        }
        ASSERT_EQ(store.objectForKey("a").string(), "a!");
        platform::testing::advance(1);
    }
    std::vector<std::string> present() {
        std::vector<std::string> out;
        for (auto* k : {"a", "b", "c", "d"})
            if (store.containsObjectForKey(k)) out.push_back(k);
        return out;
    }
    platform::testing::Harness harness;
    MemoryStore store;
};

TEST_F(MemoryStoreTest, StoresReplacesAndRemoves) {
    EXPECT_EQ(store.totalCount(), 4u);
    EXPECT_EQ(store.totalCost(), 10u);
    store.setObject("b2", "b", 7);  // replacing replaces the cost too
    EXPECT_EQ(store.objectForKey("b").string(), "b2");
    EXPECT_EQ(store.totalCost(), 15u);
    store.setObject(nullptr, "b");  // nothing removes the key
    EXPECT_FALSE(store.containsObjectForKey("b"));
    EXPECT_EQ(store.totalCost(), 8u);
    store.removeObjectForKey("c");
    store.removeObjectForKey("never stored");
    EXPECT_EQ(present(), (std::vector<std::string>{"a", "d"}));
    EXPECT_FALSE(store.objectForKey("never stored"));
    store.removeAllObjects();
    EXPECT_EQ(store.totalCount(), 0u);
    EXPECT_EQ(store.totalCost(), 0u);
}

TEST_F(MemoryStoreTest, TrimmingDropsTheLeastRecentlyUsedByItsOwnMeasure) {
    // Now: a used at t0+4, b t0+1, c t0+2, d t0+3; the clock is at t0+5.
    struct Case {
        const char* name;
        std::function<void(MemoryStore&)> trim;
        std::vector<std::string> left;
    };
    const std::vector<Case> cases{
        {"count 4", [](MemoryStore& s) { s.trimToCount(4); }, {"a", "b", "c", "d"}},
        {"count 3", [](MemoryStore& s) { s.trimToCount(3); }, {"a", "c", "d"}},
        {"cost 8", [](MemoryStore& s) { s.trimToCost(8); }, {"a", "c", "d"}},
        {"cost 7", [](MemoryStore& s) { s.trimToCost(7); }, {"a", "d"}},
        {"age 1.5", [](MemoryStore& s) { s.trimToAge(1.5); }, {"a"}},
        {"age 0 empties", [](MemoryStore& s) { s.trimToAge(0); }, {}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.trim(store);
        EXPECT_EQ(present(), c.left);
    }
}

TEST_F(MemoryStoreTest, AgeCountsFromTheLastUseAndZeroLimitsEmpty) {
    store.trimToAge(3);  // c was used exactly 3 s ago and stays; b 4 s ago
    EXPECT_EQ(present(), (std::vector<std::string>{"a", "c", "d"}));
    store.setObject("free", "zero cost");  // cost 0 still goes at a cost limit of 0
    store.trimToCost(0);
    EXPECT_EQ(store.totalCount(), 0u);
    store.setObject("x", "x");
    store.trimToCount(0);
    EXPECT_EQ(store.totalCount(), 0u);
}

}  // namespace
