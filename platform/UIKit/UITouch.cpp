/*
 * Stores a touch's current and previous points in window coordinates and converts them on request,
 * so the same touch can answer for different views.
 */
#include "UIKit/UITouch.h"

#include "UIKit/UIGestureRecognizer.h"
#include "UIKit/UIWindow.h"

UITouch::~UITouch() = default;

CGPoint UITouch::convert(CGPoint windowPoint, const Ref<UIView>& view) const {
    if (!view) return windowPoint;
    // Once the window is gone there is nothing to convert from, so the window point is returned as
    // it is.
    auto w = window();
    if (!w) return windowPoint;
    return view->convertPointFromView(windowPoint, w);
}

CGPoint UITouch::locationInView(const Ref<UIView>& view) const {
    return convert(location_, view);
}

CGPoint UITouch::previousLocationInView(const Ref<UIView>& view) const {
    return convert(previous_, view);
}

std::vector<Ref<UIGestureRecognizer>> UITouch::gestureRecognizers() const {
    std::vector<Ref<UIGestureRecognizer>> out;
    for (const auto& w : recognizers_)
        if (auto r = w.lock()) out.push_back(r);
    return out;
}

void UITouch::setGestureRecognizers(const std::vector<Ref<UIGestureRecognizer>>& recognizers) {
    recognizers_.assign(recognizers.begin(), recognizers.end());
}

void UITouch::beginInWindow(const Ref<UIWindow>& window, CGPoint point, double timestamp,
                            int64_t tapCount) {
    window_ = window;
    phase_ = UITouchPhase::Began;
    // Equal points mean that a new touch shows no movement.
    location_ = previous_ = point;
    timestamp_ = timestamp;
    tapCount_ = tapCount;
}

void UITouch::update(UITouchPhase phase, CGPoint point, double timestamp) {
    phase_ = phase;
    // Must run before location_ is overwritten.
    previous_ = location_;
    location_ = point;
    timestamp_ = timestamp;
}
