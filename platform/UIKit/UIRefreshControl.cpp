/*
 * Turns the end of a scroll view's pan into a refresh. Moving into a scroll view stores it weakly,
 * makes this control a target of its pan and places the control. A long enough pull then starts
 * the spinner and sends the event, and further pulls are ignored until endRefreshing.
 */
#include "UIKit/UIRefreshControl.h"

#include "Core/MainThreadChecker.h"
#include "UIKit/UIActivityIndicatorView.h"
#include "UIKit/UIPanGestureRecognizer.h"
#include "UIKit/UIScrollView.h"

void UIRefreshControl::initWithFrame(CGRect frame) {
    UIControl::initWithFrame(CGRectMake(frame.origin.x, frame.origin.y, frame.size.width, kHeight));
    setOpaque(false);
    spinner_ = alloc<UIActivityIndicatorView>();
    spinner_->initWithActivityIndicatorStyle(UIActivityIndicatorViewStyle::Gray);
    spinner_->setColor(tintColor());
    addSubview(spinner_);
}

void UIRefreshControl::beginRefreshing() {
    if (PF_REQUIRE_MAIN("UIRefreshControl.beginRefreshing")) return;
    refreshing_ = true;
    if (spinner_) spinner_->startAnimating();
}

void UIRefreshControl::endRefreshing() {
    if (PF_REQUIRE_MAIN("UIRefreshControl.endRefreshing")) return;
    refreshing_ = false;
    if (spinner_) spinner_->stopAnimating();
}

// Runs while the old scroll view is still known, so its pan can drop this target before the
// reference is cleared.
void UIRefreshControl::willMoveToSuperview(const Ref<UIView>& newSuperview) {
    UIControl::willMoveToSuperview(newSuperview);
    if (auto old = scrollView_.lock()) {
        if (auto me = weakFrom(this).lock()) old->panGestureRecognizer()->removeTarget(me);
    }
    scrollView_.reset();
}

void UIRefreshControl::didMoveToSuperview() {
    UIControl::didMoveToSuperview();
    auto scroll = std::dynamic_pointer_cast<UIScrollView>(superview());
    if (!scroll) return;
    scrollView_ = scroll;
    // The scroll view's own pan is what a pull is made of; its end is the
    // release. The scroll view hears it first, but only starts its
    // animation, so the offset read here is still where the finger let go.
    if (auto me = weakFrom(this).lock())
        scroll->panGestureRecognizer()->addTarget(me, &UIRefreshControl::scrollViewPanned);
    placeInScrollView();
}

void UIRefreshControl::placeInScrollView() {
    auto scroll = scrollView_.lock();
    if (!scroll) return;
    setFrame(CGRectMake(0, -kHeight, scroll->bounds().size.width, kHeight));
}

void UIRefreshControl::scrollViewPanned(UIPanGestureRecognizer* pan) {
    if (pan->state() != UIGestureRecognizerState::Ended || refreshing_) return;
    auto scroll = scrollView_.lock();
    if (!scroll || !isEnabled()) return;
    // With a minimum offset of -64 and a current offset of -130 the pull is 66, which reaches the
    // 60 needed; an offset of -120 gives 56 and does nothing.
    const CGFloat pulled = scroll->minimumContentOffset().y - scroll->contentOffset().y;
    if (pulled < kTriggerDistance) return;
    // Comes before the event, so an action that calls endRefreshing at once leaves the control
    // idle.
    beginRefreshing();
    sendActionsForControlEvents(UIControlEvents::ValueChanged);
}

void UIRefreshControl::layoutSubviews() {
    UIControl::layoutSubviews();
    // The width follows the scroll view's, and the frame is set again only when the two differ.
    if (auto scroll = scrollView_.lock())
        if (frame().size.width != scroll->bounds().size.width) placeInScrollView();
    if (spinner_)
        spinner_->setCenter(CGPointMake(bounds().size.width / 2, bounds().size.height / 2));
}

void UIRefreshControl::tintColorDidChange() {
    if (spinner_) spinner_->setColor(tintColor());
}
