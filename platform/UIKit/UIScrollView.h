#pragma once
// A view whose bounds origin is the scrolled position (contentOffset) over a
// content area of contentSize, padded by contentInset. Subviews are placed
// in content coordinates, so scrolling moves them all without touching
// their frames. Every mutator belongs to the main thread.
#include "UIKit/UIView.h"

class UIScrollView;

// Optional answers return std::nullopt when the delegate does not answer;
// notifications default to doing nothing.
class UIScrollViewDelegate {
  public:
    virtual ~UIScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(UIScrollView& scrollView) {}
};

class UIScrollView : public UIView {
    PF_CLASS(UIScrollView, UIView)
  public:
    UIScrollView() = default;
    void initWithFrame(CGRect frame) override;

    // The content point shown at the bounds' top-left corner.
    CGPoint contentOffset() const { return bounds().origin; }
    void setContentOffset(CGPoint offset);
    void setContentOffset(CGPoint offset, bool animated);

    CGSize contentSize() const { return contentSize_; }
    void setContentSize(CGSize size);
    UIEdgeInsets contentInset() const { return contentInset_; }
    void setContentInset(UIEdgeInsets inset);

    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool enabled);

    Ref<UIScrollViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(Weak<UIScrollViewDelegate> delegate);

  protected:
    // Called whenever the offset changes, before the delegate hears of it.
    virtual void contentOffsetDidChange() {}

  private:
    CGSize contentSize_{};
    UIEdgeInsets contentInset_{};
    bool scrollEnabled_ = true;
    Weak<UIScrollViewDelegate> delegate_;
};
