/*
 * Tells the scroll view when a finger lands and leaves, and gives up a drag along an axis the
 * content cannot move on. The base pan does the recognising; these overrides add the early failure
 * and the calls that start and end the view's tracking. The scroll view is held weakly, so each
 * use locks it first.
 */
#include "UIKit/UIScrollViewPanGestureRecognizer.h"

#include <cmath>

#include "UIKit/UIKitDefaults.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UITouch.h"

void UIScrollViewPanGestureRecognizer::touchesBegan(const std::vector<Ref<UITouch>>& touches,
                                                    UIEvent* event) {
    UIPanGestureRecognizer::touchesBegan(touches, event);
    if (state() == UIGestureRecognizerState::Possible && numberOfTouches() == 1)
        down_ = touches.front()->locationInView(nullptr);
    if (auto s = scrollView_.lock()) s->touchDidBegin();
}

void UIScrollViewPanGestureRecognizer::touchesMoved(const std::vector<Ref<UITouch>>& touches,
                                                    UIEvent* event) {
    // Runs before the base class sees the move, so a failed pan returns without a chance to begin
    // a drag.
    if (state() == UIGestureRecognizerState::Possible && numberOfTouches() == 1) {
        const CGPoint p = touches.front()->locationInView(nullptr);
        const CGFloat dx = p.x - down_.x;
        const CGFloat dy = p.y - down_.y;
        if (std::hypot(dx, dy) >= platform::uikit::kPanRecognitionDistance) {
            if (auto s = scrollView_.lock()) {
                // A move of (3, 12) counts as vertical, as does a tie, so it fails when
                // scrollsVertically() is false and the hook declines.
                const bool sideways = std::fabs(dx) > std::fabs(dy);
                if ((sideways ? !s->scrollsHorizontally() : !s->scrollsVertically()) &&
                    !s->keepsDragAlongFixedAxis(s->convertPointFromView(down_, nullptr),
                                                sideways)) {
                    setState(UIGestureRecognizerState::Failed);
                    return;
                }
            }
        }
    }
    UIPanGestureRecognizer::touchesMoved(touches, event);
}

void UIScrollViewPanGestureRecognizer::touchesEnded(const std::vector<Ref<UITouch>>& touches,
                                                    UIEvent* event) {
    UIPanGestureRecognizer::touchesEnded(touches, event);
    // The view stays tracked while more than one touch is counted.
    if (numberOfTouches() > 1) return;
    if (auto s = scrollView_.lock()) s->touchDidEnd();
}

void UIScrollViewPanGestureRecognizer::touchesCancelled(const std::vector<Ref<UITouch>>& touches,
                                                        UIEvent* event) {
    UIPanGestureRecognizer::touchesCancelled(touches, event);
    if (auto s = scrollView_.lock()) s->touchDidEnd();
}

void UIScrollViewPanGestureRecognizer::reset() {
    UIPanGestureRecognizer::reset();
    // After an end or cancel this repeat does nothing, because touchDidEnd returns once tracking_
    // is false.
    if (auto s = scrollView_.lock()) s->touchDidEnd();
}
