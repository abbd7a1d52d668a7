#pragma once
// Delayed calls on an object (performSelector:afterDelay: and its cancel):
// a timer on the main run loop that calls `fn` unless the target died or
// the request was cancelled. The target is held weakly.
#include <functional>
#include <memory>

#include "Core/NSObject.h"

class DelayedPerform {
  public:
    DelayedPerform() = default;
    // Skips the call if it has not run yet. Safe to call more than once.
    void cancel();
    // True until the call ran, was skipped or was cancelled.
    bool isPending() const;

    struct State;

  private:
    friend DelayedPerform performAfterDelay(const Ref<NSObject>&, double, std::function<void()>);
    explicit DelayedPerform(std::shared_ptr<State> s) : state_(std::move(s)) {}
    std::shared_ptr<State> state_;
};

// Calls `fn` on the main loop `seconds` from now if `target` is still
// alive. A nullptr target does nothing and returns an empty handle.
DelayedPerform performAfterDelay(const Ref<NSObject>& target, double seconds,
                                 std::function<void()> fn);
// Cancels every pending delayed call made for `target`.
void cancelPreviousPerformRequests(const NSObject* target);
