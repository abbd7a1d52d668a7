/*
 * Turns scroll events into load-more requests. RefreshComponent::attach feeds it size, offset and
 * drag-end events; the offset and drag-end handlers measure the pull and either start loading or
 * move between Idle and Pulling. State changes pass through setState, which also recomputes the
 * footer's part of the bottom inset. insetShare_ records that part, so overscroll can leave it out
 * and updateInset can apply differences.
 */
#include "Kits/Refresh/LoadMoreFooter.h"

#include <algorithm>

Ref<LoadMoreFooter> LoadMoreFooter::footerWithAction(LoadMoreFooterKind kind, Action action) {
    auto footer = alloc<LoadMoreFooter>();
    footer->initWithFrame(CGRectMake(0, 0, 0, kHeight));
    footer->setKind(kind);
    footer->setAction(std::move(action));
    return footer;
}

void LoadMoreFooter::initWithFrame(CGRect frame) {
    RefreshComponent::initWithFrame(frame);
    setTitle("点击或上拉加载更多", RefreshState::Idle);
    setTitle("松开立即加载更多", RefreshState::Pulling);
    setTitle("正在加载更多的数据...", RefreshState::Refreshing);
    setTitle("已经全部加载完毕", RefreshState::NoMoreData);
    setState(RefreshState::Idle);
}

bool LoadMoreFooter::contentFillsView() const {
    auto sv = scrollView();
    if (!sv) return false;
    const UIEdgeInsets in = sv->adjustedContentInset();
    return in.top + sv->contentSize().height > sv->bounds().size.height;
}

// With view height 600, content 1000 and a bottom inset of 44 that is all this footer's, offset
// 400 gives 0 and offset 444 gives 44, the whole footer showing.
CGFloat LoadMoreFooter::overscroll() const {
    auto sv = scrollView();
    if (!sv) return 0;
    // The bottom the owner asked for, without this footer's share.
    const CGFloat ownBottom = sv->adjustedContentInset().bottom - insetShare_;
    const CGFloat visibleBottom = sv->contentOffset().y + sv->bounds().size.height;
    // Short content rests at the top, so its end is taken as the view's height less the top inset.
    // With height 600, top inset 64 and offset -64, both sides are 536 and the pull is 0.
    const CGFloat contentEnd = std::max(sv->contentSize().height,
                                        sv->bounds().size.height - sv->adjustedContentInset().top);
    return visibleBottom - (contentEnd + ownBottom);
}

void LoadMoreFooter::place() {
    auto sv = scrollView();
    if (!sv) return;
    CGRect f = frame();
    f.origin.y = sv->contentSize().height;
    f.size.width = sv->bounds().size.width;
    setFrame(f);
}

void LoadMoreFooter::updateInset() {
    // The auto footer sits in view under the content, so it always takes
    // its height of the bottom inset; the back footer only while it loads.
    if (!scrollView()) return;  // nothing to share until attached
    CGFloat want = 0;
    if (!isHidden()) {
        if (kind_ == LoadMoreFooterKind::Auto || isRefreshing()) want = kHeight;
    }
    if (want == insetShare_) return;
    // Applying the difference keeps the owner's own inset: going from 0 to 44 adds 44, going back
    // subtracts it.
    const CGFloat delta = want - insetShare_;
    insetShare_ = want;
    changeBottomInset(delta);
}

void LoadMoreFooter::didMoveToSuperview() {
    RefreshComponent::didMoveToSuperview();
    if (!superview() && insetShare_ != 0) {
        // Leaving the scroll view: give the inset back.
        changeBottomInset(-insetShare_);
        insetShare_ = 0;
    }
}

void LoadMoreFooter::scrollViewContentSizeDidChange() {
    place();
    updateInset();
}

void LoadMoreFooter::scrollViewContentOffsetDidChange() {
    auto sv = scrollView();
    if (!sv || isHidden() || state() == RefreshState::NoMoreData || isRefreshing()) return;
    // Asking for a drag or a deceleration keeps a layout change at rest from starting a load. The
    // half point absorbs rounding: 43.5 is enough.
    if (kind_ == LoadMoreFooterKind::Auto) {
        // Content longer than the view: start once the whole footer shows.
        if (contentFillsView() && (sv->isDragging() || sv->isDecelerating()) &&
            overscroll() >= kHeight - 0.5) {
            beginRefreshing();
        }
        return;
    }
    // After the finger lifts the state is left alone, so scrollViewDragDidEnd can still find
    // Pulling while the content springs back.
    if (!sv->isDragging()) return;
    const bool past = overscroll() > kHeight;
    if (past && state() == RefreshState::Idle) setState(RefreshState::Pulling);
    if (!past && state() == RefreshState::Pulling) setState(RefreshState::Idle);
}

void LoadMoreFooter::scrollViewDragDidEnd() {
    auto sv = scrollView();
    if (!sv || isHidden() || state() == RefreshState::NoMoreData || isRefreshing()) return;
    if (kind_ == LoadMoreFooterKind::Back) {
        if (state() == RefreshState::Pulling) beginRefreshing();
        return;
    }
    // Content shorter than the view: a drag upwards that ends starts it.
    if (!contentFillsView() && sv->contentOffset().y > -sv->adjustedContentInset().top) {
        beginRefreshing();
    }
}

void LoadMoreFooter::setState(RefreshState state) {
    // The base call comes first because updateInset reads isRefreshing, which depends on the new
    // state.
    RefreshComponent::setState(state);
    updateInset();
}

void LoadMoreFooter::endRefreshing() {
    // NoMoreData is left as it is, so a late endRefreshing does not undo
    // endRefreshingWithNoMoreData.
    if (!isRefreshing()) return;
    setState(RefreshState::Idle);
}

void LoadMoreFooter::endRefreshingWithNoMoreData() {
    setState(RefreshState::NoMoreData);
}

void LoadMoreFooter::resetNoMoreData() {
    if (state() == RefreshState::NoMoreData) setState(RefreshState::Idle);
}

void LoadMoreFooter::setHidden(bool hidden) {
    RefreshComponent::setHidden(hidden);
    updateInset();
}
