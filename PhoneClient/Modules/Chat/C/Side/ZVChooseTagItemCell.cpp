#include "PhoneClient/Modules/Chat/C/Side/ZVChooseTagItemCell.h"

#include "PhoneClient/Modules/Chat/M/Conversations/KBMSGConversation.h"
#include "UIKit/Image/UIImage.h"
#include "app/Base/ZVScreenScale.h"

using zv::s;

void ZVChooseTagItemCell::initWithStyle(UITableViewCellStyle style,
                                        const std::string& reuseIdentifier) {
    ZVRootListViewCell::initWithStyle(style, reuseIdentifier);
    const CGFloat side = s(22);
    chooseBu_ = UIButton::buttonWithType(UIButtonType::Custom);
    chooseBu_->setFrame(CGRectMake(zv::screenWidth() - s(16) - side - s(10),
                                   (s(kRowHeight) - side) / 2 - s(10), side + s(20), side + s(20)));
    chooseBu_->setImage(UIImage::imageNamed("icon_bu_noSelected"), UIControlState::Normal);
    chooseBu_->setImage(UIImage::imageNamed("icon_bu_selected"), UIControlState::Selected);
    const auto self = std::static_pointer_cast<ZVChooseTagItemCell>(
        std::static_pointer_cast<NSObject>(shared_from_this()));
    chooseBu_->addTarget(self, &ZVChooseTagItemCell::handleButtonAction,
                         UIControlEvents::TouchUpInside);
    contentView()->addSubview(chooseBu_);
    // The rows are taller than the friends list's: keep the avatar centred
    // and the separator at the bottom.
    headLabel()->setFrame(CGRectMake(s(16), (s(kRowHeight) - s(43)) / 2, s(43), s(43)));
    cellLine()->setFrame(CGRectMake(s(16), s(kRowHeight) - 1, zv::screenWidth() - s(16), 1));
    CGRect name = nameLabel()->frame();
    name.origin.y = (s(kRowHeight) - name.size.height) / 2;
    name.size.width = chooseBu_->frame().origin.x - name.origin.x;
    nameLabel()->setFrame(name);
}

void ZVChooseTagItemCell::msgModel(const Ref<KBMSGConversation>& conversation) {
    chooseBu_->setEnabled(true);
    chooseBu_->setHidden(false);
    chooseBu_->setUserInteractionEnabled(true);
    if (!conversation) return;
    headLabel()->relaodDataWith(
        conversation->name.value_or(conversation->title.value_or("")),
        conversation->mapping_key.value_or(conversation->chatroom.value_or("")));
    nameLabel()->setText(conversation->title.value_or(""));
}

void ZVChooseTagItemCell::handleSelect() {
    chooseBu_->setSelected(true);
}

void ZVChooseTagItemCell::handleButtonAction() {
    chooseBu_->setSelected(!chooseBu_->isSelected());
    if (auto delegate = delegate_.lock(); delegate && index_)
        delegate->actionIndexPath(*index_, chooseBu_->isSelected());
}
