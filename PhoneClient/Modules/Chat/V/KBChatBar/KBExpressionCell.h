#pragma once
// One sticker of a grid: the image fitted inside the cell with a hairline
// border, and a select button in the top-right corner that only the sticker
// editor's editing mode shows. A tap on the button flips it and reports the
// new state with the cell's index path to the delegate. The image goes when
// the cell is reused.
#include <memory>
#include <optional>

#include "Foundation/NSIndexPath.h"
#include "Kits/AnimatedImage/AnimatedImageView.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBExpressionCellDelegate.h"
#include "UIKit/UIButton.h"
#include "UIKit/UICollectionViewCell.h"

class KBExpressionCell : public UICollectionViewCell {
    PF_CLASS(KBExpressionCell, UICollectionViewCell)
  public:
    static constexpr const char* kReuseIdentifier = "KBExpressionCell";

    void initWithFrame(CGRect frame) override;
    void prepareForReuse() override;
    void layoutSubviews() override;

    const Ref<AnimatedImageView>& imageView() const { return imageView_; }
    const Ref<UIButton>& selectButton() const { return selectButton_; }
    bool isEditing() const { return editing_; }
    void setEditing(bool editing);

    // The editor's side: the mode flag, the item shown and who hears of
    // the select button; `status` shows the button in edit mode only.
    void setIsBtnEditing(bool editing) { editing_ = editing; }
    void status();
    const std::optional<NSIndexPath>& index() const { return index_; }
    void setIndex(const NSIndexPath& index) { index_ = index; }
    void setDelegate(std::weak_ptr<KBExpressionCellDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    void keyButtonAction();

  private:
    Ref<AnimatedImageView> imageView_;
    Ref<UIButton> selectButton_;
    bool editing_ = false;
    std::optional<NSIndexPath> index_;
    std::weak_ptr<KBExpressionCellDelegate> delegate_;
};
