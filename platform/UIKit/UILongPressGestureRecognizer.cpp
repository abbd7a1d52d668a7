/*
 * Recognises a finger held nearly still for a set time. touchesBegan records the start point and
 * starts a timer; if the state is still Possible when it fires, the gesture begins. Moving too far
 * or lifting first fails it, and after that point moves report Changed and lifting reports Ended.
 */
#include "UIKit/UILongPressGestureRecognizer.h"

#include <cmath>

#include "Core/MainThreadChecker.h"
#include "UIKit/UIKitDefaults.h"
#include "UIKit/UITouch.h"

using State = UIGestureRecognizerState;

UILongPressGestureRecognizer::UILongPressGestureRecognizer()
    : minimumPressDuration_(platform::uikit::kLongPressMinimumDuration),
      allowableMovement_(platform::uikit::kLongPressAllowableMovement) {}

UILongPressGestureRecognizer::~UILongPressGestureRecognizer() {
    pressTimer_.cancel();
}

// Negative values become 0. A timer already running keeps the delay it was started with.
void UILongPressGestureRecognizer::setMinimumPressDuration(double seconds) {
    if (PF_REQUIRE_MAIN("UILongPressGestureRecognizer.setMinimumPressDuration")) return;
    minimumPressDuration_ = std::max(0.0, seconds);
}

void UILongPressGestureRecognizer::setAllowableMovement(CGFloat points) {
    if (PF_REQUIRE_MAIN("UILongPressGestureRecognizer.setAllowableMovement")) return;
    allowableMovement_ = std::max<CGFloat>(0, points);
}

void UILongPressGestureRecognizer::touchesBegan(const std::vector<Ref<UITouch>>& touches,
                                                UIEvent*) {
    // With more than one touch down, the start point and any running timer stay as they are.
    if (state() != State::Possible || numberOfTouches() > 1) return;
    down_ = touches.front()->locationInView(nullptr);
    auto self = std::static_pointer_cast<UILongPressGestureRecognizer>(shared_from_this());
    Weak<UILongPressGestureRecognizer> weak = self;
    // The block holds a weak reference, so it does not keep the recogniser alive, and it checks
    // the state and touches again because both may have changed during the delay.
    pressTimer_ = performAfterDelay(self, minimumPressDuration_, [weak] {
        auto me = weak.lock();
        if (me && me->state() == State::Possible && me->numberOfTouches() > 0)
            me->setState(State::Began);
    });
}

void UILongPressGestureRecognizer::touchesMoved(const std::vector<Ref<UITouch>>& touches,
                                                UIEvent*) {
    if (state() == State::Possible) {
        const CGPoint p = touches.front()->locationInView(nullptr);
        // Distance is measured from the start point, not from the last move. With the default of
        // 10, a shift of (6, 8) is exactly 10 and still passes, while (6, 9) fails. Once the
        // gesture has begun, distance no longer matters.
        if (std::hypot(p.x - down_.x, p.y - down_.y) > allowableMovement_) {
            pressTimer_.cancel();
            setState(State::Failed);
        }
    } else if (state() == State::Began || state() == State::Changed) {
        setState(State::Changed);
    }
}

void UILongPressGestureRecognizer::touchesEnded(const std::vector<Ref<UITouch>>&, UIEvent*) {
    pressTimer_.cancel();
    if (state() == State::Possible)
        setState(State::Failed);
    else if (state() == State::Began || state() == State::Changed)
        setState(State::Ended);
}

void UILongPressGestureRecognizer::touchesCancelled(const std::vector<Ref<UITouch>>&, UIEvent*) {
    pressTimer_.cancel();
    setState(state() == State::Possible ? State::Failed : State::Cancelled);
}

// Stops a timer left from one gesture from firing during the next.
void UILongPressGestureRecognizer::reset() {
    pressTimer_.cancel();
}
