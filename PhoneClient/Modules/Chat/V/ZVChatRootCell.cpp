#include "PhoneClient/Modules/Chat/V/ZVChatRootCell.h"

#include <cmath>

#include "PhoneClient/Modules/Chat/M/Conversations/KBChatManager.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBMSGConversation.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBChatinfoData.h"
#include "Foundation/NSStringUtil.h"
#include "UIKit/Image/UIImage.h"
#include "UIKit/Text/UIFont.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIScreen.h"
#include "Vessa/Dispatch/Dispatch.h"
#include "Vessa/Networking/Session/KBAccountGetModel.h"
#include "Vessa/Networking/Session/RXLogonSingleton.h"
#include "ui/Category/UIColorHex.h"
#include "ui/Labels/ZVListLabels.h"
#include "ui/UserHeader/ZVUserHeaderView.h"

namespace {

// A design size for a 375-point screen, on this screen.
CGFloat rowScaled(CGFloat n) {
    return n * UIScreen::mainScreen()->bounds().size.width / 375.0;
}

// The row's own size when its parts are made: the table's width (the
// screen's) and the row height of the list.
CGFloat rowWidth() {
    return UIScreen::mainScreen()->bounds().size.width;
}
CGFloat rowHeight() {
    return rowScaled(65);
}

std::string rowOwnUserId() {
    auto profile = RXLogonSingleton::shared()->userModel();
    if (!profile) profile = KBAccountGetModel::getData();
    return profile && profile->user_id ? *profile->user_id : std::string();
}

Ref<UILabel> rowLabel(CGRect frame, CGFloat fontSize, const char* colour) {
    auto label = alloc<UILabel>();
    label->initWithFrame(frame);
    label->setFont(UIFont::systemFontOfSize(fontSize));
    label->setTextColor(ColorWithHexString(colour));
    return label;
}

// The design gives the row's text labels frames as tall as their font
// size. The pinned face's line is taller than its size and a label clips
// what it draws, so such a label is made as tall as the face's line,
// centred on the design's frame: brackets keep their tops and "y" its tail.
Ref<UILabel> rowTextLabel(CGRect design, CGFloat fontSize, const char* colour) {
    auto label = rowLabel(design, fontSize, colour);
    const CGFloat line = std::ceil(label->font().lineHeight());
    if (line > design.size.height) {
        design.origin.y -= (line - design.size.height) / 2;
        design.size.height = line;
        label->setFrame(design);
    }
    return label;
}

CGRect rowRect(CGFloat x, CGFloat y, CGFloat w, CGFloat h) {
    return CGRectMake(rowScaled(x), rowScaled(y), rowScaled(w), rowScaled(h));
}

}  // namespace

const Ref<UIImageView>& ZVChatRootCell::headImage() {
    if (!headImage_) {
        headImage_ = alloc<UIImageView>();
        headImage_->initWithFrame(rowRect(16, 9, 49, 49));
        headImage_->setClipsToBounds(true);
        headImage_->layer()->setCornerRadius(rowScaled(49) / 2);
        contentView()->addSubview(headImage_);

        bottomLine_ = alloc<UIView>();
        bottomLine_->initWithFrame(
            CGRectMake(rowScaled(16), rowHeight() - 1, rowWidth() - rowScaled(16), 1));
        bottomLine_->setBackgroundColor(ColorWithHexString("#F0F0F6"));
        contentView()->addSubview(bottomLine_);
    }
    return headImage_;
}

const Ref<UIView>& ZVChatRootCell::bottomLine() {
    headImage();
    return bottomLine_;
}

const Ref<ZVUserHeaderView>& ZVChatRootCell::headLabel() {
    if (!headLabel_) {
        headLabel_ = alloc<ZVUserHeaderView>();
        headLabel_->initWithFrame(rowRect(16, 9, 49, 49));
        headLabel_->setFont(UIFont::systemFontOfSize(rowScaled(11)));
        contentView()->addSubview(headLabel_);
    }
    return headLabel_;
}

