#pragma once
// The switch row: a title, a switch that reports "1" (on) or "0" (off) to
// `block`, a bottom separator and an optional trailing icon made on first
// access and hidden until a caller shows it. Designed for rows of 43
// points at a 375-point width.
#include <functional>
#include <string>

#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UISwitch.h"
#include "UIKit/UITableViewCell.h"

class ZVPrivateSettingCell : public UITableViewCell {
    PF_CLASS(ZVPrivateSettingCell, UITableViewCell)
  public:
    using Block = std::function<void(const std::string&)>;
    static constexpr const char* kIdentifier = "ZVPrivateSettingCell";

    void initWithStyle(UITableViewCellStyle style, const std::string& reuseIdentifier) override;
    void switchChange(UISwitch* sender);

    const Ref<UILabel>& titelLabel() const { return titelLabel_; }
    const Ref<UISwitch>& mySwitch() const { return mySwitch_; }
    const Ref<UIView>& lineView() const { return line_; }
    const Block& block() const { return block_; }
    void setBlock(Block block) { block_ = std::move(block); }
    const Ref<UIImageView>& im();

  private:
    Ref<UILabel> titelLabel_;
    Ref<UISwitch> mySwitch_;
    Ref<UIView> line_;
    Ref<UIImageView> im_;
    Block block_;
};
