#pragma once
// A label that keeps a margin between its edge and its text. The inset
// setters only store the value: the caller redraws or invalidates the
// natural size when needed.
#include "UIKit/UILabel.h"

class VSALabel : public UILabel {
    PF_CLASS(VSALabel, UILabel)
  public:
    VSALabel() = default;

    CGFloat insetLeft() const { return insetLeft_; }
    void setInsetLeft(CGFloat inset) { insetLeft_ = inset; }
    CGFloat insetRight() const { return insetRight_; }
    void setInsetRight(CGFloat inset) { insetRight_ = inset; }
    CGFloat insetTop() const { return insetTop_; }
    void setInsetTop(CGFloat inset) { insetTop_ = inset; }
    CGFloat insetBottom() const { return insetBottom_; }
    void setInsetBottom(CGFloat inset) { insetBottom_ = inset; }
    // (top, left, bottom, right).
    UIEdgeInsets insets() const {
        return UIEdgeInsetsMake(insetTop_, insetLeft_, insetBottom_, insetRight_);
    }

    // Draws the label's text in `rect` shrunk by the insets.
    void drawTextInRect(CGRect rect) override;
    // The label's natural size grown by the insets.
    CGSize intrinsicContentSize() const override;

  private:
    CGFloat insetLeft_ = 0;
    CGFloat insetRight_ = 0;
    CGFloat insetTop_ = 0;
    CGFloat insetBottom_ = 0;
};
