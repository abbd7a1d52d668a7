/*
 * Draws the header and the one-line summary row used by the red packet lists. The header builds
 * its views once with placeholder texts; a list then fills it either from a packet message or with
 * the signed-in user and an amount text. The picture always lies over the initials, so these show
 * wherever no picture is loaded. The row offers two ways to fill it, which differ in alignment and
 * background, and places its views on each layout pass.
 */
#include "modules/money/Screens/KBRedHeadListView.h"

#include "Kits/RemoteImage/RemoteImageViews.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBConverterModel.h"
#include "UIKit/Image/UIImage.h"
#include "UIKit/Text/UIFont.h"
#include "Vessa/Extension/VSAString.h"
#include "Vessa/Networking/Config/AppConfig.h"
#include "Vessa/Networking/Session/KBAccountGetModel.h"
#include "Vessa/Networking/Session/RXLogonSingleton.h"
#include "app/Tools/ZVStringTools.h"
#include "ui/Category/UIColorHex.h"

namespace {
constexpr CGFloat kHeadAvatar = 60;

// Text is centred, so a label spanning the full header width puts it in the middle. The caller
// sets the frame.
Ref<UILabel> headLabel(UIFont font, UIColor color, const std::string& text) {
    auto l = alloc<UILabel>();
    l->initWithFrame(CGRectZero);
    l->setFont(font);
    l->setTextColor(color);
    l->setTextAlignment(NSTextAlignment::Center);
    l->setText(text);
    return l;
}
}  // namespace

// Positions are worked out once from the frame's width; a later change of size does not move the
// subviews.
void KBRedHeadListView::initWithFrame(CGRect frame) {
    UIView::initWithFrame(frame);
    setBackgroundColor(ColorWithHexString("#F8F9FB"));
    const CGFloat w = frame.size.width;
    // The image reaches above the header so a pull shows red, not a gap.
    topImageView_ = alloc<UIImageView>();
    // The lower edge is at -221 + 328 = 107. The avatar below runs from 77 to 137, so its middle
    // sits on that edge.
    topImageView_->initWithFrame(CGRectMake(0, -221, w, 328));
    topImageView_->setImage(UIImage::imageNamed("red-top"));
    addSubview(topImageView_);
    const CGRect avatar = CGRectMake(w / 2 - kHeadAvatar / 2, 107 - 30, kHeadAvatar, kHeadAvatar);
    nameImageLabel_ = headLabel(UIFont::systemFontOfSize(20), ColorWithHexString("#6A7194"), "");
    nameImageLabel_->setFrame(avatar);
    nameImageLabel_->setBackgroundColor(ColorWithHexString("#BBBBBB"));
    nameImageLabel_->layer()->setCornerRadius(kHeadAvatar / 2);
    nameImageLabel_->setClipsToBounds(true);
    addSubview(nameImageLabel_);
    stateImageView_ = alloc<UIImageView>();
    stateImageView_->initWithFrame(avatar);
    stateImageView_->layer()->setCornerRadius(kHeadAvatar / 2);
    stateImageView_->setClipsToBounds(true);
    addSubview(stateImageView_);
    nameLabel_ =
        headLabel(UIFont::boldSystemFontOfSize(15), ColorWithHexString("#000000"), "xxxx的红包");
    nameLabel_->setFrame(CGRectMake(0, CGRectGetMaxY(avatar) + 31, w, 15));
    addSubview(nameLabel_);
    moneyLabel_ =
        headLabel(UIFont::systemFontOfSize(14), ColorWithHexString("#333333"), "恭喜发财");
    moneyLabel_->setFrame(CGRectMake(0, CGRectGetMaxY(nameLabel_->frame()) + 13, w, 15));
    addSubview(moneyLabel_);
}

// A null message leaves the placeholders standing. An empty avatar address leaves the initials in
// view, and an empty remark keeps the default greeting.
void KBRedHeadListView::updatUItopTopMessage(const Ref<KBChatBaseMessage>& message) {
    if (!message) return;
    if (!message->avatarUrl.empty())
        kits::setImageWithURL(*stateImageView_, NSURL::URLWithString(message->avatarUrl));
    nameLabel_->setText(message->nickname + "的红包");
    nameImageLabel_->setText(relaodUserName(message->nickname));
    auto body = message->getContextModel();
    if (body && body->remark && !body->remark->empty()) moneyLabel_->setText(*body->remark);
}

// The member keeps its reference, so topImageView() still returns the detached view, now without
// an image.
void KBRedHeadListView::updatUItopImage() {
    topImageView_->setImage(nullptr);
    topImageView_->removeFromSuperview();
}

// The amount takes the greeting's place and the name line becomes its caption. Without a signed-in
// user no picture is requested and the initials are made from an empty name.
void KBRedHeadListView::updatUItopTopText(const std::string& text) {
    moneyLabel_->setText(text);
    nameLabel_->setText("我共收到");
    auto own = RXLogonSingleton::shared()->userModel();
    const std::string ownId = own && own->user_id ? *own->user_id : "";
    // The id is escaped so it can never add or change a query parameter.
    if (!ownId.empty())
        kits::setImageWithURL(
            *stateImageView_,
            NSURL::URLWithString(AppConfig::shared()->apiHost() + "/api/file/v2/get?owner=" +
                                 vsa_URLEncoded(ownId) + "&type=user_avatar"));
    nameImageLabel_->setText(relaodUserName(own && own->user_name ? *own->user_name : ""));
}

void KBRedHeadTableViewCell::initWithStyle(UITableViewCellStyle style,
                                           const std::string& reuseIdentifier) {
    UITableViewCell::initWithStyle(style, reuseIdentifier);
    setSelectionStyle(UITableViewCellSelectionStyle::None);
    contentView()->setBackgroundColor(ColorWithHexString("#FFFFFF"));
    kbtextLabel_ = alloc<UILabel>();
    kbtextLabel_->initWithFrame(CGRectZero);
    kbtextLabel_->setFont(UIFont::boldSystemFontOfSize(13));
    kbtextLabel_->setTextColor(ColorWithHexString("#999999"));
    kbtextLabel_->setText("xxxx的红包");
    contentView()->addSubview(kbtextLabel_);
    lineView_ = alloc<UIView>();
    lineView_->initWithFrame(CGRectZero);
    lineView_->setBackgroundColor(ColorWithHexString("#EFEFF4"));
    contentView()->addSubview(lineView_);
}

void KBRedHeadTableViewCell::fillText(const std::string& text) {
    kbtextLabel_->setText(text);
}

// Changes alignment and background besides the text. fillText does not set them back, so a
// recycled cell keeps this look; a table should stay with one of the two calls.
void KBRedHeadTableViewCell::fillRecordText(const std::string& text) {
    kbtextLabel_->setTextAlignment(NSTextAlignment::Center);
    kbtextLabel_->setText(text);
    contentView()->setBackgroundColor(ColorWithHexString("#F8F9FB"));
}

void KBRedHeadTableViewCell::layoutSubviews() {
    UITableViewCell::layoutSubviews();
    const CGRect b = contentView()->bounds();
    // In a row 41 high the text starts at (41 - 15) / 2 = 13, and the separator takes the last
    // point, at 40.
    kbtextLabel_->setFrame(CGRectMake(20, (b.size.height - 15) / 2, b.size.width - 40, 15));
    lineView_->setFrame(CGRectMake(0, b.size.height - 1, b.size.width, 1));
}
