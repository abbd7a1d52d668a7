#pragma once
// A view whose bounds origin is the scrolled position (contentOffset) over a
// content area of contentSize, padded by contentInset. Subviews are placed
// in content coordinates, so scrolling moves them all without touching
// their frames. Every mutator belongs to the main thread.
//
// Scrolling is driven by a pan recogniser of its own (panGestureRecognizer)
// and by animations that step once a frame (60 Hz) on the main run loop, so
// a test moving the virtual clock sees every frame. Subclasses (tables,
// collections, text views) inherit the whole driver; the protected hooks
// below are where they take part.
#include <optional>

#include "Core/NSObject.h"
#include "UIKit/UIView.h"

class UIScrollView;
class UIPanGestureRecognizer;
class NSTimer;

// Optional answers return std::nullopt when the delegate does not answer;
// notifications default to doing nothing.
class UIScrollViewDelegate {
  public:
    virtual ~UIScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(UIScrollView& scrollView) {}
    virtual void scrollViewDidZoom(UIScrollView& scrollView) {}
    virtual void scrollViewWillBeginDragging(UIScrollView& scrollView) {}
    // `velocity` is the scrolling speed at release in points per second,
    // positive where the offset grows. `targetContentOffset` is where the
    // view will come to rest; the delegate may move it (the result is kept
    // inside the scrollable range).
    virtual void scrollViewWillEndDragging(UIScrollView& scrollView, CGPoint velocity,
                                           CGPoint& targetContentOffset) {}
    virtual void scrollViewDidEndDragging(UIScrollView& scrollView, bool willDecelerate) {}
    virtual void scrollViewWillBeginDecelerating(UIScrollView& scrollView) {}
    virtual void scrollViewDidEndDecelerating(UIScrollView& scrollView) {}
    virtual void scrollViewDidEndScrollingAnimation(UIScrollView& scrollView) {}
    // Answering (even with nullptr) is what makes a scroll view zoomable.
    virtual std::optional<Ref<UIView>> viewForZoomingInScrollView(UIScrollView& scrollView) {
        return std::nullopt;
    }
    virtual void scrollViewWillBeginZooming(UIScrollView& scrollView, const Ref<UIView>& view) {}
    virtual void scrollViewDidEndZooming(UIScrollView& scrollView, const Ref<UIView>& view,
                                         CGFloat scale) {}
    // No answer allows scrolling to the top.
    virtual std::optional<bool> scrollViewShouldScrollToTop(UIScrollView& scrollView) {
        return std::nullopt;
    }
    virtual void scrollViewDidScrollToTop(UIScrollView& scrollView) {}
};

// How the safe area adds to contentInset (see adjustedContentInset).
enum class UIScrollViewContentInsetAdjustmentBehavior : int64_t {
    Automatic = 0,
    ScrollableAxes = 1,
    Never = 2,
    Always = 3,
};

enum class UIScrollViewKeyboardDismissMode : int64_t {
    None = 0,
    OnDrag = 1,
    // There is no interactive keyboard: it goes when a drag begins, as
    // with OnDrag.
    Interactive = 2,
};

// How far a released drag carries: the share of speed left after each
// millisecond.
using UIScrollViewDecelerationRate = CGFloat;
inline constexpr UIScrollViewDecelerationRate UIScrollViewDecelerationRateNormal = 0.998;
inline constexpr UIScrollViewDecelerationRate UIScrollViewDecelerationRateFast = 0.99;

class UIScrollView : public UIView {
    PF_CLASS(UIScrollView, UIView)
  public:
    UIScrollView() = default;
    ~UIScrollView() override;
    void initWithFrame(CGRect frame) override;

    // ---- Geometry ----
    // The content point shown at the bounds' top-left corner. Setting it
    // stops a running scroll animation or deceleration.
    CGPoint contentOffset() const { return bounds().origin; }
    void setContentOffset(CGPoint offset);
    // Animated: over kScrollAnimationDuration, one scrollViewDidScroll per
    // frame, then scrollViewDidEndScrollingAnimation. Moving to where it
    // already is does nothing and calls nothing.
    void setContentOffset(CGPoint offset, bool animated);

