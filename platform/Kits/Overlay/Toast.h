#pragma once
// A short text over a view for a while: a dark rounded box (black 0.8,
// radius 10) with white text and 10 points of padding, at the bottom or in
// the centre of the view. One toast per view: a new one replaces the old at
// once. It fades in, is removed when its duration has passed on the run
// loop's clock, and never takes touches, so the screen under it stays
// usable.
#include <string>

#include "Foundation/RunLoop/NSTimer.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIView.h"

enum class ToastPosition { Bottom, Center };

class ToastView : public UIView {
    PF_CLASS(ToastView, UIView)
  public:
    static constexpr CGFloat kPadding = 10;
    static constexpr CGFloat kCornerRadius = 10;
    static constexpr CGFloat kEdgeMargin = 10;  // from the view's bottom edge
    static constexpr double kFadeInDuration = 0.2;

    void initWithText(const std::string& text, CGFloat maxWidth);
    const Ref<UILabel>& label() const { return label_; }

  private:
    friend class Toast;
    Ref<UILabel> label_;
    Ref<NSTimer> endTimer_;
};

class Toast {
  public:
    // Shows `text` on `view` for `duration` seconds and returns the toast.
    // Nothing is shown without a view.
    static Ref<ToastView> show(const Ref<UIView>& view, const std::string& text, double duration,
                               ToastPosition position = ToastPosition::Bottom);
    // The toast showing on `view`, or nullptr.
    static Ref<ToastView> toastForView(const Ref<UIView>& view);
    // Removes the toast of `view` now, if there is one.
    static void hideForView(const Ref<UIView>& view);
};
