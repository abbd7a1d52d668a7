#pragma once
// The bar over the pickers' grids: a title and up to two text buttons, as
// the system's navigation bar shows them, 64 points high with the status
// bar's room.
#include <functional>
#include <string>

#include "UIKit/UIButton.h"
#include "UIKit/UILabel.h"

class AlbumPickerBar : public UIView {
    PF_CLASS(AlbumPickerBar, UIView)
  public:
    static constexpr CGFloat kHeight = 64;

    AlbumPickerBar() = default;
    void initWithFrame(CGRect frame) override;

    void setTitle(const std::string& title);
    // An empty title hides the button.
    void setLeftTitle(const std::string& title);
    void setRightTitle(const std::string& title);
    void setRightEnabled(bool enabled);
    const Ref<UIButton>& leftButton() const { return left_; }
    const Ref<UIButton>& rightButton() const { return right_; }

    std::function<void()> onLeft;
    std::function<void()> onRight;

    void layoutSubviews() override;

  private:
    void leftTapped();
    void rightTapped();

    Ref<UILabel> title_;
    Ref<UIButton> left_;
    Ref<UIButton> right_;
};
