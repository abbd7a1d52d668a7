#pragma once
// The bottom action sheet: a white sheet with one full-width text button
// per choice, separated by hairlines, sliding up over a dimmed screen. A
// button tap reports its index (0 for the top one) and then dismisses the
// sheet; a tap on the dim dismisses it without a report. The title is kept
// but never shown. A popup of the popup stack.
//
// Sizes are unscaled points: each button is 48 high under a 1-point line,
// so the button area is 49 × n − 1 high; on a notched screen the sheet
// grows by the bottom safe-area inset, which stays empty white.
#include <functional>
#include <string>
#include <vector>

#include "UIKit/UIButton.h"
#include "ui/Popup/JTPopViewManagerBaseView.h"

class JTPopupView : public JTPopViewManagerBaseView {
    PF_CLASS(JTPopupView, JTPopViewManagerBaseView, PF_RESPONDS(kUIViewDrawRectSelector))
  public:
    using ButtonPressedBlock = std::function<void(int64_t index)>;

    static constexpr double kAnimationDuration = 0.3;
    static constexpr CGFloat kRowPitch = 49;
    static constexpr CGFloat kButtonHeight = 48;
    static constexpr CGFloat kCornerRadius = 30;
    static constexpr CGFloat kFontSize = 16;

    // Builds the sheet just below the screen's bottom edge; not shown yet.
    void initWithTitle(std::string title, std::vector<std::string> titles);

    // Shows the sheet on the popup stack and slides it up for 0.3 s.
    void show();
    // Slides the sheet down for 0.3 s and closes it 0.3 s later; also the
    // action of a tap on the dim.
    void dismiss();
    // A button's action: reports its tag, then dismisses.
    void buttonPress(UIButton* button);

    void drawRect(CGRect rect) override;
    // Strokes one separator, half a device pixel down so it covers one
    // whole pixel row.
    void drawLineFrom(CGPoint from, CGPoint to, const CGContextRef& context);

    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }
    const std::vector<std::string>& titleArray() const { return titleArray_; }
    void setTitleArray(std::vector<std::string> titles) { titleArray_ = std::move(titles); }
    double popHeight() const { return popHeight_; }
    void setPopHeight(double height) { popHeight_ = height; }
    const std::vector<float>& drawArray() const { return drawArray_; }
    void setDrawArray(std::vector<float> ys) { drawArray_ = std::move(ys); }
    const ButtonPressedBlock& buttonPressedBlock() const { return buttonPressedBlock_; }
    void setButtonPressedBlock(ButtonPressedBlock block) { buttonPressedBlock_ = std::move(block); }

  private:
    std::string title_;
    std::vector<std::string> titleArray_;
    double popHeight_ = 0;
    std::vector<float> drawArray_;
    ButtonPressedBlock buttonPressedBlock_;
};
