/*
 * Checks per-object associated storage: a key carries a policy, and the owner holds a value under
 * that key until it is replaced, removed or the owner dies. Tests write through typed keys or the
 * owner's untyped call and read back through both, since both reach the same slot. Lifetimes are
 * observed with a Weak, which means a test must drop its own strong references before it checks
 * expiry.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "Core/Associated.h"
#include "CoreTestSupport.h"

namespace {

using coretest::Tracked;

// Shared by several tests without interference, because values hang on each test's own owner
// rather than on the key.
const AssociatedKey<Ref<Tracked>> kStrongKey(AssocPolicy::Strong);
const AssociatedKey<Ref<Tracked>> kCopyKey(AssocPolicy::Copy);
const AssociatedKey<Ref<Tracked>> kAssignKey(AssocPolicy::Assign);
const AssociatedKey<std::string> kTitleKey;

TEST(Associated, StrongAndCopyLiveExactlyAsLongAsTheOwner) {
    struct Case {
        const AssociatedKey<Ref<Tracked>>* key;
        bool storesTheSameObject;
    };
    const Case cases[] = {{&kStrongKey, true}, {&kCopyKey, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.key->policy()));
        auto owner = alloc<NSObject>();
        auto value = alloc<Tracked>();
        value->value = 7;
        c.key->set(*owner, value);

        Ref<Tracked> stored = c.key->get(*owner);
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(stored->value, 7);
        // Tracked::copy allocates a new object and carries the number over, so under Copy the 7
        // matches while the pointer differs.
        EXPECT_EQ(stored == value, c.storesTheSameObject);

        Weak<Tracked> watch = stored;
        // Both local references must go first; otherwise they, not the owner, could be what keeps
        // the object alive.
        stored.reset();
        value.reset();
        EXPECT_FALSE(watch.expired()) << "the owner keeps its value alive";
        owner.reset();
        EXPECT_TRUE(watch.expired()) << "the value is released with its owner";
    }
}

TEST(Associated, AssignReadsEmptyOnceItsObjectDiesAndNeverKeepsItAlive) {
    auto owner = alloc<NSObject>();
    auto value = alloc<Tracked>();
    kAssignKey.set(*owner, value);
    EXPECT_EQ(kAssignKey.get(*owner), value);

    Weak<Tracked> watch = value;
    value.reset();
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(kAssignKey.get(*owner), nullptr);
    // get turns absence into a null Ref; find tells absence apart from a stored value.
    EXPECT_FALSE(kAssignKey.find(*owner).has_value());
    EXPECT_FALSE(owner->associated(kAssignKey.key()).has_value());

    // The untyped call with a typed Ref behaves the same.
    static const char untypedKey = 0;
    auto other = alloc<Tracked>();
    owner->setAssociated(&untypedKey, other, AssocPolicy::Assign);
    // The cast names Ref<NSObject> because any_cast needs the exact held type: a Ref<Tracked>
    // passed in is held as the base Ref.
    EXPECT_EQ(std::any_cast<Ref<NSObject>>(owner->associated(&untypedKey)), other);
    Weak<Tracked> watchOther = other;
    other.reset();
    EXPECT_TRUE(watchOther.expired());
    EXPECT_FALSE(owner->associated(&untypedKey).has_value());
}

TEST(Associated, ReplacingRemovingAndSettingNilReleaseTheOldValue) {
    auto owner = alloc<NSObject>();
    auto first = alloc<Tracked>();
    Weak<Tracked> watchFirst = first;
    // Moving leaves the owner with the sole strong reference, so the replacement below must end
    // the object.
    kStrongKey.set(*owner, std::move(first));

    kStrongKey.set(*owner, alloc<Tracked>());
    EXPECT_TRUE(watchFirst.expired()) << "replaced value released";

    // The Ref returned by get is a temporary that dies with this statement, leaving just the Weak.
    Weak<Tracked> watchSecond = kStrongKey.get(*owner);
    kStrongKey.remove(*owner);
    EXPECT_TRUE(watchSecond.expired()) << "removed value released";
    EXPECT_EQ(kStrongKey.get(*owner), nullptr);

    kTitleKey.set(*owner, "title");
    EXPECT_EQ(kTitleKey.get(*owner), "title");
    owner->setAssociated(kTitleKey.key(), std::any{});  // nil
    EXPECT_FALSE(kTitleKey.find(*owner).has_value());
    EXPECT_EQ(kTitleKey.get(*owner), "");
}

TEST(Associated, KeysAreDistinctAndValuesOfAnotherTypeReadAsAbsent) {
    auto owner = alloc<NSObject>();
    const AssociatedKey<std::string> otherKey;
    kTitleKey.set(*owner, "a");
    otherKey.set(*owner, "b");
    EXPECT_EQ(kTitleKey.get(*owner), "a");
    EXPECT_EQ(otherKey.get(*owner), "b");

    // The untyped API stores anything; the typed reader refuses a wrong type.
    owner->setAssociated(kTitleKey.key(), std::any(42));
    EXPECT_FALSE(kTitleKey.find(*owner).has_value());
    EXPECT_EQ(std::any_cast<int>(owner->associated(kTitleKey.key())), 42);
    EXPECT_FALSE(owner->associated(nullptr).has_value());
}

TEST(Associated, ConcurrentWritersAndReadersOnOneOwner) {
    auto owner = alloc<NSObject>();
    constexpr int kThreads = 4;
    // Each thread has its own key, so its last write, 499, must survive; kTitleKey is contended by
    // all four and its final value is left unchecked.
    static const AssociatedKey<int64_t> keys[kThreads];
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int64_t i = 0; i < 500; ++i) {
                keys[t].set(*owner, i);
                kTitleKey.set(*owner, std::to_string(i));
                (void)kTitleKey.get(*owner);
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(keys[t].get(*owner), 499);
}

}  // namespace
