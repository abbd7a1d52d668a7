#pragma once
// A drag: begins once the finger has moved kPanRecognitionDistance from
// where it went down, then reports Changed at each move and Ended when it
// lifts. Translation counts from the touch-down point (or from where
// setTranslation put it); velocity is the movement over the samples of the
// last kPanVelocityWindow seconds, in points per second.
#include <deque>

#include "UIKit/UIGestureRecognizer.h"

class UIPanGestureRecognizer : public UIGestureRecognizer {
    PF_CLASS(UIPanGestureRecognizer, UIGestureRecognizer)
  public:
    UIPanGestureRecognizer() = default;
    ~UIPanGestureRecognizer() override;

    // nullptr gives window coordinates.
    CGPoint translationInView(const Ref<UIView>& view) const;
    void setTranslation(CGPoint translation, const Ref<UIView>& view);
    CGPoint velocityInView(const Ref<UIView>& view) const;
    int64_t minimumNumberOfTouches() const { return 1; }

  protected:
    void touchesBegan(const std::vector<Ref<UITouch>>& touches, UIEvent* event) override;
    void touchesMoved(const std::vector<Ref<UITouch>>& touches, UIEvent* event) override;
    void touchesEnded(const std::vector<Ref<UITouch>>& touches, UIEvent* event) override;
    void touchesCancelled(const std::vector<Ref<UITouch>>& touches, UIEvent* event) override;
    void reset() override;

  private:
    struct Sample {
        double time;
        CGPoint point;  // window coordinates
    };
    void record(const Ref<UITouch>& touch);
    CGPoint toView(CGPoint windowPoint, const Ref<UIView>& view) const;

    CGPoint down_{};
    CGPoint origin_{};  // translation is measured from here
    std::deque<Sample> samples_;
};
