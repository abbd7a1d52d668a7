#pragma once
// Pull to refresh. Added as a subview of a table (or any scroll view), it
// sits just above the content; a drag that pulls the content more than
// kTriggerDistance past its top and is let go starts refreshing and sends
// ValueChanged once. The screen calls endRefreshing when its data is in.
#include "UIKit/UIControl.h"

class UIActivityIndicatorView;
class UIPanGestureRecognizer;
class UIScrollView;

class UIRefreshControl : public UIControl {
    PF_CLASS(UIRefreshControl, UIControl)
  public:
    UIRefreshControl() = default;
    void initWithFrame(CGRect frame) override;

    bool isRefreshing() const { return refreshing_; }
    // From code: no ValueChanged.
    void beginRefreshing();
    void endRefreshing();

    void willMoveToSuperview(const Ref<UIView>& newSuperview) override;
    void didMoveToSuperview() override;
    void layoutSubviews() override;
    void tintColorDidChange() override;

    static constexpr CGFloat kTriggerDistance = 60;
    static constexpr CGFloat kHeight = 60;

  private:
    void scrollViewPanned(UIPanGestureRecognizer* pan);
    void placeInScrollView();

    Weak<UIScrollView> scrollView_;
    Ref<UIActivityIndicatorView> spinner_;
    bool refreshing_ = false;
};
