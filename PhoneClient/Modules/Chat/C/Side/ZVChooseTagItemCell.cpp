#include "PhoneClient/Modules/Chat/C/Side/ZVChooseTagItemCell.h"

#include "PhoneClient/Modules/Chat/M/Conversations/KBMSGConversation.h"
#include "UIKit/Image/UIImage.h"
#include "app/Base/ZVScreenScale.h"
#include "modules/contacts/Model/ZVTagRecords.h"
#include "ui/UserHeader/ZVUserHeaderView.h"

using zv::s;

void ZVChooseTagItemCell::initWithStyle(UITableViewCellStyle style,
                                        const std::string& reuseIdentifier) {
    ZVNewGroupCell::initWithStyle(style, reuseIdentifier);
    const CGFloat side = s(22);
    // The picker row's check button, made larger here so a finger hits it.
    const auto& button = chooseBu();
    button->layer()->setCornerRadius(0);
    button->setFrame(CGRectMake(zv::screenWidth() - s(16) - side - s(10),
                                (s(kRowHeight) - side) / 2 - s(10), side + s(20), side + s(20)));
    button->setImage(UIImage::imageNamed("icon_bu_noSelected"), UIControlState::Normal);
    button->setImage(UIImage::imageNamed("icon_bu_selected"), UIControlState::Selected);
    const auto self = std::static_pointer_cast<ZVChooseTagItemCell>(
        std::static_pointer_cast<NSObject>(shared_from_this()));
    button->addTarget(self, &ZVChooseTagItemCell::handleButtonAction,
                      UIControlEvents::TouchUpInside);
    // The rows are taller than the friends list's: keep the avatar centred
    // and the separator at the bottom.
    headLabel()->setFrame(CGRectMake(s(16), (s(kRowHeight) - s(43)) / 2, s(43), s(43)));
    cellLine()->setFrame(CGRectMake(s(16), s(kRowHeight) - 1, zv::screenWidth() - s(16), 1));
    CGRect name = nameLabel()->frame();
    name.origin.y = (s(kRowHeight) - name.size.height) / 2;
    name.size.width = chooseBu()->frame().origin.x - name.origin.x;
    nameLabel()->setFrame(name);
}

void ZVChooseTagItemCell::msgModel(const Ref<KBMSGConversation>& conversation) {
    const auto& button = chooseBu();
    button->setEnabled(true);
    button->setHidden(false);
    button->setUserInteractionEnabled(true);
    if (!conversation) return;
    headLabel()->relaodDataWith(
        conversation->name.value_or(conversation->title.value_or("")),
        conversation->mapping_key.value_or(conversation->chatroom.value_or("")));
    nameLabel()->setText(conversation->title.value_or(""));
}

void ZVChooseTagItemCell::tagModel(const Ref<ZVTagListItemModel>& tag) {
    const auto& button = chooseBu();
    button->setHidden(false);
    button->setUserInteractionEnabled(false);
    if (!tag) return;
    headLabel()->relaodDataWith(tag->tag_name, tag->tag_id);
    nameLabel()->setText(tag->tag_name.value_or(""));
    button->setSelected(tag->isSelected == "1");
}

void ZVChooseTagItemCell::handleSelect() {
    chooseBu()->setSelected(true);
}

void ZVChooseTagItemCell::handleButtonAction() {
    const auto& button = chooseBu();
    button->setSelected(!button->isSelected());
    if (auto delegate = delegate_.lock(); delegate && index_)
        delegate->actionIndexPath(*index_, button->isSelected());
}
