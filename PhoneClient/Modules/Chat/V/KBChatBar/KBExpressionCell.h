#pragma once
// One sticker of a grid: the image fitted inside the cell with a hairline
// border, and a select button in the top-right corner that only the sticker
// editor's editing mode shows. The image goes when the cell is reused.
#include "Kits/AnimatedImage/AnimatedImageView.h"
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

  private:
    Ref<AnimatedImageView> imageView_;
    Ref<UIButton> selectButton_;
    bool editing_ = false;
};
