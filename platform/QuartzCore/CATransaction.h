#pragma once
// Transactions group the animations added to layers. Each main run-loop turn
// opens one implicitly when an animation is added or a setting is made
// outside an explicit begin/commit, and commits it at the end of the turn.
// A completion block runs once every animation added inside the transaction
// (nested ones included) has stopped, finished or not; with none, it runs at
// the commit. Main thread only: off it the calls are reported and dropped.
#include <functional>
#include <memory>
#include <vector>

class CATransaction {
  public:
    static void begin();
    static void commit();

    // Of the innermost open transaction (opening the implicit one).
    static void setCompletionBlock(std::function<void()> block);
    static std::function<void()> completionBlock();
    // Recorded for the screens that ask; layers here have no implicit
    // actions to turn off.
    static void setDisableActions(bool disable);
    static bool disableActions();
    // 0.25 unless set.
    static void setAnimationDuration(double seconds);
    static double animationDuration();
};

namespace platform::detail {

// One transaction: counts the animations still running that were added
// while it was open, and runs its completion when it has been committed
// and the count is zero.
class TransactionGroup {
  public:
    explicit TransactionGroup(bool implicit) : implicit_(implicit) {}
    bool isImplicit() const { return implicit_; }
    void animationAdded() { ++pending_; }
    // One of its animations stopped.
    void animationStopped();
    void commit();

    std::function<void()> completion;
    bool disableActions = false;
    double animationDuration = 0.25;

  private:
    void finishIfDone();
    bool implicit_;
    bool committed_ = false;
    bool completed_ = false;
    int pending_ = 0;
};

// The transactions open now, outermost first; opens the implicit one when
// none is (main thread only).
std::vector<std::shared_ptr<TransactionGroup>> openTransactions();

}  // namespace platform::detail
