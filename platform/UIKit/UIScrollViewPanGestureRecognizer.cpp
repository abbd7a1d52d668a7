#include "UIKit/UIScrollViewPanGestureRecognizer.h"

#include "UIKit/UIScrollView.h"

void UIScrollViewPanGestureRecognizer::touchesBegan(const std::vector<Ref<UITouch>>& touches,
                                                    UIEvent* event) {
    UIPanGestureRecognizer::touchesBegan(touches, event);
    if (auto s = scrollView_.lock()) s->touchDidBegin();
}

void UIScrollViewPanGestureRecognizer::touchesEnded(const std::vector<Ref<UITouch>>& touches,
                                                    UIEvent* event) {
    UIPanGestureRecognizer::touchesEnded(touches, event);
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
    if (auto s = scrollView_.lock()) s->touchDidEnd();
}
