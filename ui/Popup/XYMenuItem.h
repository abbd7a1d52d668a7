#pragma once
// One row of the popup menu: an icon from the app's resources and a white
// title, laid out in thirds of the row's height.
#include <string>

#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIView.h"

class XYMenuItem : public UIView {
    PF_CLASS(XYMenuItem, UIView)
  public:
    static constexpr CGFloat kTitleFontSize = 15;

    // A zero frame and a clear background; keeps the two names.
    void initWithIconName(std::string iconName, std::string title);
    // Builds the icon and the title on first use and lays them out in
    // `rect`: with e a third of its height, the icon at (e − 5, e − 3) of
    // side e + 6, the title at (2.75e − 7, e), 3e + 10 wide and e high.
    void setUpViewsWithRect(CGRect rect);

    const std::string& iconName() const { return iconName_; }
    void setIconName(std::string name) { iconName_ = std::move(name); }
    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }
    const Ref<UIImageView>& iconImage();
    const Ref<UILabel>& titleLab();

  private:
    std::string iconName_;
    std::string title_;
    Ref<UIImageView> iconImage_;
    Ref<UILabel> titleLab_;
};
