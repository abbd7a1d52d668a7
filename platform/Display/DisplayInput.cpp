/*
 * Plays the desktop's mouse, wheel and keys into the app as touches and typing. Positions arrive
 * in pixels and are divided by the zoom into points. A button press picks the window under the
 * pointer and keeps its finger and offset until the release, while a wheel turn lays out a path
 * that step() walks one point per call with the followed window's own finger. Both may need that
 * same finger, so a press first ends a wheel drag, and wheel() refuses while a button is held.
 * Keys bypass the fingers and go to the automation typing functions.
 */
#include "Display/DisplayInput.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "Automation/Automation.h"
#include "Automation/Typing.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIKeyInput.h"
#include "UIKit/UIResponder.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UIWindow.h"

namespace platform::display {

// A zoom below 0.1 counts as 1, which keeps the division in pointAt away from zero.
DisplayInput::DisplayInput(Ref<UIWindow> window, double zoom)
    : window_(std::move(window)), zoom_(zoom >= 0.1 ? zoom : 1) {
    // The finger never pauses: a wheel drag moves once a frame instead.
    finger_ = std::make_unique<platform::Automation>(window_, nullptr);
}

DisplayInput::~DisplayInput() {
    endWheel();
}

CGPoint DisplayInput::pointAt(double x, double y) const {
    return CGPointMake(x / zoom_, y / zoom_);
}

Ref<UIWindow> DisplayInput::windowAt(CGPoint point, CGPoint* inWindow) const {
    return platform::windowForTouch(window_, point, inWindow);
}

platform::Automation& DisplayInput::fingerOf(const Ref<UIWindow>& window) {
    if (window == window_) return *finger_;
    if (!otherFinger_ || otherWindow_.lock() != window) {
        otherWindow_ = window;
        otherFinger_ = std::make_unique<platform::Automation>(window, nullptr);
    }
    return *otherFinger_;
}

void DisplayInput::buttonDown(double x, double y) {
    endWheel();
    touching_ = true;
    const CGPoint point = pointAt(x, y);
    CGPoint local;
    Ref<UIWindow> target = windowAt(point, &local);
    touchFinger_ = &fingerOf(target);
    // Fixed for the whole touch, so moves stay in the pressed window's coordinates wherever the
    // pointer goes. A press at (100, 300) that is (100, 80) in its window gives (0, 220); a move
    // to (100, 310) then arrives as (100, 90).
    touchOffset_ = CGPointMake(point.x - local.x, point.y - local.y);
    touchFinger_->touchDown(local);
}

void DisplayInput::motion(double x, double y) {
    if (!touching_) return;
    const CGPoint p = pointAt(x, y);
    touchFinger_->touchMove(CGPointMake(p.x - touchOffset_.x, p.y - touchOffset_.y));
}

void DisplayInput::buttonUp(double x, double y) {
    if (!touching_) return;
    touching_ = false;
    const CGPoint p = pointAt(x, y);
    touchFinger_->touchUp(CGPointMake(p.x - touchOffset_.x, p.y - touchOffset_.y));
    touchFinger_ = nullptr;
}

Ref<UIScrollView> DisplayInput::scrollViewAt(CGPoint point) const {
    if (!window_) return nullptr;
    // The innermost enabled scroll view wins; a disabled one is passed over for its ancestors.
    for (auto view = window_->hitTest(point, nullptr); view; view = view->superview()) {
        auto scroll = std::dynamic_pointer_cast<UIScrollView>(view);
        if (scroll && scroll->isScrollEnabled()) return scroll;
    }
    return nullptr;
}

bool DisplayInput::wheel(double x, double y, double dx, double dy) {
    if (touching_ || (dx == 0 && dy == 0)) return false;
    // A turn during a drag starts where the finger is but extends the old target, so distance not
    // yet travelled is kept: at y 100 heading for 140, a `dy` of 1 aims for 140 + kWheelStep.
    CGPoint from = wheelAt_;
    CGPoint end = wheelAt_;
    if (wheeling()) {
        end = wheelPath_.back();
    } else {
        from = end = pointAt(x, y);
        // With nothing to scroll, no finger goes down, so the wheel cannot press what lies under
        // the pointer.
        if (!scrollViewAt(from)) return false;
        finger_->touchDown(from);
        wheelAt_ = from;
    }
    // Turning the wheel away shows what is above: the finger moves down.
    const CGPoint to = CGPointMake(end.x - dx * kWheelStep, end.y + dy * kWheelStep);
    wheelPath_.clear();
    wheelNext_ = 0;
    // Starts at 1 because the finger already rests at `from`; the last point is `to`.
    for (int i = 1; i <= kWheelSteps; ++i) {
        const double t = double(i) / kWheelSteps;
        wheelPath_.push_back(
            CGPointMake(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t));
    }
    return true;
}

bool DisplayInput::step() {
    if (!wheeling()) return false;
    wheelAt_ = wheelPath_[wheelNext_++];
    finger_->touchMove(wheelAt_);
    if (wheeling()) return true;
    endWheel();
    return false;
}

void DisplayInput::endWheel() {
    // An empty path means no drag, so extra calls do nothing. Otherwise the finger lifts at the
    // last point reached, which may be short of the target.
    if (wheelPath_.empty()) return;
    finger_->touchUp(wheelAt_);
    wheelPath_.clear();
    wheelNext_ = 0;
}

bool DisplayInput::wantsText() {
    return dynamic_cast<UIKeyInput*>(UIResponder::currentFirstResponder().get()) != nullptr;
}

// Keys arrive inside a frame: typed without turning the loop.
bool DisplayInput::text(const std::string& utf8) {
    return automation::typeTextInTurn(utf8);
}

bool DisplayInput::backspace() {
    return automation::deleteBackwardInTurn();
}

bool DisplayInput::enter() {
    return automation::pressReturnInTurn();
}

bool DisplayInput::paste(const std::string& clipboard) {
    if (clipboard.empty()) return false;
    return automation::pasteInTurn(clipboard);
}

}  // namespace platform::display
