#include "Foundation/RunLoop/DelayedPerform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Testing/Harness.h"

namespace {

using platform::testing::advance;

class Target : public NSObject {
    PF_CLASS(Target, NSObject)
};

class DelayedPerformTest : public ::testing::Test {
  protected:
    platform::testing::Harness harness;
};

// Each case schedules the same two calls on one target (0.25 s and 2 s) and
// one call on a bystander, then interferes in one way before time runs.
TEST_F(DelayedPerformTest, CallsRunUnlessCancelledOrTheirTargetDied) {
    struct Case {
        const char* name;
        std::function<void(Ref<Target>&, DelayedPerform&, DelayedPerform&)> interfere;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"untouched", [](auto&, auto&, auto&) {}, {"short", "other", "long"}},
        {"cancel one handle",
         [](auto&, auto& shortCall, auto&) { shortCall.cancel(); },
         {"other", "long"}},
        {"cancel twice is harmless",
         [](auto&, auto&, auto& longCall) {
             longCall.cancel();
             longCall.cancel();
         },
         {"short", "other"}},
        {"cancel all of the target",
         [](auto& target, auto&, auto&) { cancelPreviousPerformRequests(target.get()); },
         {"other"}},
        {"target died", [](auto& target, auto&, auto&) { target.reset(); }, {"other"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> log;
        auto target = alloc<Target>();
        auto bystander = alloc<Target>();
        auto shortCall = performAfterDelay(target, 0.25, [&] { log.push_back("short"); });
        auto longCall = performAfterDelay(target, 2, [&] { log.push_back("long"); });
        performAfterDelay(bystander, 1, [&] { log.push_back("other"); });
        c.interfere(target, shortCall, longCall);
        advance(0.2);
        EXPECT_TRUE(log.empty()) << "nothing is due before 0.25 s";
        advance(3);
        EXPECT_EQ(log, c.expected);
        EXPECT_FALSE(shortCall.isPending());
        EXPECT_FALSE(longCall.isPending());
    }
}

TEST_F(DelayedPerformTest, NullTargetDoesNothing) {
    bool ran = false;
    auto call = performAfterDelay(nullptr, 0, [&] { ran = true; });
    EXPECT_FALSE(call.isPending());
    call.cancel();
    cancelPreviousPerformRequests(nullptr);
    advance(1);
    EXPECT_FALSE(ran);
}

// The pending call does not keep its target alive, and keeps it alive
// while it runs.
TEST_F(DelayedPerformTest, HoldsTheTargetWeaklyUntilTheCallRuns) {
    auto target = alloc<Target>();
    Weak<Target> weak = target;
    bool aliveDuringCall = false;
    auto call = performAfterDelay(target, 1, [&] { aliveDuringCall = !weak.expired(); });
    EXPECT_TRUE(call.isPending());
    EXPECT_EQ(target.use_count(), 1);
    advance(1);
    EXPECT_TRUE(aliveDuringCall);
    EXPECT_FALSE(call.isPending());
}

}  // namespace
