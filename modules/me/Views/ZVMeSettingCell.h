#pragma once
// The settings row: a title, a trailing arrow, a bottom separator and a grey
// right-hand text (the app's version, hidden until a screen shows it).
// Designed for rows of 43 points at a 375-point width; screens move the
// separator and show or hide the arrow and the right-hand text themselves.
#include <string>

#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITableViewCell.h"

class ZVMeSettingCell : public UITableViewCell {
    PF_CLASS(ZVMeSettingCell, UITableViewCell)
  public:
    static constexpr const char* kIdentifier = "ZVMeSettingCell";
    static constexpr const char* kVersionFormat = "版本 %@";

    void initWithStyle(UITableViewCellStyle style, const std::string& reuseIdentifier) override;

    // The short version of the app's information dictionary ("" without
    // one), never the build number.
    static std::string getsVersion();

    const Ref<UILabel>& titelLabel() const { return titelLabel_; }
    const Ref<UIImageView>& im() const { return im_; }
    const Ref<UIView>& lineview() const { return lineview_; }
    const Ref<UILabel>& dlLabel() const { return dlLabel_; }

  private:
    Ref<UILabel> titelLabel_;
    Ref<UIImageView> im_;
    Ref<UIView> lineview_;
    Ref<UILabel> dlLabel_;
};
