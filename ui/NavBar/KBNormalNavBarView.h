#pragma once
// A stand-alone navigation bar drawn as an ordinary view, for screens that
// hide the system bar: a back button on the left, a bold title centred on
// the screen (not between the buttons) and a free button on the right.
// Screens place it at (0, top safe-area inset − 20, W, 64) so that its
// contents sit in the 44 points below a 20-point status strip. Its sizes
// are design points, not scaled with the screen.
#include <functional>
#include <string>

#include "UIKit/UIButton.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIView.h"

class KBNormalNavBarView : public UIView {
    PF_CLASS(KBNormalNavBarView, UIView)
  public:
    using Handler = std::function<void()>;

    KBNormalNavBarView() = default;
    void initWithFrame(CGRect frame) override;

    void setTitleWithString(const std::string& title);
    void setLeftButtonHidden(bool hidden);
    void setRightButtonHidden(bool hidden);
    void setTitleViewHidden(bool hidden);

    const Handler& leftBtnPressedHandler() const { return leftHandler_; }
    void setLeftBtnPressedHandler(Handler handler) { leftHandler_ = std::move(handler); }
    const Handler& rightBtnPressedHandler() const { return rightHandler_; }
    void setRightBtnPressedHandler(Handler handler) { rightHandler_ = std::move(handler); }

    // For screens to restyle (their own right title, some their own frame).
    const Ref<UIButton>& leftButton() const { return leftButton_; }
    const Ref<UILabel>& titleLabel() const { return titleLabel_; }
    const Ref<UIButton>& rightButton() const { return rightButton_; }

    // The buttons' actions: call the matching handler once when set.
    void leftBtn(UIButton* sender);
    void rightBtn(UIButton* sender);

  private:
    void createSubViews();

    Ref<UIButton> leftButton_;
    Ref<UILabel> titleLabel_;
    Ref<UIButton> rightButton_;
    Handler leftHandler_;
    Handler rightHandler_;
};
