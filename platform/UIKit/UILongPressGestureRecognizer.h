#pragma once
// A press held still: begins once the finger has stayed down for
// minimumPressDuration on the platform clock without moving more than
// allowableMovement, then reports Changed as it moves and Ended when it
// lifts. Lifting or wandering before that fails it.
#include "Foundation/RunLoop/DelayedPerform.h"
#include "UIKit/UIGestureRecognizer.h"

class UILongPressGestureRecognizer : public UIGestureRecognizer {
    PF_CLASS(UILongPressGestureRecognizer, UIGestureRecognizer)
  public:
    UILongPressGestureRecognizer();
    ~UILongPressGestureRecognizer() override;

    double minimumPressDuration() const { return minimumPressDuration_; }
    void setMinimumPressDuration(double seconds);
    CGFloat allowableMovement() const { return allowableMovement_; }
    void setAllowableMovement(CGFloat points);

  protected:
    void touchesBegan(const std::vector<Ref<UITouch>>& touches, UIEvent* event) override;
    void touchesMoved(const std::vector<Ref<UITouch>>& touches, UIEvent* event) override;
    void touchesEnded(const std::vector<Ref<UITouch>>& touches, UIEvent* event) override;
    void touchesCancelled(const std::vector<Ref<UITouch>>& touches, UIEvent* event) override;
    void reset() override;

  private:
    double minimumPressDuration_;
    CGFloat allowableMovement_;
    CGPoint down_{};
    DelayedPerform pressTimer_;
};
