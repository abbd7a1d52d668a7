/*
 * Exercises the eviction rules of NSCache: a count limit, a total cost limit, and both tallies
 * under concurrent use. Entries leave in least-recently-used order, and both reads and writes
 * refresh an entry. Limits are applied during the call that breaks them, so the counts can be
 * checked right after it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "Foundation/NSCache.h"

namespace {
TEST(NSCacheLRU, CountLimitEvictsLeastRecentlyUsed) {
    NSCache<std::string, int> cache;
    cache.setCountLimit(3);
    cache.setObject(1, "a");
    cache.setObject(2, "b");
    cache.setObject(3, "c");
    EXPECT_EQ(cache.objectForKey("a"), 1);  // "a" is now the most recent
    cache.setObject(4, "d");                // evicts "b"
    EXPECT_FALSE(cache.objectForKey("b"));
    // These reads reorder the entries too, leaving a, c, d from oldest to newest. Replacing "c"
    // then gives a, d, c, which is why "e" pushes out "a".
    EXPECT_EQ(cache.objectForKey("a"), 1);
    EXPECT_EQ(cache.objectForKey("c"), 3);
    EXPECT_EQ(cache.objectForKey("d"), 4);
    cache.setObject(5, "c");  // replacing refreshes and keeps the count
    EXPECT_EQ(cache.count(), 3u);
    cache.setObject(6, "e");  // evicts "a", the least recent now
    EXPECT_FALSE(cache.objectForKey("a"));
    // Lowering the limit evicts at once, without waiting for the next insertion.
    cache.setCountLimit(1);
    EXPECT_EQ(cache.count(), 1u);
    EXPECT_EQ(cache.objectForKey("e"), 6);
}

TEST(NSCacheLRU, CostLimitAndRemoval) {
    NSCache<int, std::shared_ptr<int>> cache;
    cache.setTotalCostLimit(100);
    // Moved into the cache below, which leaves the cache as the only owner, so the weak pointer
    // expires on eviction.
    auto watched = std::make_shared<int>(1);
    std::weak_ptr<int> weak = watched;
    cache.setObject(std::move(watched), 1, 60);
    cache.setObject(std::make_shared<int>(2), 2, 30);
    EXPECT_EQ(cache.totalCost(), 90u);
    cache.setObject(std::make_shared<int>(3), 3, 20);  // 110 > 100: evicts key 1
    EXPECT_FALSE(cache.objectForKey(1));
    EXPECT_TRUE(weak.expired());  // the cache released it
    EXPECT_EQ(cache.totalCost(), 50u);
    cache.setObject(std::make_shared<int>(4), 4, 500);  // larger than the limit alone
    EXPECT_FALSE(cache.objectForKey(4));
    // Keys 2 and 3 stay: the oversized object is dropped without pushing out the others.
    EXPECT_EQ(cache.count(), 2u);
    cache.removeObjectForKey(2);
    cache.removeObjectForKey(99);
    EXPECT_EQ(cache.totalCost(), 20u);
    cache.removeAllObjects();
    EXPECT_EQ(cache.count(), 0u);
    EXPECT_EQ(cache.totalCost(), 0u);
}

TEST(NSCacheLRU, ConcurrentUseKeepsTheLimits) {
    NSCache<int, int> cache;
    cache.setCountLimit(50);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&cache, t] {
            for (int i = 0; i < 2000; ++i) {
                // Each thread stores keys in its own range, and each entry costs 1, so the total
                // cost must equal the count however the threads interleave.
                cache.setObject(i, t * 10000 + i, 1);
                (void)cache.objectForKey(t * 10000 + i / 2);
                if (i % 7 == 0) cache.removeObjectForKey(t * 10000 + i - 3);
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_LE(cache.count(), 50u);
    EXPECT_EQ(cache.totalCost(), cache.count());
}
}  // namespace
