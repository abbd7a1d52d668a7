#include "UIKit/UIScrollView.h"

#include "Core/MainThreadChecker.h"

#define PF_SCROLL_MUTATOR(op) \
    if (PF_REQUIRE_MAIN(op)) return

void UIScrollView::initWithFrame(CGRect frame) {
    UIView::initWithFrame(frame);
    // Content outside the visible window must not draw over neighbours.
    setClipsToBounds(true);
}

void UIScrollView::setContentOffset(CGPoint offset) {
    PF_SCROLL_MUTATOR("UIScrollView.setContentOffset");
    CGRect b = bounds();
    if (b.origin.x == offset.x && b.origin.y == offset.y) return;
    b.origin = offset;
    setBounds(b);
    contentOffsetDidChange();
    if (auto d = delegate()) d->scrollViewDidScroll(*this);
}

void UIScrollView::setContentOffset(CGPoint offset, bool animated) {
    // Scrolling animation is not modelled yet; the offset is applied at once.
    (void)animated;
    setContentOffset(offset);
}

void UIScrollView::setContentSize(CGSize size) {
    PF_SCROLL_MUTATOR("UIScrollView.setContentSize");
    contentSize_ = size;
}

void UIScrollView::setContentInset(UIEdgeInsets inset) {
    PF_SCROLL_MUTATOR("UIScrollView.setContentInset");
    contentInset_ = inset;
}

void UIScrollView::setScrollEnabled(bool enabled) {
    PF_SCROLL_MUTATOR("UIScrollView.setScrollEnabled");
    scrollEnabled_ = enabled;
}

void UIScrollView::setDelegate(Weak<UIScrollViewDelegate> delegate) {
    PF_SCROLL_MUTATOR("UIScrollView.setDelegate");
    delegate_ = std::move(delegate);
}
