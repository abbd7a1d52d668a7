/*
 * Lets a gesture steer an animator's transition. Starting records the animator's changes instead
 * of playing them; each update then shows the moment of that recording matching the percentage,
 * and finish or cancel plays the rest forwards or backwards. When that ends, the recorded
 * completions run and the object is ready for another transition. Updates, finish and cancel may
 * come before the start: percent_ and ending_ remember them, and the start applies them. A set
 * context_ marks a transition in progress.
 */
#include "UIKit/UIPercentDrivenInteractiveTransition.h"

#include <algorithm>
#include <cmath>

#include "Core/MainThreadChecker.h"
#include "Dispatch/Dispatch.h"
#include "Foundation/NSLog.h"
#include "QuartzCore/CABasicAnimation.h"
#include "QuartzCore/CALayer.h"
#include "QuartzCore/CATransaction.h"
#include "UIKit/UIView.h"

#define PF_INTERACTION_MUTATOR(op) \
    if (PF_REQUIRE_MAIN(op)) return

using platform::uikit::UIViewRecordedChange;

namespace {

// How far into its own animation `change` is when the recorded timeline
// stands at `time` seconds, after its curve.
CAAnimationValue valueAt(const UIViewRecordedChange& change, double time) {
    // A change without duration counts as done at once. Otherwise, with delay 0.1 and duration
    // 0.4, time 0.2 gives 0.25; times before the delay clamp to 0 and show the `from` value.
    double fraction = 1;
    if (change.duration > 0)
        fraction = std::clamp((time - change.delay) / change.duration, 0.0, 1.0);
    auto anim = CABasicAnimation::animationWithKeyPath(change.keyPath);
    anim->setFromValue(change.from);
    anim->setToValue(change.to);
    anim->setTimingFunction(change.timing);
    return anim->valueAt({fraction, fraction * change.duration}, change.to).value_or(change.to);
}

}  // namespace

UIPercentDrivenInteractiveTransition::~UIPercentDrivenInteractiveTransition() = default;

void UIPercentDrivenInteractiveTransition::setCompletionSpeed(double speed) {
    PF_INTERACTION_MUTATOR("UIPercentDrivenInteractiveTransition.setCompletionSpeed");
    // Written as a negation so that NaN is refused along with zero and negatives; play divides by
    // this value.
    if (!(speed > 0)) {
        NSLog("UIPercentDrivenInteractiveTransition: completionSpeed %g refused", speed);
        return;
    }
    completionSpeed_ = speed;
}

void UIPercentDrivenInteractiveTransition::startInteractiveTransition(
    const Ref<UIViewControllerContextTransitioning>& context,
    const Ref<UIViewControllerAnimatedTransitioning>& animator) {
    PF_INTERACTION_MUTATOR("UIPercentDrivenInteractiveTransition.startInteractiveTransition");
    if (!context || !animator) return;
    if (context_) {
        NSLog("UIPercentDrivenInteractiveTransition: already driving a transition");
        return;
    }
    context_ = context;
    animator_ = animator;
    // Only the recording state is cleared: percent_ and ending_ may already hold what the gesture
    // did before the start.
    recording_ = {};
    playing_ = false;
    duration_ = animator->transitionDuration(context);
    {
        // The braces end the recording before showAt adds its own animations.
        platform::uikit::UIViewAnimationRecordingScope scope(recording_);
        animator->animateTransition(context);
    }
    // The model holds the end values now; show where the finger is.
    showAt(percent_);
    context->updateInteractiveTransition(percent_);
    if (ending_ != Ending::None) play(ending_);
}

void UIPercentDrivenInteractiveTransition::updateInteractiveTransition(double percentComplete) {
    PF_INTERACTION_MUTATOR("UIPercentDrivenInteractiveTransition.updateInteractiveTransition");
    // Once an ending is chosen the percentage is frozen, as play measures the remaining time from
    // it.
    if (ending_ != Ending::None) return;
    percent_ = std::isfinite(percentComplete) ? std::clamp(percentComplete, 0.0, 1.0) : 0.0;
    if (!context_) return;
    showAt(percent_);
    context_->updateInteractiveTransition(percent_);
}

void UIPercentDrivenInteractiveTransition::finishInteractiveTransition() {
    PF_INTERACTION_MUTATOR("UIPercentDrivenInteractiveTransition.finishInteractiveTransition");
    if (ending_ != Ending::None) return;
    ending_ = Ending::Finish;
    if (context_) play(ending_);
}

