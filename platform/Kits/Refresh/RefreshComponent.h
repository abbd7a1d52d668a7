#pragma once
// Pull-to-refresh and load-more controls for any scroll view (tables,
// collections, a web view's scroll view). A control is attached as a
// subview of its scroll view and watches it the way an add-on must: by
// observing its offset and size and by listening to its pan recogniser, so
// the scroll view keeps its own delegate.
//
// RefreshComponent holds what the header and the footers share: the state,
// the action, a state label with a title per state, and the spinner.
#include <functional>
#include <map>
#include <string>

#include "Core/KVO.h"
#include "UIKit/UIActivityIndicatorView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIPanGestureRecognizer.h"
#include "UIKit/UIScrollView.h"

enum class RefreshState { Idle = 1, Pulling = 2, Refreshing = 3, NoMoreData = 5 };

class RefreshComponent : public UIView {
    PF_CLASS(RefreshComponent, UIView)
  public:
    using Action = std::function<void()>;
    static constexpr double kInsetAnimationDuration = 0.25;

    void initWithFrame(CGRect frame) override;

    // Adds the control to `scrollView` and starts watching it. A control
    // belongs to one scroll view at a time.
    void attach(const Ref<UIScrollView>& scrollView);
    Ref<UIScrollView> scrollView() const { return scrollView_.lock(); }

    // Runs when the control starts refreshing.
    void setAction(Action action) { action_ = std::move(action); }

    RefreshState state() const { return state_; }
    bool isRefreshing() const { return state_ == RefreshState::Refreshing; }
    virtual void beginRefreshing();
    virtual void endRefreshing();

    const Ref<UILabel>& stateLabel() const { return stateLabel_; }
    const Ref<UIActivityIndicatorView>& indicator() const { return indicator_; }
    void setTitle(const std::string& title, RefreshState state);
    std::string titleForState(RefreshState state) const;

    void layoutSubviews() override;

  protected:
    virtual void setState(RefreshState state);
    // The scroll view moved, grew, or its drag changed.
    virtual void scrollViewContentOffsetDidChange() {}
    virtual void scrollViewContentSizeDidChange() {}
    virtual void scrollViewDragDidEnd() {}
    // The scroll view's insets as the owner set them, without this
    // control's share.
    void changeTopInset(CGFloat delta);
    void changeBottomInset(CGFloat delta);
    void runAction();

  private:
    void panChanged(UIPanGestureRecognizer* pan);
    void detach();

    Weak<UIScrollView> scrollView_;
    KVOToken offsetToken_;
    KVOToken sizeToken_;
    Action action_;
    RefreshState state_ = RefreshState::Idle;
    Ref<UILabel> stateLabel_;
    Ref<UIActivityIndicatorView> indicator_;
    std::map<RefreshState, std::string> titles_;
};
