#pragma once
// Discrete taps: recognises when the finger lifts for the required time,
// each tap lifting within kTapAllowableMovement of where it went down. For
// a double tap the next tap must come down within kDoubleTapInterval of the
// last lift, on the platform clock, or the recogniser fails.
#include "Foundation/RunLoop/DelayedPerform.h"
#include "UIKit/UIGestureRecognizer.h"

class UITapGestureRecognizer : public UIGestureRecognizer {
    PF_CLASS(UITapGestureRecognizer, UIGestureRecognizer)
  public:
    UITapGestureRecognizer() = default;
    ~UITapGestureRecognizer() override;

    int64_t numberOfTapsRequired() const { return tapsRequired_; }
    // At least 1.
    void setNumberOfTapsRequired(int64_t taps);
    int64_t numberOfTouchesRequired() const { return 1; }

  protected:
    void touchesBegan(const std::vector<Ref<UITouch>>& touches, UIEvent* event) override;
    void touchesMoved(const std::vector<Ref<UITouch>>& touches, UIEvent* event) override;
    void touchesEnded(const std::vector<Ref<UITouch>>& touches, UIEvent* event) override;
    void touchesCancelled(const std::vector<Ref<UITouch>>& touches, UIEvent* event) override;
    void reset() override;

  private:
    bool strayed(const Ref<UITouch>& touch) const;

    int64_t tapsRequired_ = 1;
    int64_t taps_ = 0;
    CGPoint down_{};
    DelayedPerform nextTapWindow_;
};
