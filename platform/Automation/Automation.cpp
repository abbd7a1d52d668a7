/*
 * Plays one finger: gestures become touch events sent through UIApplication. touchDown makes the
 * touch, touchMove updates that same object, and touchUp or touchCancel finishes it; taps, long
 * presses and drags are put together from these. A lift records its place, time and tap count,
 * which the next touchDown reads to continue a multiple tap. Choosing the window under a point is
 * a separate function that uses none of this state.
 */
#include "Automation/Automation.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Core/Clock.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIEvent.h"
#include "UIKit/UIKitDefaults.h"
#include "UIKit/UITouch.h"
#include "UIKit/UIWindow.h"

namespace platform {

namespace {
double now() {
    return static_cast<double>(clock().monotonicNs()) / 1e9;
}
}  // namespace

Ref<UIWindow> windowForTouch(const Ref<UIWindow>& key, CGPoint point, CGPoint* inWindow) {
    if (inWindow) *inWindow = point;
    auto app = UIApplication::existingApplication();
    if (!key || !app) return key;
    const CGRect keyFrame = key->frame();
    // Goes through screen coordinates: with key at (0, 20), its point (10, 30) is (10, 50) on
    // screen, and (10, 10) in a window at (0, 40).
    const CGPoint onScreen = CGPointMake(point.x + keyFrame.origin.x, point.y + keyFrame.origin.y);
    // Reversed first, because the stable sort keeps this order among equal levels and so puts the
    // later window in front.
    std::vector<Ref<UIWindow>> windows(app->windows().rbegin(), app->windows().rend());
    std::stable_sort(windows.begin(), windows.end(), [](const auto& a, const auto& b) {
        return a->windowLevel() > b->windowLevel();
    });
    for (const Ref<UIWindow>& w : windows) {
        // Windows sorted behind key are not asked, even if they contain the point.
        if (w == key) break;  // the key window takes the rest
        if (w->isHidden() || !w->isUserInteractionEnabled()) continue;
        const CGRect f = w->frame();
        const CGPoint local = CGPointMake(onScreen.x - f.origin.x, onScreen.y - f.origin.y);
        // A window with no view to hit at the point lets the touch through to the next one.
        if (!CGRectContainsPoint(w->bounds(), local) || !w->hitTest(local, nullptr)) continue;
        if (inWindow) *inWindow = local;
        return w;
    }
    return key;
}

Automation::Automation(Ref<UIWindow> window, Wait wait)
    : window_(std::move(window)), wait_(std::move(wait)) {}

void Automation::send() {
    auto event = alloc<UIEvent>();
    event->initWithTouches({touch_}, touch_->timestamp());
    UIApplication::sharedApplication()->sendEvent(event.get());
}

void Automation::pause(double seconds) {
    if (wait_ && seconds > 0) wait_(seconds);
}

void Automation::touchDown(CGPoint point) {
    if (!window_) return;
    // The lift comes before the time is read and the repeat test is made, so it counts as the last
    // tap for the new touch.
    if (touch_) touchUp();
    const double t = now();
    // A quick tap close to the last one continues its count, as the
    // device's tapCount does.
    const bool repeat =
        lastUpTime_ >= 0 && t - lastUpTime_ <= uikit::kDoubleTapInterval &&
        std::hypot(point.x - lastUp_.x, point.y - lastUp_.y) <= uikit::kTapAllowableMovement;
    touch_ = alloc<UITouch>();
    // Within both limits a second tap gets count 2 and a third 3; otherwise the count starts again
    // at 1.
    touch_->beginInWindow(window_, point, t, repeat ? lastTapCount_ + 1 : 1);
    send();
}

void Automation::touchMove(CGPoint point) {
    if (!touch_) return;
    touch_->update(UITouchPhase::Moved, point, now());
    send();
}

void Automation::touchUp(CGPoint point) {
    if (!touch_) return;
    touch_->update(UITouchPhase::Ended, point, now());
    // Moved out before the event is sent, so a handler that looks at currentTouch() sees none, and
    // one that starts a new touch does not have it cleared afterwards. The local reference keeps
    // the touch alive during the send.
    const Ref<UITouch> touch = std::move(touch_);
    touch_.reset();
    lastUp_ = point;
    lastUpTime_ = touch->timestamp();
    lastTapCount_ = touch->tapCount();
    auto event = alloc<UIEvent>();
    event->initWithTouches({touch}, touch->timestamp());
    UIApplication::sharedApplication()->sendEvent(event.get());
}

void Automation::touchUp() {
    if (touch_) touchUp(touch_->locationInView(nullptr));
}

void Automation::touchCancel() {
    if (!touch_) return;
    touch_->update(UITouchPhase::Cancelled, touch_->locationInView(nullptr), now());
    const Ref<UITouch> touch = std::move(touch_);
    touch_.reset();
    // A cancelled touch is no tap; the negative time makes the next touchDown start from 1.
    lastUpTime_ = -1;
    auto event = alloc<UIEvent>();
    event->initWithTouches({touch}, touch->timestamp());
    UIApplication::sharedApplication()->sendEvent(event.get());
}

void Automation::tap(CGPoint point) {
    touchDown(point);
    touchUp(point);
}

void Automation::doubleTap(CGPoint point, double interval) {
    tap(point);
    pause(interval);
    tap(point);
}

void Automation::longPress(CGPoint point, double seconds) {
    touchDown(point);
    pause(seconds);
    touchUp(point);
}

void Automation::drag(const std::vector<CGPoint>& points, double step) {
    if (points.empty()) return;
    touchDown(points.front());
    // Starts at 1, as touchDown has used the first point; a single point makes a plain tap.
    for (size_t i = 1; i < points.size(); ++i) {
        pause(step);
        touchMove(points[i]);
    }
    touchUp(points.back());
}

}  // namespace platform