void UIPercentDrivenInteractiveTransition::cancelInteractiveTransition() {
    PF_INTERACTION_MUTATOR("UIPercentDrivenInteractiveTransition.cancelInteractiveTransition");
    if (ending_ != Ending::None) return;
    ending_ = Ending::Cancel;
    if (context_) play(ending_);
}

void UIPercentDrivenInteractiveTransition::showAt(double percent) {
    const double time = percent * recording_.totalDuration();
    for (const auto& change : recording_.changes) {
        const auto view = change.view.lock();
        if (!view) continue;
        // Held still: it never ends by itself and is replaced at the next
        // update, or by the playing after finish or cancel.
        const CAAnimationValue value = valueAt(change, time);
        auto hold = CABasicAnimation::animationWithKeyPath(change.keyPath);
        hold->setFromValue(value);
        hold->setToValue(value);
        hold->setDuration(1);
        hold->setRepeatCount(HUGE_VALF);
        // Keyed by the property's path, so the next hold or the final move takes this one's place.
        view->layer()->addAnimation(hold, change.keyPath);
    }
}

void UIPercentDrivenInteractiveTransition::play(Ending ending) {
    if (playing_) return;
    playing_ = true;
    const bool finishing = ending == Ending::Finish;
    // The context hears the outcome before anything plays, so a recorded completion that asks
    // transitionWasCancelled gets the right answer.
    if (finishing)
        context_->finishInteractiveTransition();
    else
        context_->cancelInteractiveTransition();

    const double total = recording_.totalDuration();
    const double now = percent_ * total;
    // With a total of 0.35 s at 40 percent, 0.14 s have passed: finishing takes the other 0.21 s,
    // cancelling 0.14 s, and a completionSpeed of 2 halves either.
    const double seconds = (finishing ? total - now : now) / completionSpeed_;
    // Captured by the callbacks below, so this object lives until playingEnded has run.
    const auto keep =
        std::static_pointer_cast<UIPercentDrivenInteractiveTransition>(shared_from_this());

    if (!finishing) {
        // Back to where the transition started: the earliest change of a
        // property says what it was.
        for (auto it = recording_.changes.rbegin(); it != recording_.changes.rend(); ++it) {
            const auto view = it->view.lock();
            if (!view) continue;
            // Recording left the end values in the model, so they are written back here. Going
            // backwards lets the earliest change write last: for 1 to 0.5, then 0.5 to 0, the
            // property ends at 1.
            platform::detail::setLayerValue(*view->layer(), it->keyPath, it->from);
            if (it->keyPath == "bounds") view->setNeedsLayout();
        }
    }
    std::vector<std::pair<Ref<UIView>, Ref<CABasicAnimation>>> moves;
    for (const auto& change : recording_.changes) {
        const auto view = change.view.lock();
        if (!view) continue;
        // Finishing at 100 percent or cancelling at 0 leaves nothing to play. The endless hold
        // must still go, or it would keep covering the model value.
        if (seconds <= 0) {
            view->layer()->removeAnimationForKey(change.keyPath);
            continue;
        }
        auto move = CABasicAnimation::animationWithKeyPath(change.keyPath);
        move->setFromValue(valueAt(change, now));
        move->setToValue(finishing ? change.to : change.from);
        move->setDuration(seconds);
        move->setTimingFunction(
            CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseOut));
        moves.emplace_back(view, move);
    }
    if (moves.empty()) {
        // Deferred even with nothing to animate, so the completions do not run inside the caller's
        // finish or cancel.
        dispatch_async(dispatch_get_main_queue(), [keep] { keep->playingEnded(); });
        return;
    }
    CATransaction::begin();
    // Set before the animations are added, because the block covers only those added after it.
    CATransaction::setCompletionBlock([keep] { keep->playingEnded(); });
    for (const auto& [view, move] : moves) view->layer()->addAnimation(move, move->keyPath());
    CATransaction::commit();
}

void UIPercentDrivenInteractiveTransition::playingEnded() {
    // The next transition may start from inside the completions.
    auto completions = std::move(recording_.completions);
    // Recording, context and flags are cleared before any completion runs; otherwise a start from
    // inside one would be refused as already driving. The locals keep the context and animator
    // alive until the completions are done.
    recording_ = {};
    const auto context = std::move(context_);
    const auto animator = std::move(animator_);
    context_ = nullptr;
    animator_ = nullptr;
    playing_ = false;
    // Ready to drive another transition.
    ending_ = Ending::None;
    percent_ = 0;
    // The completions get true after a cancel as well; the outcome is read from the context.
    for (auto& done : completions)
        if (done) done(true);
    (void)context;
    (void)animator;
}
