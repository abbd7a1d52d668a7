/*
 * Turns the touches delivered by the gesture arena into a state machine and calls target-action
 * pairs as it moves. setState is the gate: a start from Possible must pass the delegate, the
 * touched views and the failure requirements, and then it fails, waits in pending_ or goes on to
 * enterState. enterState stores the state, lets the arena arbitrate and then sends the actions.
 * retryPending resumes a waiting start, and arenaReset brings the recogniser back to Possible when
 * the gesture is over.
 */
#include "UIKit/UIGestureRecognizer.h"

#include <algorithm>

#include "Core/MainThreadChecker.h"
#include "UIKit/UIGestureArena.h"
#include "UIKit/UITouch.h"
#include "UIKit/UIWindow.h"

using State = UIGestureRecognizerState;

UIGestureRecognizer::~UIGestureRecognizer() = default;

void UIGestureRecognizer::addPair(platform::detail::TargetAction pair) {
    if (PF_REQUIRE_MAIN("UIGestureRecognizer.addTarget")) return;
    pairs_.push_back(std::move(pair));
}

void UIGestureRecognizer::removePairs(const NSObject* target, const std::string& key) {
    if (PF_REQUIRE_MAIN("UIGestureRecognizer.removeTarget")) return;
    std::erase_if(pairs_, [&](const platform::detail::TargetAction& p) {
        return p.target.lock().get() == target && p.actionKey == key;
    });
}

void UIGestureRecognizer::removeTarget(const Ref<NSObject>& target) {
    if (PF_REQUIRE_MAIN("UIGestureRecognizer.removeTarget")) return;
    if (!target) {
        pairs_.clear();
        return;
    }
    std::erase_if(
        pairs_, [&](const platform::detail::TargetAction& p) { return p.target.lock() == target; });
}

void UIGestureRecognizer::setEnabled(bool enabled) {
    if (PF_REQUIRE_MAIN("UIGestureRecognizer.setEnabled")) return;
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    if (enabled) return;
    // A Possible recogniser outside a gesture is left alone: Failed is undone by arenaReset, which
    // the arena calls on its members.
    if (state_ == State::Began || state_ == State::Changed)
        setState(State::Cancelled);
    else if (state_ == State::Possible && !arena_.expired())
        setState(State::Failed);
}

void UIGestureRecognizer::setCancelsTouchesInView(bool cancels) {
    if (PF_REQUIRE_MAIN("UIGestureRecognizer.setCancelsTouchesInView")) return;
    cancelsTouchesInView_ = cancels;
}

void UIGestureRecognizer::setDelegate(Weak<UIGestureRecognizerDelegate> delegate) {
    if (PF_REQUIRE_MAIN("UIGestureRecognizer.setDelegate")) return;
    delegate_ = std::move(delegate);
}

void UIGestureRecognizer::requireGestureRecognizerToFail(const Ref<UIGestureRecognizer>& other) {
    if (PF_REQUIRE_MAIN("UIGestureRecognizer.requireGestureRecognizerToFail")) return;
    if (!other || other.get() == this) return;
    // Held weakly, so a requirement does not keep the other recogniser alive; requirementStatus
    // skips one that is gone.
    failureRequirements_.push_back(other);
}

CGPoint UIGestureRecognizer::locationInView(const Ref<UIView>& view) const {
    auto window = lastWindow_.lock();
    CGPoint p = lastWindowPoint_;
    // Touches at (10, 20) and (30, 40) give (20, 30). With none left, the point saved by the last
    // deliver is used, which also avoids dividing by zero.
    if (!touches_.empty()) {
        p = CGPointZero;
        for (const auto& t : touches_) {
            const CGPoint q = t->locationInView(nullptr);
            p.x += q.x;
            p.y += q.y;
        }
        p.x /= static_cast<CGFloat>(touches_.size());
        p.y /= static_cast<CGFloat>(touches_.size());
    }
    if (!view || !window) return p;
    return view->convertPointFromView(p, window);
}

bool UIGestureRecognizer::isTerminal() const {
    return state_ == State::Ended || state_ == State::Cancelled || state_ == State::Failed;
}

bool UIGestureRecognizer::requiresToFail(const UIGestureRecognizer& other) const {
    return std::any_of(
        failureRequirements_.begin(), failureRequirements_.end(),
        [&](const Weak<UIGestureRecognizer>& w) { return w.lock().get() == &other; });
}

int UIGestureRecognizer::requirementStatus() const {
    auto arena = arena_.lock();
    int status = 0;
    for (const auto& w : failureRequirements_) {
        auto other = w.lock();
        // One that is not part of this gesture cannot stand in the way.
        if (!other || other->arena_.lock() != arena || !other->enabled_) continue;
        switch (other->state_) {
            case State::Failed:
            case State::Cancelled:
                break;
            case State::Began:
            case State::Changed:
            case State::Ended:
                // One recognised requirement decides at once, even if an earlier one was Possible
                // and had set status to 1.
                return 2;
            case State::Possible:
                status = 1;
                break;
        }
    }
    return status;
}

