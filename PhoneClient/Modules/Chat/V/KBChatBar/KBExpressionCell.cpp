#include "PhoneClient/Modules/Chat/V/KBChatBar/KBExpressionCell.h"

#include "ui/Category/UIColorHex.h"

namespace {
constexpr CGFloat kSelectSide = 22;
}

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
    contentView()->addSubview(selectButton_);
}

void KBExpressionCell::prepareForReuse() {
    UICollectionViewCell::prepareForReuse();
    imageView_->setImage(nullptr);
}

void KBExpressionCell::layoutSubviews() {
    UICollectionViewCell::layoutSubviews();
    const CGRect b = contentView()->bounds();
    imageView_->setFrame(b);
    selectButton_->setFrame(CGRectMake(b.size.width - kSelectSide, 0, kSelectSide, kSelectSide));
}

void KBExpressionCell::setEditing(bool editing) {
    editing_ = editing;
    selectButton_->setHidden(!editing);
}
