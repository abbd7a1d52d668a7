/*
 * Recognises one or more taps of a single finger. Each touch records where it went down and fails
 * the recogniser if it strays too far, while each lift in place adds to a count. Reaching the
 * required count ends the gesture; otherwise a timer leaves a short window for the next tap. The
 * count lasts between touches, so reset must run before a new gesture.
 */
#include "UIKit/UITapGestureRecognizer.h"

#include <cmath>

#include "Core/MainThreadChecker.h"
#include "UIKit/UIKitDefaults.h"
#include "UIKit/UITouch.h"

using State = UIGestureRecognizerState;

UITapGestureRecognizer::~UITapGestureRecognizer() {
    nextTapWindow_.cancel();
}

void UITapGestureRecognizer::setNumberOfTapsRequired(int64_t taps) {
    if (PF_REQUIRE_MAIN("UITapGestureRecognizer.setNumberOfTapsRequired")) return;
    tapsRequired_ = std::max<int64_t>(1, taps);
}

bool UITapGestureRecognizer::strayed(const Ref<UITouch>& touch) const {
    const CGPoint p = touch->locationInView(nullptr);
    return std::hypot(p.x - down_.x, p.y - down_.y) > platform::uikit::kTapAllowableMovement;
}

void UITapGestureRecognizer::touchesBegan(const std::vector<Ref<UITouch>>& touches, UIEvent*) {
    if (state() != State::Possible) return;
    // A second finger is not a tap of one finger.
    if (numberOfTouches() > 1) {
        setState(State::Failed);
        return;
    }
    nextTapWindow_.cancel();
    // Set anew for each touch, so straying is measured within one tap and not between taps.
    down_ = touches.front()->locationInView(nullptr);
}

void UITapGestureRecognizer::touchesMoved(const std::vector<Ref<UITouch>>& touches, UIEvent*) {
    if (state() == State::Possible && strayed(touches.front())) setState(State::Failed);
}

void UITapGestureRecognizer::touchesEnded(const std::vector<Ref<UITouch>>& touches, UIEvent*) {
    if (state() != State::Possible) return;
    if (strayed(touches.front())) {
        setState(State::Failed);
        return;
    }
    // With two taps required, the first lift makes the count 1 and leaves the state Possible; the
    // second makes it 2 and ends the gesture.
    if (++taps_ >= tapsRequired_) {
        setState(State::Ended);
        return;
    }
    auto self = std::static_pointer_cast<UITapGestureRecognizer>(shared_from_this());
    // Weak, so the waiting callback does not keep the recogniser alive.
    Weak<UITapGestureRecognizer> weak = self;
    nextTapWindow_ = performAfterDelay(self, platform::uikit::kDoubleTapInterval, [weak] {
        auto me = weak.lock();
        if (me && me->state() == State::Possible) me->setState(State::Failed);
    });
}

void UITapGestureRecognizer::touchesCancelled(const std::vector<Ref<UITouch>>&, UIEvent*) {
    if (state() == State::Possible) setState(State::Failed);
}

void UITapGestureRecognizer::reset() {
    nextTapWindow_.cancel();
    taps_ = 0;
}
