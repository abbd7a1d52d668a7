#include "UIKit/UIScrollView.h"

#include <algorithm>

#include "Core/MainThreadChecker.h"
#include "Foundation/RunLoop/NSTimer.h"
#include "UIKit/UIScrollViewPanGestureRecognizer.h"

#define PF_SCROLL_MUTATOR(op) \
    if (PF_REQUIRE_MAIN(op)) return

UIScrollView::~UIScrollView() {
    // The run loop holds the frame timer; its block only holds this view
    // weakly, but it must not keep firing for nothing.
    if (frameTimer_) frameTimer_->invalidate();
}

void UIScrollView::initWithFrame(CGRect frame) {
    UIView::initWithFrame(frame);
    // Content outside the visible window must not draw over neighbours.
    setClipsToBounds(true);
    auto pan = alloc<UIScrollViewPanGestureRecognizer>();
    pan->setScrollView(weakFrom(this));
    if (auto me = weakFrom(this).lock()) pan->addTarget(me, &UIScrollView::handlePan);
    pan_ = pan;
    addGestureRecognizer(pan_);
}

// ---- Geometry ----

std::any UIScrollView::valueForKey(const std::string& key) const {
    if (key == "contentOffset") return contentOffset();
    if (key == "contentSize") return contentSize_;
    if (key == "contentInset") return contentInset_;
    return UIView::valueForKey(key);
}

void UIScrollView::applyContentOffset(CGPoint offset) {
    CGRect b = bounds();
    if (b.origin.x == offset.x && b.origin.y == offset.y) return;
    b.origin = offset;
    // Observable, as on the device: pull-to-refresh controls and other
    // add-ons watch the offset without being the delegate.
    willChangeValueForKey("contentOffset");
    setBounds(b);
    didChangeValueForKey("contentOffset");
    contentOffsetDidChange();
    if (auto d = delegate()) d->scrollViewDidScroll(*this);
}

void UIScrollView::setContentOffset(CGPoint offset) {
    PF_SCROLL_MUTATOR("UIScrollView.setContentOffset");
    stopAnimation();
    applyContentOffset(offset);
}

void UIScrollView::setContentOffset(CGPoint offset, bool animated) {
    PF_SCROLL_MUTATOR("UIScrollView.setContentOffset");
    if (!animated) {
        setContentOffset(offset);
        return;
    }
    const CGPoint now = contentOffset();
    if (now.x == offset.x && now.y == offset.y) return;
    stopAnimation();
    startAnimation(Animation::Scrolling, offset, kScrollAnimationDuration);
}

void UIScrollView::setContentSize(CGSize size) {
    PF_SCROLL_MUTATOR("UIScrollView.setContentSize");
    kvoSet("contentSize", contentSize_, size);
}

void UIScrollView::setContentInset(UIEdgeInsets inset) {
    PF_SCROLL_MUTATOR("UIScrollView.setContentInset");
    kvoSet("contentInset", contentInset_, inset);
}

void UIScrollView::setContentInsetAdjustmentBehavior(
    UIScrollViewContentInsetAdjustmentBehavior behavior) {
    PF_SCROLL_MUTATOR("UIScrollView.setContentInsetAdjustmentBehavior");
    insetAdjustment_ = behavior;
}

UIEdgeInsets UIScrollView::adjustedContentInset() const {
    using B = UIScrollViewContentInsetAdjustmentBehavior;
    UIEdgeInsets out = contentInset_;
    bool vertical = false;
    bool horizontal = false;
    switch (insetAdjustment_) {
        case B::Never:
            break;
        case B::Always:
            vertical = horizontal = true;
            break;
        case B::ScrollableAxes:
            vertical = scrollsVertically();
            horizontal = scrollsHorizontally();
            break;
        case B::Automatic:
            // Only a screen's own scroll view sits under the bars the safe
            // area stands for; one placed inside a screen is already
            // laid out clear of them.
            vertical = horizontal = platform::detail::owningController(*this) != nullptr;
            break;
    }
    if (!vertical && !horizontal) return out;
    const UIEdgeInsets safe = safeAreaInsets();
    if (vertical) {
        out.top += safe.top;
        out.bottom += safe.bottom;
    }
    if (horizontal) {
        out.left += safe.left;
        out.right += safe.right;
    }
    return out;
}

bool UIScrollView::scrollsHorizontally() const {
    // Measured with the plain insets: the adjusted ones depend on this.
    return alwaysBounceHorizontal_ ||
           contentSize_.width + contentInset_.left + contentInset_.right > bounds().size.width;
}

