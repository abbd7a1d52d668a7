#pragma once
// One finger on the screen: where it is (in window coordinates, converted
// for any view), where it was at the previous event, the view it began in,
// its phase, how many quick taps it continues, and when it last changed (in
// CACurrentMediaTime seconds of the platform clock). The event source
// (automation, the window back-end) makes touches and updates them; the
// delivery keeps the recognisers that track each touch.
#include <cstdint>
#include <vector>

#include "CoreGraphics/CGGeometry.h"
#include "Core/NSObject.h"

class UIView;
class UIWindow;
class UIGestureRecognizer;

enum class UITouchPhase : int64_t {
    Began = 0,
    Moved = 1,
    Stationary = 2,
    Ended = 3,
    Cancelled = 4
};

class UITouch : public NSObject {
    PF_CLASS(UITouch, NSObject)
  public:
    UITouch() = default;
    ~UITouch() override;

    UITouchPhase phase() const { return phase_; }
    // nullptr gives window coordinates.
    CGPoint locationInView(const Ref<UIView>& view) const;
    CGPoint previousLocationInView(const Ref<UIView>& view) const;
    // The hit-test view of the touch's first event.
    Ref<UIView> view() const { return view_.lock(); }
    Ref<UIWindow> window() const { return window_.lock(); }
    int64_t tapCount() const { return tapCount_; }
    double timestamp() const { return timestamp_; }
    // The recognisers that receive this touch, deepest view first.
    std::vector<Ref<UIGestureRecognizer>> gestureRecognizers() const;

    // ---- For event sources ----
    // A new touch at `point` (window coordinates) in phase Began.
    void beginInWindow(const Ref<UIWindow>& window, CGPoint point, double timestamp,
                       int64_t tapCount);
    // The next position and phase; the current position becomes the previous.
    void update(UITouchPhase phase, CGPoint point, double timestamp);

    // ---- For the delivery ----
    void setView(const Ref<UIView>& view) { view_ = view; }
    void setGestureRecognizers(const std::vector<Ref<UIGestureRecognizer>>& recognizers);
    // Set once a recogniser took the touch from its view: the view got
    // touchesCancelled and hears nothing more of it.
    bool isDeliveryToViewCancelled() const { return viewCancelled_; }
    void setDeliveryToViewCancelled() { viewCancelled_ = true; }

  private:
    CGPoint convert(CGPoint windowPoint, const Ref<UIView>& view) const;

    UITouchPhase phase_ = UITouchPhase::Began;
    CGPoint location_{};
    CGPoint previous_{};
    // Weak: recognisers hold their touches while they are down, and views
    // hold their recognisers.
    Weak<UIView> view_;
    Weak<UIWindow> window_;
    int64_t tapCount_ = 1;
    double timestamp_ = 0;
    std::vector<Weak<UIGestureRecognizer>> recognizers_;
    bool viewCancelled_ = false;
};
