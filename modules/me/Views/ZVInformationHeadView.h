#pragma once
// The avatar row of the information screens: on a grey strip, a white row
// with the caption "头像", the round avatar near its right end and a
// disclosure image. A tap anywhere on the white row calls `block` with "".
// Callers give the full screen width and a height of 107 points at a
// 375-point width.
#include <functional>
#include <optional>
#include <string>

#include "UIKit/UIImageView.h"
#include "UIKit/UIView.h"
#include "ui/UserHeader/ZVUserHeaderView.h"

class ZVInformationHeadView : public UIView {
    PF_CLASS(ZVInformationHeadView, UIView)
  public:
    using Block = std::function<void(const std::string&)>;

    void initWithFrame(CGRect frame) override;
    // The initials of the name and the avatar of the id (a group's for a
    // 10-character id).
    void relaodDataWithNanme(const std::optional<std::string>& name,
                             const std::optional<std::string>& userId);
    void tapAction();

    const Ref<UIImageView>& imageVi() const { return imageVi_; }
    const Ref<ZVUserHeaderView>& titelLabel() const { return titelLabel_; }
    const Block& block() const { return block_; }
    void setBlock(Block block) { block_ = std::move(block); }
    const Ref<UIView>& row() const { return row_; }

  private:
    Ref<UIImageView> imageVi_;
    Ref<ZVUserHeaderView> titelLabel_;
    Ref<UIView> row_;
    Block block_;
};
