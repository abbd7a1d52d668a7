#include "Automation/Gestures.h"

#include <algorithm>
#include <cmath>

#include "Automation/Automation.h"
#include "Automation/ClockPump.h"
#include "Automation/Query.h"
#include "Core/MainThreadChecker.h"
#include "Core/Runtime.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIWindow.h"

namespace automation {
namespace {

// How often a finger on the screen is sampled, per second.
constexpr double kTouchRate = 60;

// One finger per window, kept so that a second tap soon after the first
// counts as a double tap, as on the device.
struct Fingers {
    Weak<UIWindow> window;
    std::unique_ptr<platform::Automation> finger;
};

platform::Automation* fingerFor(const Ref<UIWindow>& window) {
    // Touches are delivered where the UI lives.
    if (PF_REQUIRE_MAIN("automation.touch")) return nullptr;
    if (!window) return nullptr;
    auto& state = platform::Runtime::current().slot<Fingers>();
    if (!state.finger || state.window.lock() != window) {
        state.window = window;
        state.finger = std::make_unique<platform::Automation>(window, &pause);
    }
    return state.finger.get();
}

Ref<UIWindow> pointWindow() {
    auto app = UIApplication::existingApplication();
    if (!app) return nullptr;
    if (auto key = app->keyWindow()) return key;
    return app->windows().empty() ? nullptr : app->windows().front();
}

// The finger of the window a touch at `point` of the key window lands in
// (a window above it, such as the keyboard's with an input view, may take
// it), and `point` moved into that window's coordinates.
platform::Automation* fingerAtPoint(CGPoint& point) {
    Ref<UIWindow> key = pointWindow();
    if (!key) return nullptr;
    CGPoint local = point;
    auto* finger = fingerFor(platform::windowForTouch(key, point, &local));
    if (finger) point = local;
    return finger;
}

// The finger of the view's window and the view's centre there.
platform::Automation* fingerAt(const Ref<UIView>& view, CGPoint& point) {
    if (!view) return nullptr;
    auto* finger = fingerFor(view->window());
    if (finger) point = centreInWindow(view);
    return finger;
}

}  // namespace

bool tap(const Ref<UIView>& view) {
    CGPoint p;
    auto* f = fingerAt(view, p);
    if (f) f->tap(p);
    return f;
}

bool tap(CGPoint point) {
    auto* f = fingerAtPoint(point);
    if (f) f->tap(point);
    return f;
}

bool doubleTap(const Ref<UIView>& view) {
    CGPoint p;
    auto* f = fingerAt(view, p);
    if (f) f->doubleTap(p);
    return f;
}

bool doubleTap(CGPoint point) {
    auto* f = fingerAtPoint(point);
    if (f) f->doubleTap(point);
    return f;
}

bool longPress(const Ref<UIView>& view, double seconds) {
    CGPoint p;
    auto* f = fingerAt(view, p);
    if (f) f->longPress(p, seconds);
    return f;
}

bool longPress(CGPoint point, double seconds) {
    auto* f = fingerAtPoint(point);
    if (f) f->longPress(point, seconds);
    return f;
}

bool swipe(CGPoint from, CGPoint to, double seconds, int steps) {
    // The whole drag goes to the window its start lands in, in that
    // window's coordinates.
    const CGPoint start = from;
    auto* f = fingerAtPoint(from);
    if (!f) return false;
    to = CGPointMake(to.x + from.x - start.x, to.y + from.y - start.y);
    seconds = std::max(0.0, seconds);
    // Whole frames, forgiving the rounding of seconds such as 0.25 × 60.
    const int frames = int(std::ceil(seconds * kTouchRate - 1e-6));
    steps = std::max({1, steps, frames});
    std::vector<CGPoint> points;
    for (int i = 0; i <= steps; ++i) {
        const CGFloat t = CGFloat(i) / steps;
        points.push_back(CGPointMake(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t));
    }
    f->drag(points, seconds / steps);
    return true;
}

}  // namespace automation
