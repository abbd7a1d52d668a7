/*
 * Starts a refresh when the content is pulled down far enough and let go. Offset events during a
 * drag switch between Idle and Pulling, and the end of the drag turns Pulling into
 * beginRefreshing. That enlarges the top inset to hold the header in view and runs the action;
 * endRefreshing takes the inset back. insetApplied_ pairs the two changes, so the inset is added
 * and removed once per refresh.
 */
#include "Kits/Refresh/RefreshHeader.h"

#include <cmath>

#include "UIKit/UIViewAnimation.h"

Ref<RefreshHeader> RefreshHeader::headerWithAction(Action action) {
    auto header = alloc<RefreshHeader>();
    // A negative y puts the header just above the content's origin; attach later changes the width
    // alone.
    header->initWithFrame(CGRectMake(0, -kHeight, 0, kHeight));
    header->setAction(std::move(action));
    return header;
}

void RefreshHeader::initWithFrame(CGRect frame) {
    RefreshComponent::initWithFrame(frame);
    arrow_ = alloc<UILabel>();
    arrow_->initWithFrame(CGRectMake(0, 0, 15, 40));
    arrow_->setText("↓");
    arrow_->setFont(UIFont::systemFontOfSize(22));
    arrow_->setTextColor(UIColor::colorWithWhite(0.4, 1));
    arrow_->setTextAlignment(NSTextAlignment::Center);
    addSubview(arrow_);
    setTitle("下拉可以刷新", RefreshState::Idle);
    setTitle("松开立即刷新", RefreshState::Pulling);
    setTitle("正在刷新数据中...", RefreshState::Refreshing);
    setState(RefreshState::Idle);
}

// With a top inset of 64 and an offset of -120 the result is -64 + 120 = 56, past the 54 needed.
// During a refresh the inset is 118, and subtracting the header's 54 gives the same resting top.
CGFloat RefreshHeader::pulledDistance() const {
    auto sv = scrollView();
    if (!sv) return 0;
    // The resting top excludes this header's own share while refreshing.
    const CGFloat restingTop = -(sv->adjustedContentInset().top - (insetApplied_ ? kHeight : 0));
    return restingTop - sv->contentOffset().y;
}

void RefreshHeader::scrollViewContentOffsetDidChange() {
    auto sv = scrollView();
    if (!sv || isHidden() || isRefreshing()) return;
    if (!sv->isDragging()) return;
    const bool past = pulledDistance() > kHeight;
    if (past && state() == RefreshState::Idle) setState(RefreshState::Pulling);
    if (!past && state() == RefreshState::Pulling) setState(RefreshState::Idle);
}

void RefreshHeader::scrollViewDragDidEnd() {
    if (state() == RefreshState::Pulling && !isHidden()) beginRefreshing();
}

void RefreshHeader::beginRefreshing() {
    if (isRefreshing()) return;
    auto sv = scrollView();
    // Set before the inset and offset change, so the offset events they cause are ignored by
    // scrollViewContentOffsetDidChange.
    setState(RefreshState::Refreshing);
    if (sv && !insetApplied_) {
        // Keep the header in view while it refreshes: the content rests
        // below it until endRefreshing.
        insetApplied_ = true;
        changeTopInset(kHeight);
        sv->setContentOffset(CGPointMake(sv->contentOffset().x, -sv->adjustedContentInset().top),
                             true);
    }
    runAction();
}

void RefreshHeader::endRefreshing() {
    if (!isRefreshing()) return;
    setState(RefreshState::Idle);
    auto sv = scrollView();
    if (sv && insetApplied_) {
        insetApplied_ = false;
        // Measured before the inset shrinks. At offset -118 with inset 118 the content is at the
        // top and then scrolls to -64; a user who has scrolled on to 300 is not moved.
        const bool atTop = sv->contentOffset().y <= -sv->adjustedContentInset().top + 0.5;
        changeTopInset(-kHeight);
        if (atTop) {
            sv->setContentOffset(
                CGPointMake(sv->contentOffset().x, -sv->adjustedContentInset().top), true);
        }
    }
}

void RefreshHeader::setState(RefreshState state) {
    RefreshComponent::setState(state);
    // The arrow does not exist until initWithFrame creates it.
    if (!arrow_) return;
    arrow_->setHidden(state == RefreshState::Refreshing);
    const CGAffineTransform t = state == RefreshState::Pulling ? CGAffineTransformMakeRotation(M_PI)
                                                               : CGAffineTransformIdentity;
    UIView::animateWithDuration(kInsetAnimationDuration, [&] { arrow_->setTransform(t); });
}

void RefreshHeader::layoutSubviews() {
    // The base layout places the spinner first, because the arrow is centred on its frame. They
    // share the spot: setState hides the arrow while the spinner runs.
    RefreshComponent::layoutSubviews();
    if (!arrow_) return;
    const CGRect spin = indicator()->frame();
    arrow_->setCenter(CGPointMake(CGRectGetMidX(spin), CGRectGetMidY(spin)));
}