const Ref<UILabel>& ZVChatRootCell::nameLabel() {
    if (!nameLabel_) {
        const CGFloat x = CGRectGetMaxX(headImage()->frame()) + rowScaled(10);
        nameLabel_ = rowTextLabel(CGRectMake(x, rowScaled(13), rowScaled(170), rowScaled(16)),
                                  rowScaled(16), "#424243");
        contentView()->addSubview(nameLabel_);
    }
    return nameLabel_;
}

const Ref<UILabel>& ZVChatRootCell::timeLabel() {
    if (!timeLabel_) {
        timeLabel_ = rowLabel(
            CGRectMake(rowWidth() - rowScaled(166), rowScaled(15), rowScaled(150), rowScaled(16)),
            rowScaled(12), "#98999B");
        timeLabel_->setTextAlignment(NSTextAlignment::Right);
        contentView()->addSubview(timeLabel_);
    }
    return timeLabel_;
}

const Ref<UILabel>& ZVChatRootCell::detailsLabel() {
    if (!detailsLabel_) {
        detailsLabel_ = rowTextLabel(
            CGRectMake(rowScaled(75), rowScaled(13 + 16 + 8), rowScaled(260), rowScaled(13)),
            rowScaled(13), "#98999B");
        contentView()->addSubview(detailsLabel_);
    }
    return detailsLabel_;
}

const Ref<UIImageView>& ZVChatRootCell::closeImage() {
    if (!closeImage_) {
        closeImage_ = alloc<UIImageView>();
        closeImage_->initWithFrame(
            CGRectMake(rowWidth() - rowScaled(27), rowScaled(39), rowScaled(11), rowScaled(11)));
        contentView()->addSubview(closeImage_);
    }
    return closeImage_;
}

const Ref<ZVNumberLabel>& ZVChatRootCell::numberLabel() {
    if (!numberLabel_) {
        numberLabel_ = alloc<ZVNumberLabel>();
        numberLabel_->initWithFrame(rowRect(48, 5, 27, 20));
        contentView()->addSubview(numberLabel_);
    }
    return numberLabel_;
}

void ZVChatRootCell::setModel(const Ref<KBMSGConversation>& model) {
    model_ = model;
    if (!model) return;
    // The record's "name" is the last sender's: a group's row shows the
    // group (its name's letters under its own avatar), a one-to-one row the
    // peer, whoever spoke last.
    const std::string chatroom = model->chatroom.value_or("");
    const std::string peer = model->mapping_key.value_or("");
    const bool group =
        model->conversationType == 2 || (peer.empty() && utf16Length(chatroom) <= 10);
    const bool peerSpokeLast = !peer.empty() && model->sender == peer;
    const std::string peerName = peerSpokeLast ? model->name.value_or("") : std::string();
    std::string title = model->title.value_or("");
    // Someone who is not a friend has no cached name: his own name when the
    // last word was his, else his id.
    if (title.empty() && !group) title = peerName.empty() ? peer : peerName;
    if (group)
        headLabel()->relaodDataWith(title, chatroom);
    else
        headLabel()->relaodDataWith(peerName.empty() ? title : peerName, peer);
    nameLabel()->setText(title);
    detailsLabel()->setText(
        KBChatinfoData::configMsgType(model->msg_type, model->msg).value_or(""));
    timeLabel()->setText(model->timeStr().value_or(""));

    closeImage()->setHidden(true);
    if (model->is_mute == "1") {
        closeImage()->setImage(UIImage::imageNamed(kMuteImage));
        closeImage()->setHidden(false);
    }

    contentView()->setBackgroundColor(
        ColorWithHexString(model->is_top == "1" ? kPinnedColor : "#FFFFFF"));

    const std::string own = rowOwnUserId();
    if (!own.empty() && model->sender == own) {
        // The last message is the user's own: nothing of it is unread.
        numberLabel()->setNumber(std::string("0"));
        model->unread = "0";
        Ref<KBMSGConversation> read = model;
        Dispatch::async([read] { KBChatManager::sharedManager()->readConversation(read); });
    } else {
        numberLabel()->setNumber(model->unread);
    }
}
