/*
 * Holds the machinery shared by the pull controls: watching a scroll view, keeping a state, and
 * showing it as a title and a spinner. attach connects offset, size and pan events to virtual
 * hooks, where a subclass decides when to call beginRefreshing. That sets the state and then runs
 * the action; endRefreshing returns to Idle. initWithFrame has to run before setTitle or setState,
 * since both may use the label it creates.
 */
#include "Kits/Refresh/RefreshComponent.h"

#include "Core/MainThreadChecker.h"

void RefreshComponent::initWithFrame(CGRect frame) {
    UIView::initWithFrame(frame);
    setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    setBackgroundColor(UIColor::clearColor());

    stateLabel_ = alloc<UILabel>();
    stateLabel_->initWithFrame(CGRectZero);
    stateLabel_->setFont(UIFont::boldSystemFontOfSize(14));
    stateLabel_->setTextColor(UIColor::colorWithWhite(0.4, 1));
    stateLabel_->setTextAlignment(NSTextAlignment::Center);
    addSubview(stateLabel_);

    indicator_ = alloc<UIActivityIndicatorView>();
    indicator_->initWithActivityIndicatorStyle(UIActivityIndicatorViewStyle::Gray);
    indicator_->setHidesWhenStopped(true);
    addSubview(indicator_);
}

void RefreshComponent::attach(const Ref<UIScrollView>& scrollView) {
    if (PF_REQUIRE_MAIN("RefreshComponent.attach")) return;
    // Dropping the old observers and pan target first keeps one scroll view's events from reaching
    // a control that now follows another. A null argument therefore just detaches.
    detach();
    if (!scrollView) return;
    // Set before addSubview, so that a subclass's didMoveToSuperview can already reach the scroll
    // view.
    scrollView_ = scrollView;
    CGRect f = frame();
    f.size.width = scrollView->bounds().size.width;
    setFrame(f);
    scrollView->addSubview(weakFrom(this).lock());

    // The callbacks hold the control weakly: the observation does not keep it alive, and an event
    // that comes after its release does nothing.
    const Weak<RefreshComponent> weak = weakFrom(this);
    offsetToken_ = scrollView->addObserver(weak, "contentOffset", KVOOptions::New,
                                           [weak](NSObject&, const std::string&, const KVOChange&) {
                                               if (auto me = weak.lock()) {
                                                   me->scrollViewContentOffsetDidChange();
                                               }
                                           });
    sizeToken_ = scrollView->addObserver(weak, "contentSize", KVOOptions::New,
                                         [weak](NSObject&, const std::string&, const KVOChange&) {
                                             if (auto me = weak.lock()) {
                                                 me->scrollViewContentSizeDidChange();
                                             }
                                         });
    scrollView->panGestureRecognizer()->addTarget(
        std::static_pointer_cast<RefreshComponent>(weak.lock()), &RefreshComponent::panChanged);
    // The observers report later changes only, so the first placement is asked for here.
    scrollViewContentSizeDidChange();
}

void RefreshComponent::detach() {
    offsetToken_.reset();
    sizeToken_.reset();
    // The pan target has to be removed while scrollView_ can still be locked, hence before the
    // reset below.
    if (auto sv = scrollView_.lock()) {
        sv->panGestureRecognizer()->removeTarget(weakFrom(this).lock());
    }
    scrollView_.reset();
}

void RefreshComponent::panChanged(UIPanGestureRecognizer* pan) {
    if (!pan) return;
    const auto s = pan->state();
    // A cancelled pan counts as a release too; otherwise a control left in Pulling would wait for
    // another drag.
    if (s == UIGestureRecognizerState::Ended || s == UIGestureRecognizerState::Cancelled) {
        scrollViewDragDidEnd();
    }
}

void RefreshComponent::setTitle(const std::string& title, RefreshState state) {
    titles_[state] = title;
    if (state == state_) stateLabel_->setText(title);
    setNeedsLayout();
}

std::string RefreshComponent::titleForState(RefreshState state) const {
    auto it = titles_.find(state);
    return it == titles_.end() ? std::string() : it->second;
}

void RefreshComponent::setState(RefreshState state) {
    state_ = state;
    stateLabel_->setText(titleForState(state));
    if (state == RefreshState::Refreshing) {
        indicator_->startAnimating();
    } else {
        indicator_->stopAnimating();
    }
    setNeedsLayout();
}

void RefreshComponent::beginRefreshing() {
    if (PF_REQUIRE_MAIN("RefreshComponent.beginRefreshing")) return;
    if (isRefreshing()) return;
    // The state changes before the action runs, so an action that finishes at once and calls
    // endRefreshing finds Refreshing and can end it.
    setState(RefreshState::Refreshing);
    runAction();
}

void RefreshComponent::endRefreshing() {
    if (PF_REQUIRE_MAIN("RefreshComponent.endRefreshing")) return;
    if (state_ == RefreshState::Refreshing) setState(RefreshState::Idle);
}

void RefreshComponent::runAction() {
    // A copy: the action may replace itself or drop the control.
    Action action = action_;
    if (action) action();
}

// Takes a difference, not a total, and adds it to the current inset, so changes the owner made in
// between survive. A negative delta gives space back.
void RefreshComponent::changeTopInset(CGFloat delta) {
    auto sv = scrollView();
    if (!sv || delta == 0) return;
    UIEdgeInsets inset = sv->contentInset();
    inset.top += delta;
    sv->setContentInset(inset);
}

void RefreshComponent::changeBottomInset(CGFloat delta) {
    auto sv = scrollView();
    if (!sv || delta == 0) return;
    UIEdgeInsets inset = sv->contentInset();
    inset.bottom += delta;
    sv->setContentInset(inset);
}

void RefreshComponent::layoutSubviews() {
    UIView::layoutSubviews();
    const CGRect b = bounds();
    stateLabel_->setFrame(b);
    const CGSize text = stateLabel_->sizeThatFits(b.size);
    const CGSize spin =
        UIActivityIndicatorView::sizeForStyle(indicator_->activityIndicatorViewStyle());
    // The spinner ends 20 points left of the centred text. With width 320, text 100 and spinner
    // 20, it starts at 160 - 50 - 20 - 20 = 70 and the text at 110.
    indicator_->setFrame(CGRectMake(CGRectGetMidX(b) - text.width / 2 - 20 - spin.width,
                                    CGRectGetMidY(b) - spin.height / 2, spin.width, spin.height));
}