    CGSize contentSize() const { return contentSize_; }
    void setContentSize(CGSize size);
    UIEdgeInsets contentInset() const { return contentInset_; }
    void setContentInset(UIEdgeInsets inset);
    // contentInset plus the part of the safe area the behaviour adds:
    // Never adds none, Always all of it, ScrollableAxes the edges of the
    // axes that scroll. Automatic adds all of it to the root view of a view
    // controller (the screen's own scroll view) and none elsewhere.
    UIEdgeInsets adjustedContentInset() const;
    UIScrollViewContentInsetAdjustmentBehavior contentInsetAdjustmentBehavior() const {
        return insetAdjustment_;
    }
    void setContentInsetAdjustmentBehavior(UIScrollViewContentInsetAdjustmentBehavior behavior);

    // Brings `rect` (content coordinates) into view with the least
    // scrolling, its top-left first when it does not fit; stays inside the
    // scrollable range.
    void scrollRectToVisible(CGRect rect, bool animated);

    // ---- Flags ----
    bool isScrollEnabled() const { return scrollEnabled_; }
    // Off, drags are left to the content and other recognisers.
    void setScrollEnabled(bool enabled);
    bool bounces() const { return bounces_; }
    void setBounces(bool bounces);
    bool alwaysBounceVertical() const { return alwaysBounceVertical_; }
    void setAlwaysBounceVertical(bool value);
    bool alwaysBounceHorizontal() const { return alwaysBounceHorizontal_; }
    void setAlwaysBounceHorizontal(bool value);
    // Releases come to rest on a multiple of the bounds size.
    bool isPagingEnabled() const { return pagingEnabled_; }
    void setPagingEnabled(bool enabled);
    // A drag that starts mostly along one axis stays on it.
    bool isDirectionalLockEnabled() const { return directionalLockEnabled_; }
    void setDirectionalLockEnabled(bool enabled);
    bool showsVerticalScrollIndicator() const { return showsVerticalIndicator_; }
    void setShowsVerticalScrollIndicator(bool shows);
    bool showsHorizontalScrollIndicator() const { return showsHorizontalIndicator_; }
    void setShowsHorizontalScrollIndicator(bool shows);
    bool scrollsToTop() const { return scrollsToTop_; }
    void setScrollsToTop(bool value);
    UIScrollViewDecelerationRate decelerationRate() const { return decelerationRate_; }
    void setDecelerationRate(UIScrollViewDecelerationRate rate);
    UIScrollViewKeyboardDismissMode keyboardDismissMode() const { return keyboardDismissMode_; }
    void setKeyboardDismissMode(UIScrollViewKeyboardDismissMode mode);

    // ---- Zooming ----
    // Zooming scales the view the delegate answers viewForZoomingInScrollView
    // with, keeps it at the content's top-left corner and makes its scaled
    // size the content size. Without such a view the scale stays 1. There
    // is no pinch: the scale changes from code.
    CGFloat minimumZoomScale() const { return minimumZoomScale_; }
    void setMinimumZoomScale(CGFloat scale);
    CGFloat maximumZoomScale() const { return maximumZoomScale_; }
    void setMaximumZoomScale(CGFloat scale);
    CGFloat zoomScale() const { return zoomScale_; }
    // Kept between the minimum and the maximum; scrollViewDidZoom follows
    // each change. Animated, it runs over kScrollAnimationDuration between
    // scrollViewWillBeginZooming and scrollViewDidEndZooming, one
    // scrollViewDidZoom a frame.
    void setZoomScale(CGFloat scale);
    void setZoomScale(CGFloat scale, bool animated);
    bool isZooming() const { return animation_ == Animation::Zooming; }

    // "contentOffset", "contentSize" and "contentInset" are observable.
    std::any valueForKey(const std::string& key) const override;

    // ---- State ----
    // A finger is down on the view (or its content).
    bool isTracking() const { return tracking_; }
    // The built-in pan has begun and the finger is still down.
    bool isDragging() const { return dragging_; }
    // Moving on by itself after a release.
    bool isDecelerating() const { return decelerating_; }

    // The recogniser behind dragging. Screens may add their own recognisers
    // beside it or make theirs wait for it.
    Ref<UIPanGestureRecognizer> panGestureRecognizer() const { return pan_; }

    Ref<UIScrollViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(Weak<UIScrollViewDelegate> delegate);

    // The offsets the content can rest at: the top-left corner pulled out by
    // the adjusted insets, and the bottom-right one (never above the first).
    CGPoint minimumContentOffset() const;
    CGPoint maximumContentOffset() const;

