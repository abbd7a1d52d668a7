#pragma once
// The scroll view's own pan: a plain pan that also tells its scroll view
// when a finger lands on it and when the touches are over, which the
// scroll view needs for isTracking and to stop a deceleration the finger
// catches. Only UIScrollView makes one.
#include "UIKit/UIPanGestureRecognizer.h"

class UIScrollView;

class UIScrollViewPanGestureRecognizer : public UIPanGestureRecognizer {
    PF_CLASS(UIScrollViewPanGestureRecognizer, UIPanGestureRecognizer)
  public:
    UIScrollViewPanGestureRecognizer() = default;
    void setScrollView(Weak<UIScrollView> scrollView) { scrollView_ = std::move(scrollView); }

  protected:
    void touchesBegan(const std::vector<Ref<UITouch>>& touches, UIEvent* event) override;
    // A drag along an axis the scroll view cannot move on is not its own:
    // the pan fails, so an enclosing scroll view (a pager around zoomable
    // pages, a table around a sideways strip) takes the finger instead.
    void touchesMoved(const std::vector<Ref<UITouch>>& touches, UIEvent* event) override;
    void touchesEnded(const std::vector<Ref<UITouch>>& touches, UIEvent* event) override;
    void touchesCancelled(const std::vector<Ref<UITouch>>& touches, UIEvent* event) override;
    // Also reached when another recogniser won and this one stopped
    // hearing the touch.
    void reset() override;

  private:
    Weak<UIScrollView> scrollView_;
    CGPoint down_{};
};