void UIGestureRecognizer::setState(State state) {
    if (PF_REQUIRE_MAIN("UIGestureRecognizer.setState")) return;
    // Ended counts as a start too, because a discrete gesture such as a tap goes there straight
    // from Possible.
    const bool starting =
        state_ == State::Possible && !pending_ && (state == State::Began || state == State::Ended);
    if (starting) {
        auto d = delegate();
        if (d && !d->gestureRecognizerShouldBegin(*this).value_or(true)) {
            enterState(State::Failed);
            return;
        }
        // The hit view of each tracked touch has a veto as well, which is how an enabled control
        // refuses an ancestor's tap.
        for (const auto& touch : touches_) {
            const auto hit = touch->view();
            if (hit && !hit->gestureRecognizerShouldBegin(*this)) {
                enterState(State::Failed);
                return;
            }
        }
        const int req = requirementStatus();
        if (req == 2) {
            enterState(State::Failed);
            return;
        }
        if (req == 1) {
            // state_ stays Possible and no action is sent while the wish waits. Later wishes
            // overwrite it: Began then Changed keeps Began, and a following Ended leaves Ended, so
            // the targets then hear Ended alone.
            pending_ = state;
            return;
        }
    } else if (pending_ && state != State::Failed && state != State::Cancelled) {
        // Still waiting: a continuous gesture keeps its latest wish.
        pending_ = state == State::Changed ? State::Began : state;
        return;
    }
    // Failing or cancelling during the wait drops the wish, so retryPending cannot revive it.
    pending_.reset();
    enterState(state);
}

void UIGestureRecognizer::retryPending() {
    if (!pending_ || state_ != State::Possible) return;
    const int req = requirementStatus();
    if (req == 1) return;
    const State wanted = *pending_;
    // Cleared before entering the state, because failing here makes the arena visit its waiting
    // members again, and this one must no longer count as waiting. The delegate and the views are
    // not asked a second time.
    pending_.reset();
    enterState(req == 2 ? State::Failed : wanted);
}

void UIGestureRecognizer::enterState(State state) {
    // A repeated Changed passes, so each move sends its actions; other repeats do nothing.
    if (state_ == state && state != State::Changed) return;
    // An action may release the last outside reference to this recogniser while it is still
    // running.
    const Ref<UIGestureRecognizer> keep =
        std::static_pointer_cast<UIGestureRecognizer>(shared_from_this());
    state_ = state;
    auto arena = arena_.lock();
    // Holds off settle until the actions are sent; otherwise failing the losers could end the
    // gesture and reset this one to Possible before its targets read the state.
    if (arena) arena->enter();
    // Failing sends no actions; it gives the waiting members a chance to go on.
    if (state == State::Failed) {
        if (arena) arena->didFail(*this);
    } else {
        if ((state == State::Began || state == State::Ended) && arena)
            arena->didBeginOrRecognize(*this);
        // The arbitration above may not have changed this one's state.
        if (state_ == state && state != State::Possible)
            platform::detail::sendTargetActions(pairs_, *this);
    }
    if (arena) arena->leave();
}

void UIGestureRecognizer::deliver(UITouch& touch, UIEvent* event) {
    const Ref<UITouch> t = std::static_pointer_cast<UITouch>(touch.shared_from_this());
    lastWindow_ = touch.window();
    // Recorded before the hooks run, so locationInView still has a point after the last finger
    // lifts.
    lastWindowPoint_ = touch.locationInView(nullptr);
    const std::vector<Ref<UITouch>> one{t};
    switch (touch.phase()) {
        case UITouchPhase::Began:
            // Added before the hook, while the lift and cancel cases erase after theirs: in
            // touchesEnded the lifting finger still counts, so numberOfTouches is 1 for a single
            // one.
            touches_.push_back(t);
            touchesBegan(one, event);
            break;
        case UITouchPhase::Moved:
        case UITouchPhase::Stationary:
            touchesMoved(one, event);
            break;
        case UITouchPhase::Ended:
            touchesEnded(one, event);
            std::erase(touches_, t);
            break;
        case UITouchPhase::Cancelled:
            touchesCancelled(one, event);
            std::erase(touches_, t);
            break;
    }
}

void UIGestureRecognizer::arenaReset() {
    touches_.clear();
    pending_.reset();
    arena_.reset();
    // Set directly, not through setState, so no checks, arbitration or actions run. The subclass
    // hook comes last and finds a Possible recogniser without touches or arena.
    state_ = State::Possible;
    reset();
}
