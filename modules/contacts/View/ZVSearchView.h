#pragma once
// The tappable search box at the top of the root lists (chats, friends,
// groups): a grey strip with a white rounded box holding the search icon
// and "搜索". It searches nothing itself; a tap on the box tells the owner,
// which opens the global search. Main thread only.
#include <functional>
#include <string>

#include "UIKit/UIView.h"

class UIButton;
class UIImageView;
class UILabel;

class ZVSearchView : public UIView {
    PF_CLASS(ZVSearchView, UIView)
  public:
    using Block = std::function<void(const std::string&)>;

    // Builds the box in the given frame (the owner gives the full width and
    // its own height).
    void initWithFrame(CGRect frame) override;

    // Called with "" on a tap of the box; nothing happens without one.
    const Block& block() const { return block_; }
    void setBlock(Block block) { block_ = std::move(block); }

    const Ref<UIButton>& box() const { return box_; }
    const Ref<UILabel>& titleLabel() const { return titleLabel_; }

  private:
    void boxTapped();

    Block block_;
    Ref<UIButton> box_;
    Ref<UIImageView> icon_;
    Ref<UILabel> titleLabel_;
};
