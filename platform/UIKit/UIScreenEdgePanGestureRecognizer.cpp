/*
 * Narrows a pan to touches that begin near chosen edges: the base class handles the touch first,
 * then the recognizer fails if the point lies outside their strips.
 */
#include "UIKit/UIScreenEdgePanGestureRecognizer.h"

#include "UIKit/UITouch.h"
#include "UIKit/UIView.h"

using platform::uikit::kScreenEdgePanWidth;

void UIScreenEdgePanGestureRecognizer::touchesBegan(const std::vector<Ref<UITouch>>& touches,
                                                    UIEvent* event) {
    UIPanGestureRecognizer::touchesBegan(touches, event);
    const auto v = view();
    if (!v || touches.empty() || state() != UIGestureRecognizerState::Possible) return;
    const CGPoint p = touches.front()->locationInView(v);
    const CGRect b = v->bounds();
    // In a view 375 wide with only the right edge chosen, x = 360 is 15 points in and passes,
    // while x = 340 is 35 in and fails.
    const bool atEdge =
        ((edges_ & UIRectEdgeLeft) && p.x - CGRectGetMinX(b) <= kScreenEdgePanWidth) ||
        ((edges_ & UIRectEdgeRight) && CGRectGetMaxX(b) - p.x <= kScreenEdgePanWidth) ||
        ((edges_ & UIRectEdgeTop) && p.y - CGRectGetMinY(b) <= kScreenEdgePanWidth) ||
        ((edges_ & UIRectEdgeBottom) && CGRectGetMaxY(b) - p.y <= kScreenEdgePanWidth);
    if (!atEdge) setState(UIGestureRecognizerState::Failed);
}
