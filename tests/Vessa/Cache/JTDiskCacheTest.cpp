/*
 * Exercises a key-value cache that persists to a folder, through its blocking calls and through
 * the forms that take a closure. A test writes through one cache object and, where durability
 * matters, reads back through another opened on the same path. GroupMember supplies a record with
 * registered fields for the round trips. Closures write to locals captured by reference, so each
 * test runs the harness until idle before it reads those locals or lets them go out of scope.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>

#include "Core/MainThread.h"
#include "Core/Reflection.h"
#include "Core/Registration.h"
#include "Core/Runtime.h"
#include "Foundation/NSPathUtilities.h"
#include "Kits/KeyValueStore/DiskStore.h"
#include "Testing/Harness.h"
#include "Vessa/Cache/JTDiskCache.h"

namespace {

using kits::KVObject;

// Record type for the object round trips. Both strings are listed in PF_FIELDS, and the
// shared-cache test checks that both come back from storage.
class GroupMember : public NSObject {
    PF_CLASS(GroupMember, NSObject)
  public:
    std::string user_id;
    std::string nickname;
    PF_FIELDS(GroupMember, (user_id)(nickname))
};

void registerDiskCacheTestClasses() {
    PF_REGISTER_CLASS(GroupMember);
}

// The nickname is built from m->user_id, not from id, because id has already been moved from. For
// "30001" it becomes "成员30001".
Ref<GroupMember> member(std::string id) {
    auto m = alloc<GroupMember>();
    m->user_id = std::move(id);
    m->nickname = "成员" + m->user_id;
    return m;
}

class JTDiskCacheTest : public ::testing::Test {
  protected:
    // The registrar is added before registerAllClasses, so GroupMember is known to the registry by
    // the time a test stores or reads one. gtest calls SetUp before each test, so both calls
    // repeat within one process.
    void SetUp() override {
        platform::addClassRegistrar(&registerDiskCacheTestClasses);
        platform::registerAllClasses();
    }
    // The first test compares this string with the shared cache's path exactly. The others append
    // a subfolder, which keeps their counts and removals away from the shared cache's entries.
    std::string cachesFolder() const { return NSHomeDirectory() + "/Library/Caches"; }
    platform::testing::Harness harness;
};

TEST_F(JTDiskCacheTest, SharedCacheLivesInTheCachesFolderItself) {
    auto cache = JTDiskCache::sharedCache();
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache, JTDiskCache::sharedCache());
    ASSERT_NE(cache->myDiskCache(), nullptr);
    EXPECT_EQ(cache->myDiskCache()->path(), cachesFolder());
    cache->setObject(member("30001"), "sql3");
    platform::Runtime::current().clear();  // as a new process would

    // The lookup goes through sharedCache again and not through the pointer still held above, so
    // the record must be found by what the cleared runtime sets up.
    auto again = JTDiskCache::sharedCache()->objectForKey("sql3").recordAs<GroupMember>();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->user_id, "30001");
    EXPECT_EQ(again->nickname, "成员30001");
}

TEST_F(JTDiskCacheTest, PlainFormsForwardToTheDiskStore) {
    auto cache = JTDiskCache::initWithPath(cachesFolder() + "/disk");
    cache->setObject("1", "kVoiceSetting");
    EXPECT_TRUE(cache->containsObjectForKey("kVoiceSetting"));
    EXPECT_EQ(cache->objectForKey("kVoiceSetting").string(), "1");
    // Written to disk, not only held: a second cache on the folder sees it.
    EXPECT_EQ(
        JTDiskCache::initWithPath(cachesFolder() + "/disk")->objectForKey("kVoiceSetting").string(),
        "1");
    // The key was written once, and the second cache on this folder only read it, so the count
    // stays at one.
    EXPECT_EQ(cache->totalCount(), 1);
    EXPECT_GT(cache->totalCost(), 0);
    // Storing null removes the entry; it does not leave an empty value under the key.
    cache->setObject(nullptr, "kVoiceSetting");
    EXPECT_FALSE(cache->containsObjectForKey("kVoiceSetting"));
    cache->setObject("a", "a");
    cache->removeObjectForKey("a");
    EXPECT_FALSE(cache->objectForKey("a"));
    // Gives removeAllObjects something to remove; after the two removals above, the count would be
    // zero without it.
    cache->setObject("b", "b");
    cache->removeAllObjects();
    EXPECT_EQ(cache->totalCount(), 0);
}

// Each closure form trims by the measure in its own name and calls back
// off the main thread once done.
TEST_F(JTDiskCacheTest, ClosureTrimsUseTheirOwnMeasure) {
    struct Case {
        const char* name;
        std::function<void(JTDiskCache&, std::function<void()>)> trim;
        // How many of the three entries must remain after the trim.
        int64_t left;
    };
    const std::vector<Case> cases{
        {"count", [](JTDiskCache& c, std::function<void()> b) { c.trimToCount(2, b); }, 2},
        // A cost of 2 bytes holds no entry; as a count it would keep two.
        {"cost", [](JTDiskCache& c, std::function<void()> b) { c.trimToCost(2, b); }, 0},
        // Every entry is 1..3 s old.
        {"age", [](JTDiskCache& c, std::function<void()> b) { c.trimToAge(2.5, b); }, 2},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder per case, so entries that survive one trim are not counted in the next.
        auto cache = JTDiskCache::initWithPath(cachesFolder() + "/trim-" + c.name);
        for (auto* k : {"x", "y", "z"}) {
            cache->setObject(std::string(k), k);
            // Advancing after each write leaves x 3 s old, y 2 s and z 1 s when the trim starts.
            // An age limit of 2.5 therefore drops x alone and leaves two.
            platform::testing::advance(1);
        }
        // onMain starts as true, so the check below passes only if the closure ran and found
        // itself on another thread. Both flags are atomic because that thread writes them.
        std::atomic<bool> done{false}, onMain{true};
        c.trim(*cache, [&] {
            onMain = platform::isMainThread();
            done = true;
        });
        platform::testing::runUntilIdle();
        ASSERT_TRUE(done);
        EXPECT_FALSE(onMain);
        // No real count is -1, so a callback that never arrives fails the comparison, even in the
        // case that expects 0.
        std::atomic<int64_t> count{-1};
        cache->totalCountWithBlock([&](int64_t n) { count = n; });
        platform::testing::runUntilIdle();
        EXPECT_EQ(count, c.left);
    }
}

TEST_F(JTDiskCacheTest, ClosureFormsAnswerLater) {
    auto cache = JTDiskCache::initWithPath(cachesFolder() + "/later");
    std::vector<std::string> events;
    std::mutex mutex;
    // The closures may run off the main thread, so each append takes the lock.
    auto add = [&](std::string e) {
        std::lock_guard lock(mutex);
        events.push_back(std::move(e));
    };
    cache->setObject(member("1"), "m", [&] { add("set"); });
    cache->containsObjectForKey(
        "m", [&](const std::string& k, bool f) { add(k + (f ? " yes" : " no")); });
    cache->objectForKey("m", [&](const std::string& k, KVObject v) {
        add(k + " " + (v.recordAs<GroupMember>() ? v.recordAs<GroupMember>()->user_id : "none"));
    });
    // Asked while m is still stored, so the total must be above zero. The expected list also pins
    // the order: each call sees the effect of those issued before it, and answers in turn.
    cache->totalCostWithBlock([&](int64_t n) { add(n > 0 ? "cost" : "no cost"); });
    cache->removeObjectForKey("m", [&](const std::string& k) { add("removed " + k); });
    cache->removeAllObjectsWithBlock([&] { add("all"); });
    platform::testing::runUntilIdle();
    EXPECT_EQ(events,
              (std::vector<std::string>{"set", "m yes", "m 1", "cost", "removed m", "all"}));
}

TEST_F(JTDiskCacheTest, ExtendedDataIsStoredBesideTheObject) {
    auto cache = JTDiskCache::initWithPath(cachesFolder() + "/ext");
    KVObject value(member("7"));
    // Attached to the value before it is stored, since setObject takes no separate argument for
    // it.
    JTDiskCache::setExtendedData(NSData::fromString("thumb"), value);
    EXPECT_EQ(JTDiskCache::getExtendedDataFromObject(value)->toString(), "thumb");
    cache->setObject(value, "m");
    auto back = JTDiskCache::initWithPath(cachesFolder() + "/ext")->objectForKey("m");
    auto ext = JTDiskCache::getExtendedDataFromObject(back);
    ASSERT_TRUE(ext.has_value());
    EXPECT_EQ(ext->toString(), "thumb");
    // A value that had nothing attached gives no result at all, as opposed to empty data.
    EXPECT_FALSE(JTDiskCache::getExtendedDataFromObject(KVObject("text")).has_value());
}

TEST_F(JTDiskCacheTest, AnEmptyPathDoesNothing) {
    // With an empty path the wrapper object still exists but has no store behind it. Setters then
    // do nothing, lookups come back empty and counts are zero.
    auto cache = JTDiskCache::initWithPath("");
    EXPECT_EQ(cache->myDiskCache(), nullptr);
    bool called = false;
    cache->setObject("v", "k");
    cache->setObject("v", "k", [&] { called = true; });
    cache->totalCountWithBlock([&](int64_t) { called = true; });
    cache->trimToCount(0, [&] { called = true; });
    // Gives a late callback its chance to run; without this the check that none of the closures
    // was called would prove little.
    platform::testing::runUntilIdle();
    EXPECT_FALSE(called);
    EXPECT_FALSE(cache->objectForKey("k"));
    EXPECT_EQ(cache->totalCount(), 0);
}

}  // namespace
