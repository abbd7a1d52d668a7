/*
 * Draws one sticker with a select button that stays hidden outside editing. A tap goes through
 * keyButtonAction, which flips the button and passes the new state on to the weakly held delegate,
 * together with the index the grid has set.
 */
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBExpressionCell.h"

#include "UIKit/Image/UIImage.h"
#include "ui/Category/UIColorHex.h"

namespace {
constexpr CGFloat kSelectSide = 15;
constexpr CGFloat kSelectMargin = 5;
}  // namespace

void KBExpressionCell::initWithFrame(CGRect frame) {
    UICollectionViewCell::initWithFrame(frame);
    imageView_ = alloc<AnimatedImageView>();
    imageView_->init();
    imageView_->setContentMode(UIViewContentMode::ScaleAspectFit);
    imageView_->layer()->setBorderWidth(1);
    imageView_->layer()->setBorderColor(ColorWithHexString("#E5E5E5").CGColor());
    contentView()->addSubview(imageView_);
    selectButton_ = UIButton::buttonWithType(UIButtonType::Custom);
    selectButton_->setHidden(true);
    selectButton_->setBackgroundColor(UIColor::clearColor());
    selectButton_->setImage(UIImage::imageNamed("icon_bu_noSelected"), UIControlState::Normal);
    selectButton_->setImage(UIImage::imageNamed("icon_bu_selected"), UIControlState::Selected);
    const auto self = std::static_pointer_cast<KBExpressionCell>(
        std::static_pointer_cast<NSObject>(shared_from_this()));
    selectButton_->addTarget(self, &KBExpressionCell::keyButtonAction,
                             UIControlEvents::TouchUpInside);
    contentView()->addSubview(selectButton_);
}

// Only the image is cleared. The index, the editing flag and the button's selected state outlive
// reuse, so the grid must set them for the new item.
void KBExpressionCell::prepareForReuse() {
    UICollectionViewCell::prepareForReuse();
    imageView_->setImage(nullptr);
}

void KBExpressionCell::layoutSubviews() {
    UICollectionViewCell::layoutSubviews();
    const CGRect b = contentView()->bounds();
    imageView_->setFrame(b);
    selectButton_->setFrame(CGRectMake(b.size.width - kSelectSide - kSelectMargin, kSelectMargin,
                                       kSelectSide, kSelectSide));
}

// Takes effect at once, whereas setIsBtnEditing only stores the flag and needs a call to status()
// to show it.
void KBExpressionCell::setEditing(bool editing) {
    editing_ = editing;
    selectButton_->setHidden(!editing);
}

void KBExpressionCell::status() {
    selectButton_->setHidden(true);
    if (editing_) selectButton_->setHidden(false);
}

void KBExpressionCell::keyButtonAction() {
    selectButton_->setSelected(!selectButton_->isSelected());
    // The button has flipped already, so the delegate gets the new state. Without an index the
    // flip stays unreported.
    if (auto delegate = delegate_.lock(); delegate && index_)
        delegate->actionIndexPath(*index_, selectButton_->isSelected());
}
