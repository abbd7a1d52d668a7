/*
 * Checks two observer objects that each wrap one closure: one listens for a named notification,
 * the other for changes to one key path of one target. Either stops when disposed or when its last
 * owner lets go, and a VSAObserverBag can be that owner. The tests post or set a value, count what
 * the closure heard, end the observation and repeat the action to see that the count stays put.
 */
#include "Vessa/VSAKeyValueObserver/VSANotificationObserver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Testing/Harness.h"
#include "Vessa/VSAKeyValueObserver/ObserverFixtures.h"
#include "Vessa/VSAKeyValueObserver/VSASingleKeyValueObserver.h"

namespace {

class ObserverTest : public ::testing::Test {
  protected:
    platform::testing::Harness harness;
    Ref<NSNotificationCenter> center = NSNotificationCenter::defaultCenter();
};

TEST_F(ObserverTest, NotificationObserverFiltersByNameAndSourceUntilDisposed) {
    auto sender = alloc<Watched>();
    auto stranger = alloc<Watched>();
    struct Case {
        const char* name;
        // Null accepts posts from any sender, including posts that have none.
        Ref<NSObject> source;
        std::vector<std::string> heard;  // of the posts below, in order
    };
    const std::vector<Case> cases = {
        {"any sender", nullptr, {"from sender", "from stranger", "no sender"}},
        {"one sender", sender, {"from sender"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> heard;
        auto observer = VSANotificationObserver::observerWithName(
            "kNetworkChanged", c.source,
            [&](const NSNotification& note) { heard.push_back(note.userInfo.value("tag", "")); });
        center->postNotificationName("kNetworkChanged", sender, {{"tag", "from sender"}});
        center->postNotificationName("kNetworkChanged", stranger, {{"tag", "from stranger"}});
        center->postNotificationName("kNetworkChanged", nullptr, {{"tag", "no sender"}});
        // Not heard in either case: the name has to match even when any sender is accepted.
        center->postNotificationName("kOther", sender, {{"tag", "other name"}});
        EXPECT_EQ(heard, c.heard);

        observer->dispose();
        EXPECT_TRUE(observer->disposed());
        observer->dispose();  // a second dispose does nothing
        center->postNotificationName("kNetworkChanged", sender, {{"tag", "after dispose"}});
        EXPECT_EQ(heard, c.heard);
    }
}

TEST_F(ObserverTest, ObserverLivesInItsHostAndStopsWhenDestroyed) {
    int calls = 0;
    VSAObserverBag bag;
    Weak<VSANotificationObserver> weak;
    {
        auto observer = VSANotificationObserver::observerWithName(
            "kPing", nullptr, [&](const NSNotification&) { ++calls; });
        // Hands ownership to the bag, so the observer survives the end of this block, where the
        // local reference goes away.
        observer->host(bag);
        weak = observer;
    }
    center->postNotificationName("kPing", nullptr);
    EXPECT_EQ(calls, 1);
    // The bag held the last reference, so clearing it destroys the observer and ends delivery
    // without a dispose call.
    bag.clear();
    EXPECT_TRUE(weak.expired());
    center->postNotificationName("kPing", nullptr);
    EXPECT_EQ(calls, 1);
}

TEST_F(ObserverTest, SingleKeyValueObserverSeesOnlyItsKeyWithNewAndOldValues) {
    auto target = alloc<Watched>();
    std::vector<std::pair<std::string, std::string>> changes;  // new, old
    auto observer = VSASingleKeyValueObserver::observerWithKeyPath(
        "name", target, [&](const std::any& n, const std::any& o) {
            // any_cast throws on an empty std::any or another type, so both values must be present
            // as strings in every call.
            changes.emplace_back(std::any_cast<std::string>(n), std::any_cast<std::string>(o));
        });
    target->setAge(3);
    EXPECT_TRUE(changes.empty());
    target->setName("a");
    target->setName("b");
    // One entry per change, not a prior and after pair: setting "b" over "a" gives {"b", "a"}.
    EXPECT_EQ(changes, (std::vector<std::pair<std::string, std::string>>{{"a", ""}, {"b", "a"}}));

    observer->dispose();
    observer->dispose();
    target->setName("c");
    EXPECT_EQ(changes.size(), 2u);
}

TEST_F(ObserverTest, SingleKeyValueObserverHoldsItsTargetAndDisposesWhenDestroyed) {
    int calls = 0;
    auto target = alloc<Watched>();
    Weak<Watched> weakTarget = target;
    VSAObserverBag bag;
    // The returned reference is a temporary, so host has to be chained in the same statement;
    // otherwise the observer would be destroyed at the semicolon.
    VSASingleKeyValueObserver::observerWithKeyPath(
        "age", target, [&](const std::any&, const std::any&) { ++calls; })
        ->host(bag);
    // A second reference, needed to go on changing the property once the first is reset.
    auto keep = target;
    target.reset();
    EXPECT_FALSE(weakTarget.expired());
    keep->setAge(1);
    EXPECT_EQ(calls, 1);
    bag.clear();
    // The target is still alive, so an unchanged count shows that clearing the bag ended the
    // observation.
    keep->setAge(2);
    EXPECT_EQ(calls, 1);
    // The test's last reference; expiry then shows that the destroyed observer left no owner
    // behind.
    keep.reset();
    EXPECT_TRUE(weakTarget.expired());
}

}  // namespace
