#pragma once
// A band across a corner of its view with a text running along it.
#include <string>

#include "UIKit/UIView.h"

class KBSignTextView : public UIView {
    PF_CLASS(KBSignTextView, UIView, PF_RESPONDS(kUIViewDrawRectSelector))
  public:
    void initWithFrame(CGRect frame) override;
    void awakeFromNib() override;

    const std::string& text() const { return text_; }
    // Only the text asks for a redraw; the looks below are read by the next one.
    void setText(const std::string& text);
    UIColor bgColor = UIColor::clearColor();
    UIColor textColor = UIColor::whiteColor();
    CGFloat textFont = 8;
    int64_t directionType = 1;  // 1: the top-right corner; else the top-left

    void drawRect(CGRect rect) override;

  private:
    void setDefaults();
    std::string text_;
};
