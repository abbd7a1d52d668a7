/*
 * Checks when a transaction's completion block runs: once the animations added inside it have
 * finished or been removed, or at the commit when there were none. Tests set completion blocks
 * made by note(), which append a word to the fixture's log, then move time with advance() or drain
 * pending work with runUntilIdle() and compare the log. Since the log keeps the order of its
 * entries, it also shows which of two nested completions came first.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "AnimationTestSupport.h"
#include "QuartzCore/CABasicAnimation.h"
#include "QuartzCore/CALayer.h"
#include "QuartzCore/CATransaction.h"
#include "Testing/Harness.h"

namespace {

using animtest::StopRecorder;
using platform::testing::advance;
using platform::testing::runUntilIdle;

// The tests depend on the duration, in seconds, and on the optional delegate; the animated values
// themselves are not checked.
Ref<CABasicAnimation> move(double duration, const Ref<CAAnimationDelegate>& delegate = nullptr) {
    auto anim = CABasicAnimation::animationWithKeyPath("position.x");
    anim->setFromValue(0.0);
    anim->setToValue(10.0);
    anim->setDuration(duration);
    anim->setDelegate(delegate);
    return anim;
}

class CATransactionTest : public ::testing::Test {
  protected:
    platform::testing::Harness harness;
    std::vector<std::string> log;
    // The block copies the word but holds a plain pointer to the fixture, so it must not run after
    // the fixture is gone.
    std::function<void()> note(std::string what) {
        return [this, what] { log.push_back(what); };
    }
};

TEST_F(CATransactionTest, CompletionWaitsForEveryAnimationOfTheTransaction) {
    auto a = alloc<CALayer>();
    auto b = alloc<CALayer>();
    auto rec = std::make_shared<StopRecorder>();
    CATransaction::begin();
    CATransaction::setCompletionBlock(note("done"));
    a->addAnimation(move(1, rec), "m");
    // The shared key does not make this replace the first animation, because keys belong to a
    // layer and these are two layers.
    b->addAnimation(move(2, rec), "m");
    CATransaction::commit();
    // An animation added after the commit is not waited for.
    a->addAnimation(move(5), "late");

    // At 1.5 s only the 1 s animation has ended; the further 0.5 s reaches the end of the 2 s one
    // exactly.
    advance(1.5);
    EXPECT_EQ(rec->stops.size(), 1u);
    EXPECT_TRUE(log.empty());
    advance(0.5);
    EXPECT_EQ(rec->stops.size(), 2u) << "delegates hear their stop before the completion runs";
    EXPECT_EQ(log, std::vector<std::string>{"done"});
    // The clock now stands at 7 s, past the end of the late 5 s animation, and the completion has
    // not run a second time.
    advance(5);
    EXPECT_EQ(log.size(), 1u);
}

TEST_F(CATransactionTest, CompletionRunsWhenAnimationsAreRemovedToo) {
    auto layer = alloc<CALayer>();
    CATransaction::begin();
    CATransaction::setCompletionBlock(note("done"));
    layer->addAnimation(move(1), "a");
    layer->addAnimation(move(1), "b");
    CATransaction::commit();
    // Removal counts as an end, so one of the two animations is settled without any time passing.
    layer->removeAnimationForKey("a");
    runUntilIdle();
    EXPECT_TRUE(log.empty()) << "b still runs";
    layer->addAnimation(move(1), "b");  // replaced: b stopped, the new one is outside
    runUntilIdle();
    EXPECT_EQ(log, std::vector<std::string>{"done"});
}

TEST_F(CATransactionTest, WithoutAnimationsTheCompletionRunsAtTheCommit) {
    CATransaction::begin();
    CATransaction::setCompletionBlock(note("outer"));
    CATransaction::begin();
    CATransaction::setCompletionBlock(note("inner"));
    CATransaction::commit();
    EXPECT_EQ(log, std::vector<std::string>{"inner"});
    CATransaction::commit();
    EXPECT_EQ(log, (std::vector<std::string>{"inner", "outer"}));
}

TEST_F(CATransactionTest, AnOuterTransactionWaitsForItsInnerOnesAnimations) {
    auto layer = alloc<CALayer>();
    CATransaction::begin();
    CATransaction::setCompletionBlock(note("outer"));
    CATransaction::begin();
    CATransaction::setCompletionBlock(note("inner"));
    layer->addAnimation(move(1), "a");
    CATransaction::commit();
    CATransaction::commit();
    runUntilIdle();
    EXPECT_TRUE(log.empty());
    // One animation holds back both completions, and they become due together: the inner one goes
    // first.
    advance(1);
    EXPECT_EQ(log, (std::vector<std::string>{"inner", "outer"}));
}

TEST_F(CATransactionTest, TheImplicitTransactionCommitsAtTheEndOfTheTurn) {
    auto layer = alloc<CALayer>();
    // Outside any begin: the settings go to this turn's implicit transaction.
    CATransaction::setCompletionBlock(note("turn"));
    CATransaction::setDisableActions(true);
    CATransaction::setAnimationDuration(0.4);
    EXPECT_TRUE(CATransaction::disableActions());
    EXPECT_EQ(CATransaction::animationDuration(), 0.4);
    layer->addAnimation(move(1), "a");
    runUntilIdle();
    EXPECT_TRUE(log.empty());
    advance(1);
    EXPECT_EQ(log, std::vector<std::string>{"turn"});
    // The next turn starts afresh.
    EXPECT_FALSE(CATransaction::disableActions());
    EXPECT_EQ(CATransaction::animationDuration(), 0.25);
    runUntilIdle();

    // With nothing added, the completion runs when the turn ends.
    CATransaction::setCompletionBlock(note("empty turn"));
    // Still only the entry from the earlier turn: setting a block does not run it.
    EXPECT_EQ(log.size(), 1u);
    animtest::oneTurn();
    EXPECT_EQ(log.back(), "empty turn");
}

TEST_F(CATransactionTest, AnUnmatchedCommitChangesNothing) {
    CATransaction::setCompletionBlock(note("turn"));
    CATransaction::commit();  // logged and ignored: the implicit one stays open
    EXPECT_TRUE(log.empty());
    runUntilIdle();
    EXPECT_EQ(log, std::vector<std::string>{"turn"});
}

}  // namespace
