/*
 * Follows a finger and derives pan states, translation and velocity from it. Points are stored in
 * window coordinates and converted to a view only when asked for. down_ decides when the pan
 * begins, while origin_ is the zero of the translation and may be moved by setTranslation without
 * affecting recognition.
 */
#include "UIKit/UIPanGestureRecognizer.h"

#include <cmath>

#include "Core/MainThreadChecker.h"
#include "UIKit/UIKitDefaults.h"
#include "UIKit/UITouch.h"
#include "UIKit/UIWindow.h"

using State = UIGestureRecognizerState;

UIPanGestureRecognizer::~UIPanGestureRecognizer() = default;

CGPoint UIPanGestureRecognizer::toView(CGPoint windowPoint, const Ref<UIView>& view) const {
    auto window = view ? view->window() : nullptr;
    if (!window) return windowPoint;
    return view->convertPointFromView(windowPoint, window);
}

CGPoint UIPanGestureRecognizer::translationInView(const Ref<UIView>& view) const {
    // Both ends are converted before subtracting, so the result is in the view's own scale.
    const CGPoint now = toView(locationInView(nullptr), view);
    const CGPoint from = toView(origin_, view);
    return CGPointMake(now.x - from.x, now.y - from.y);
}

void UIPanGestureRecognizer::setTranslation(CGPoint translation, const Ref<UIView>& view) {
    if (PF_REQUIRE_MAIN("UIPanGestureRecognizer.setTranslation")) return;
    const CGPoint now = toView(locationInView(nullptr), view);
    // Solves for the origin that yields the wanted translation: finger at x 120 and translation 20
    // put it at 100. It is then converted back, because origin_ is kept in window coordinates.
    const CGPoint from = CGPointMake(now.x - translation.x, now.y - translation.y);
    auto window = view ? view->window() : nullptr;
    origin_ = (view && window) ? view->convertPointToView(from, window) : from;
}

CGPoint UIPanGestureRecognizer::velocityInView(const Ref<UIView>& view) const {
    if (samples_.size() < 2) return CGPointZero;
    const Sample& last = samples_.back();
    const Sample* first = &last;
    // Samples run from old to new, so the first one inside the window is the oldest that counts.
    // The small tolerance keeps a sample on the window's edge from being lost to rounding.
    for (const auto& s : samples_)
        if (last.time - s.time <= platform::uikit::kPanVelocityWindow + 1e-9) {
            first = &s;
            break;
        }
    const double dt = last.time - first->time;
    // Also reached when the last sample is alone in the window, as after the finger rested; the
    // velocity is then zero.
    if (dt <= 0) return CGPointZero;
    const CGPoint a = toView(first->point, view);
    const CGPoint b = toView(last.point, view);
    return CGPointMake((b.x - a.x) / dt, (b.y - a.y) / dt);
}

void UIPanGestureRecognizer::record(const Ref<UITouch>& touch) {
    // The trim below tests the second sample, so one older than the window may stay in front;
    // velocityInView skips it.
    samples_.push_back({touch->timestamp(), touch->locationInView(nullptr)});
    // Older samples can no longer count.
    while (samples_.size() > 2 &&
           samples_.back().time - samples_[1].time > platform::uikit::kPanVelocityWindow)
        samples_.pop_front();
}

void UIPanGestureRecognizer::touchesBegan(const std::vector<Ref<UITouch>>& touches, UIEvent*) {
    // A further finger must not move the starting point.
    if (state() != State::Possible || numberOfTouches() > 1) return;
    down_ = origin_ = touches.front()->locationInView(nullptr);
    samples_.clear();
    record(touches.front());
}

void UIPanGestureRecognizer::touchesMoved(const std::vector<Ref<UITouch>>& touches, UIEvent*) {
    record(touches.front());
    if (state() == State::Possible) {
        const CGPoint p = touches.front()->locationInView(nullptr);
        // origin_ stays at the touch-down point, so the translation at Began already includes this
        // distance.
        if (std::hypot(p.x - down_.x, p.y - down_.y) >= platform::uikit::kPanRecognitionDistance)
            setState(State::Began);
    } else if (state() == State::Began || state() == State::Changed) {
        setState(State::Changed);
    }
}

void UIPanGestureRecognizer::touchesEnded(const std::vector<Ref<UITouch>>& touches, UIEvent*) {
    record(touches.front());
    if (state() == State::Possible)
        setState(State::Failed);
    else if (state() == State::Began || state() == State::Changed)
        setState(State::Ended);
}

void UIPanGestureRecognizer::touchesCancelled(const std::vector<Ref<UITouch>>&, UIEvent*) {
    // Only a pan that got past Possible can be cancelled; before that it just fails.
    setState(state() == State::Possible ? State::Failed : State::Cancelled);
}

void UIPanGestureRecognizer::reset() {
    samples_.clear();
}
