/*
 * Checks an observer that attaches closures to key paths of Watched objects. Closures built by the
 * fixture's recorder append to one shared vector, so a test sets a property and then reads what
 * arrived, clearing the vector between phases. Bookkeeping is read through per-object metadata
 * records, which list the observed key paths and lose their target once none is left. Weak
 * references show that a target can die after its observation ends.
 */
#include "Vessa/VSAKeyValueObserver/VSAKeyValueObserver.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Kits/Logging/LogCapture.h"
#include "Testing/Harness.h"
#include "Vessa/VSAKeyValueObserver/ObserverFixtures.h"

namespace {

using kits::LogFlag;

struct Call {
    std::string key;
    // True for the call made before the change, false for the one after it.
    bool prior;
    // Whether the std::any carried a value; it is empty in the prior call.
    bool hasNew;
    void* context;
    bool metadataTargetIsObject;
};

class VSAKeyValueObserverTest : public ::testing::Test {
  protected:
    // Declared first, so it is set up before the observer is created and destroyed after it.
    platform::testing::Harness harness;
    kits::testing::LogCapture logs;
    Ref<VSAKeyValueObserver> observer = VSAKeyValueObserver::observer();
    std::vector<Call> calls;

    // Captures the object as a raw pointer, used just for comparison: a Ref inside the closure
    // would be one more owner and could upset the expiry checks. The closure also captures the
    // fixture, so it must not run after the fixture is gone.
    VSAKeyValueObserverExecutor recorder(std::string key, const Ref<NSObject>& object) {
        return [this, key, raw = object.get()](const Ref<VSAKeyValueObserverMetadata>& m,
                                               const std::any& newValue, const KVOChange& change,
                                               void* context) {
            calls.push_back({key, change.isPrior, newValue.has_value(), context,
                             m && m->target().get() == raw});
        };
    }
};

TEST_F(VSAKeyValueObserverTest, EachChangeCallsTheClosureBeforeAndAfter) {
    auto target = alloc<Watched>();
    int ctx = 0;
    observer->observe(target, "name", &ctx, recorder("name", target));
    // This overload takes no context, so its closure receives nullptr.
    observer->observe(target, "age", recorder("age", target));
    target->setName("x");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_TRUE(calls[0].prior);
    EXPECT_FALSE(calls[0].hasNew);
    EXPECT_FALSE(calls[1].prior);
    EXPECT_TRUE(calls[1].hasNew);
    for (auto& c : calls) {
        EXPECT_EQ(c.key, "name");
        EXPECT_EQ(c.context, &ctx);
        EXPECT_TRUE(c.metadataTargetIsObject);
    }
    calls.clear();
    target->setAge(4);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].key, "age");
    EXPECT_EQ(calls[1].context, nullptr);
    // One bookkeeping record per object.
    EXPECT_EQ(observer->metadataCount(), 1u);
    // Both key paths share the object's single record: two observe calls, one record, two entries.
    EXPECT_EQ(observer->metadataForTarget(target.get())->keyPaths().size(), 2u);
}

TEST_F(VSAKeyValueObserverTest, ObservingAgainReplacesTheClosureWithoutDoubleCalls) {
    auto target = alloc<Watched>();
    observer->observe(target, "name", recorder("first", target));
    observer->observe(target, "name", recorder("second", target));
    target->setName("x");
    // One change gives a prior and an after call. Had the first registration survived, there would
    // be four.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].key, "second");
    EXPECT_EQ(calls[1].key, "second");
    // One removal is enough although observe ran twice for this key path.
    observer->removeObserverForTarget(target, "name");
    calls.clear();
    target->setName("y");
    EXPECT_TRUE(calls.empty());
}

TEST_F(VSAKeyValueObserverTest, RemovingTheLastKeyPathReleasesTheTarget) {
    auto target = alloc<Watched>();
    Weak<Watched> weak = target;
    observer->observe(target, "name", recorder("name", target));
    observer->observe(target, "age", recorder("age", target));
    // Holding the record here lets the test query it after the key paths are gone.
    auto record = observer->metadataForTarget(target.get());

    observer->removeObserverForTarget(target, "name");
    // "age" is still observed, so the record keeps its target.
    EXPECT_EQ(record->target(), target);
    target->setName("ignored");
    EXPECT_TRUE(calls.empty());

    // A key path never observed changes nothing.
    observer->removeObserverForTarget(target, "height");
    EXPECT_EQ(record->keyPaths().size(), 1u);

    observer->removeObserverForTarget(target, "age");
    EXPECT_EQ(record->target(), nullptr);
    EXPECT_EQ(observer->metadataCount(), 1u);  // the record itself stays
    // Drops the test's own reference. The record is still held here, so expiry shows that it no
    // longer keeps the object alive.
    target.reset();
    EXPECT_TRUE(weak.expired());
}

TEST_F(VSAKeyValueObserverTest, RemoveAllForTargetAndRemoveAll) {
    auto a = alloc<Watched>();
    auto b = alloc<Watched>();
    observer->observe(a, "name", recorder("a", a));
    observer->observe(a, "age", recorder("a", a));
    observer->observe(b, "name", recorder("b", b));

    observer->removeAllObserversForTarget(a);
    a->setName("x");
    a->setAge(1);
    EXPECT_TRUE(calls.empty());
    // Removing by target empties the record but leaves it findable, whereas removeAllObservers
    // below drops the records themselves.
    EXPECT_EQ(observer->metadataForTarget(a.get())->target(), nullptr);
    b->setName("y");
    // The prior and after calls for b, untouched by the removal for a.
    EXPECT_EQ(calls.size(), 2u);

    observer->removeAllObservers();
    EXPECT_EQ(observer->metadataCount(), 0u);
    calls.clear();
    b->setName("z");
    EXPECT_TRUE(calls.empty());
}

TEST_F(VSAKeyValueObserverTest, DestroyingTheObserverStopsEverythingAndReleasesTargets) {
    auto target = alloc<Watched>();
    Weak<Watched> weak = target;
    observer->observe(target, "name", recorder("name", target));
    // The target outlives the observer here, so teardown has to detach from it; otherwise the next
    // setName would still reach the closure.
    observer.reset();
    target->setName("x");
    EXPECT_TRUE(calls.empty());
    target.reset();
    EXPECT_TRUE(weak.expired());
}

TEST_F(VSAKeyValueObserverTest, MissingTargetOrKeyPathIsLoggedAndIgnored) {
    auto target = alloc<Watched>();
    struct Case {
        const char* name;
        // Deferred so that each call runs inside the loop, after the log has been cleared for its
        // case.
        std::function<void()> act;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"observe without target",
         [&] { observer->observe(nullptr, "name", recorder("", nullptr)); },
         "target cannot be nil"},
        {"observe without key path", [&] { observer->observe(target, "", recorder("", target)); },
         "keyPath cannot be nil"},
        {"remove without target", [&] { observer->removeObserverForTarget(nullptr, "name"); },
         "target cannot be nil"},
        {"remove without key path", [&] { observer->removeObserverForTarget(target, ""); },
         "keyPath cannot be nil"},
        {"remove all without target", [&] { observer->removeAllObserversForTarget(nullptr); },
         "target cannot be nil"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        logs.clear();
        c.act();
        // Comparing the whole list demands exactly one error per case, not merely that the text
        // appears.
        EXPECT_EQ(logs.texts(LogFlag::Error), std::vector<std::string>{c.text});
    }
    // The refused observe calls left no record behind.
    EXPECT_EQ(observer->metadataCount(), 0u);
    target->setName("x");
    EXPECT_TRUE(calls.empty());
}

}  // namespace