bool UIScrollView::scrollsVertically() const {
    return alwaysBounceVertical_ ||
           contentSize_.height + contentInset_.top + contentInset_.bottom > bounds().size.height;
}

CGPoint UIScrollView::minimumContentOffset() const {
    const UIEdgeInsets in = adjustedContentInset();
    return CGPointMake(-in.left, -in.top);
}

CGPoint UIScrollView::maximumContentOffset() const {
    const UIEdgeInsets in = adjustedContentInset();
    const CGPoint min = minimumContentOffset();
    const CGSize size = bounds().size;
    return CGPointMake(std::max(min.x, contentSize_.width + in.right - size.width),
                       std::max(min.y, contentSize_.height + in.bottom - size.height));
}

CGPoint UIScrollView::clampedOffset(CGPoint offset) const {
    const CGPoint min = minimumContentOffset();
    const CGPoint max = maximumContentOffset();
    return CGPointMake(std::clamp(offset.x, min.x, max.x), std::clamp(offset.y, min.y, max.y));
}

void UIScrollView::scrollRectToVisible(CGRect rect, bool animated) {
    PF_SCROLL_MUTATOR("UIScrollView.scrollRectToVisible");
    const CGPoint now = contentOffset();
    const CGSize size = bounds().size;
    // Per axis: leave it if it shows, else move the nearer edge in; a rect
    // longer than the view shows its start.
    auto axis = [](CGFloat offset, CGFloat length, CGFloat start, CGFloat extent) {
        if (extent > length || start < offset) return start;
        if (start + extent > offset + length) return start + extent - length;
        return offset;
    };
    const CGPoint target =
        clampedOffset(CGPointMake(axis(now.x, size.width, rect.origin.x, rect.size.width),
                                  axis(now.y, size.height, rect.origin.y, rect.size.height)));
    setContentOffset(target, animated);
}

// ---- Flags ----

void UIScrollView::setScrollEnabled(bool enabled) {
    PF_SCROLL_MUTATOR("UIScrollView.setScrollEnabled");
    scrollEnabled_ = enabled;
    // A disabled pan hears no touches, so drags go to whoever else wants
    // them; disabling it mid-drag cancels the drag.
    if (pan_) pan_->setEnabled(enabled);
}

void UIScrollView::setBounces(bool bounces) {
    PF_SCROLL_MUTATOR("UIScrollView.setBounces");
    bounces_ = bounces;
}

void UIScrollView::setAlwaysBounceVertical(bool value) {
    PF_SCROLL_MUTATOR("UIScrollView.setAlwaysBounceVertical");
    alwaysBounceVertical_ = value;
}

void UIScrollView::setAlwaysBounceHorizontal(bool value) {
    PF_SCROLL_MUTATOR("UIScrollView.setAlwaysBounceHorizontal");
    alwaysBounceHorizontal_ = value;
}

void UIScrollView::setPagingEnabled(bool enabled) {
    PF_SCROLL_MUTATOR("UIScrollView.setPagingEnabled");
    pagingEnabled_ = enabled;
}

void UIScrollView::setDirectionalLockEnabled(bool enabled) {
    PF_SCROLL_MUTATOR("UIScrollView.setDirectionalLockEnabled");
    directionalLockEnabled_ = enabled;
}

void UIScrollView::setShowsVerticalScrollIndicator(bool shows) {
    PF_SCROLL_MUTATOR("UIScrollView.setShowsVerticalScrollIndicator");
    showsVerticalIndicator_ = shows;
}

void UIScrollView::setShowsHorizontalScrollIndicator(bool shows) {
    PF_SCROLL_MUTATOR("UIScrollView.setShowsHorizontalScrollIndicator");
    showsHorizontalIndicator_ = shows;
}

void UIScrollView::setScrollsToTop(bool value) {
    PF_SCROLL_MUTATOR("UIScrollView.setScrollsToTop");
    scrollsToTop_ = value;
}

void UIScrollView::setDecelerationRate(UIScrollViewDecelerationRate rate) {
    PF_SCROLL_MUTATOR("UIScrollView.setDecelerationRate");
    // A rate of 1 or more would never stop; 0 or less stops at once.
    decelerationRate_ = std::clamp<CGFloat>(rate, 0, 0.9999);
}

void UIScrollView::setKeyboardDismissMode(UIScrollViewKeyboardDismissMode mode) {
    PF_SCROLL_MUTATOR("UIScrollView.setKeyboardDismissMode");
    keyboardDismissMode_ = mode;
}

void UIScrollView::setDelegate(Weak<UIScrollViewDelegate> delegate) {
    PF_SCROLL_MUTATOR("UIScrollView.setDelegate");
    delegate_ = std::move(delegate);
}
