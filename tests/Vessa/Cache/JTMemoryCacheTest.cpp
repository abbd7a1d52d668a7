/*
 * Checks a cache that keeps its values in memory: its shared instance, its three ways of trimming,
 * its removals, and its behaviour when it has no store. The trim cases rebuild the same three
 * entries each time and compare the keys that remain. Ages come from the harness's virtual time,
 * which the test moves forward between writes, so nothing here really waits.
 */
#include <gtest/gtest.h>

#include <functional>

#include "Core/Runtime.h"
#include "Kits/KeyValueStore/MemoryStore.h"
#include "Testing/Harness.h"
#include "Vessa/Cache/JTMemoryCache.h"

namespace {

class JTMemoryCacheTest : public ::testing::Test {
  protected:
    // Probes the keys in a fixed order, so the result can be compared with a case's list whatever
    // order the store keeps internally.
    std::vector<std::string> present(JTMemoryCache& cache) {
        std::vector<std::string> out;
        for (auto* k : {"a", "b", "c"})
            if (cache.containsObjectForKey(k)) out.push_back(k);
        return out;
    }
    platform::testing::Harness harness;
};

TEST_F(JTMemoryCacheTest, SharedCacheIsOneInstanceAndHoldsValuesInMemoryOnly) {
    auto cache = JTMemoryCache::sharedCache();
    ASSERT_NE(cache, nullptr);
    ASSERT_NE(cache->myMemoryCache(), nullptr);
    EXPECT_EQ(cache, JTMemoryCache::sharedCache());
    cache->setObject("1", "kVibrationSetting");
    EXPECT_EQ(JTMemoryCache::sharedCache()->objectForKey("kVibrationSetting").string(), "1");
    // A new cache starts empty: nothing went anywhere but this one's memory.
    EXPECT_FALSE(JTMemoryCache::init()->containsObjectForKey("kVibrationSetting"));
    // After the clear, sharedCache no longer finds the value, although `cache` still points at the
    // instance it was stored in.
    platform::Runtime::current().clear();
    EXPECT_FALSE(JTMemoryCache::sharedCache()->objectForKey("kVibrationSetting"));
}

TEST_F(JTMemoryCacheTest, OperationsForwardAndTrimByTheirOwnMeasure) {
    struct Case {
        const char* name;
        std::function<void(JTMemoryCache&)> trim;
        // Keys that must survive, in the order in which present reports them.
        std::vector<std::string> left;
    };
    // a (cost 5), b (cost 1), c (cost 1), one virtual second apart.
    const std::vector<Case> cases{
        {"count 2", [](JTMemoryCache& m) { m.trimToCount(2); }, {"b", "c"}},
        // Read as a count, 6 would keep all three.
        {"cost 6", [](JTMemoryCache& m) { m.trimToCost(6); }, {"b", "c"}},
        {"cost 1", [](JTMemoryCache& m) { m.trimToCost(1); }, {"c"}},
        {"age 2.5", [](JTMemoryCache& m) { m.trimToAge(2.5); }, {"b", "c"}},
        {"age 0.5", [](JTMemoryCache& m) { m.trimToAge(0.5); }, {}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto cache = JTMemoryCache::init();
        // At the trim a is 3 s old, b 2 s and c 1 s, with a total cost of 7. The oldest go first:
        // a limit of 6 drops a and leaves 2, while a limit of 1 must drop b as well and leaves c.
        cache->setObject("A", "a", 5);
        platform::testing::advance(1);
        cache->setObject("B", "b", 1);
        platform::testing::advance(1);
        cache->setObject("C", "c");
        // Writing c again replaces the entry and its cost. It still counts as one entry, so
        // trimming to two keeps both b and c.
        cache->setObject("C", "c", 1);
        platform::testing::advance(1);
        c.trim(*cache);
        EXPECT_EQ(present(*cache), c.left);
    }
    auto cache = JTMemoryCache::init();
    cache->setObject("A", "a");
    // Null under an existing key acts as a removal.
    cache->setObject(nullptr, "a");
    EXPECT_FALSE(cache->containsObjectForKey("a"));
    cache->setObject("B", "b");
    cache->removeObjectForKey("b");
    cache->setObject("C", "c");
    cache->removeAllObjects();
    EXPECT_EQ(present(*cache), std::vector<std::string>{});
}

TEST_F(JTMemoryCacheTest, WithoutAStoreNothingHappens) {
    // Allocated without init, so there is no store underneath. Writes and trims are ignored, and
    // lookups answer as if the key were absent.
    auto cache = alloc<JTMemoryCache>();
    cache->setObject("v", "k", 3);
    cache->trimToAge(0);
    EXPECT_FALSE(cache->containsObjectForKey("k"));
    EXPECT_FALSE(cache->objectForKey("k"));
}

}  // namespace