    // Duration of setContentOffset(…, true) and of the deceleration after a
    // release, and the frame rate they step at.
    static constexpr double kScrollAnimationDuration = 0.3;
    static constexpr double kDecelerationDuration = 0.4;
    static constexpr double kFramesPerSecond = 60;
    // Past an edge the content follows the finger at this share.
    static constexpr CGFloat kRubberBandFactor = 0.55;
    // At the normal rate a release carries on for v × this (points, with v
    // in points per second). Other rates scale it by how far a speed
    // decaying at that rate per millisecond travels, relative to normal.
    static constexpr double kProjectionSeconds = 0.5;

    // Whether drags move the content along each axis: it is larger than
    // the view, or bounces there anyway.
    bool scrollsHorizontally() const;
    bool scrollsVertically() const;

  protected:
    // Called whenever the offset changes, before the delegate hears of it.
    virtual void contentOffsetDidChange() {}
    // Where a drag released at `offset` with `velocity` (points per second,
    // along the offset) comes to rest before the delegate is asked: the
    // projection, or the page for paging, kept inside the range.
    virtual CGPoint restingOffsetForRelease(CGPoint offset, CGPoint velocity) const;
    // Whether a drag that starts at `point` (this view's coordinates) and
    // runs along an axis the content cannot move on is still this view's;
    // otherwise its pan fails and an enclosing scroll view takes the drag.
    virtual bool keepsDragAlongFixedAxis(CGPoint point, bool sideways) { return false; }

  private:
    friend class UIScrollViewPanGestureRecognizer;

    enum class Animation { None, Scrolling, Decelerating, Zooming };

    // Moves the bounds origin and tells the hook and the delegate.
    void applyContentOffset(CGPoint offset);
    CGPoint clampedOffset(CGPoint offset) const;

    // The drag driver (UIScrollViewDragging.cpp).
    void handlePan(UIPanGestureRecognizer* pan);
    void beginDrag();
    void moveDrag(UIPanGestureRecognizer& pan);
    void endDrag(CGPoint velocity);
    void touchDidBegin();
    void touchDidEnd();
    CGFloat rubberBand(CGFloat raw, CGFloat min, CGFloat max, bool elastic) const;
    CGFloat unRubberBand(CGFloat offset, CGFloat min, CGFloat max) const;
    void startAnimation(Animation kind, CGPoint to, double duration);
    // The zooming view, when the delegate answers with one.
    Ref<UIView> zoomingView() const;
    void applyZoomScale(CGFloat scale);
    void stepAnimation();
    // Stops a running animation where it is, without its end callbacks.
    void stopAnimation();

    CGSize contentSize_{};
    UIEdgeInsets contentInset_{};
    UIScrollViewContentInsetAdjustmentBehavior insetAdjustment_ =
        UIScrollViewContentInsetAdjustmentBehavior::Automatic;
    bool scrollEnabled_ = true;
    bool bounces_ = true;
    bool alwaysBounceVertical_ = false;
    bool alwaysBounceHorizontal_ = false;
    bool pagingEnabled_ = false;
    bool directionalLockEnabled_ = false;
    bool showsVerticalIndicator_ = true;
    bool showsHorizontalIndicator_ = true;
    bool scrollsToTop_ = true;
    UIScrollViewDecelerationRate decelerationRate_ = UIScrollViewDecelerationRateNormal;
    UIScrollViewKeyboardDismissMode keyboardDismissMode_ = UIScrollViewKeyboardDismissMode::None;
    Weak<UIScrollViewDelegate> delegate_;
    Ref<UIPanGestureRecognizer> pan_;

    bool tracking_ = false;
    bool dragging_ = false;
    bool decelerating_ = false;
    bool draggedThisTouch_ = false;
    // Drag state: the offset the drag started from, with any rubber band
    // taken out, and the axes it may move along.
    CGPoint dragStart_{};
    bool dragX_ = false;
    bool dragY_ = false;

    Animation animation_ = Animation::None;
    CGFloat minimumZoomScale_ = 1;
    CGFloat maximumZoomScale_ = 1;
    CGFloat zoomScale_ = 1;
    CGFloat zoomFrom_ = 1;
    CGFloat zoomTo_ = 1;
    CGPoint animFrom_{};
    CGPoint animTo_{};
    double animStart_ = 0;
    double animDuration_ = 0;
    Ref<NSTimer> frameTimer_;
};
