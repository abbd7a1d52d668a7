/*
 * Builds the profile card and serves its three taps. initWithFrame creates the parts, and userName
 * then fills them and places the text lines for two or three rows. The avatar tap opens a
 * full-screen zoom kept in maxImage_, and closing it copies the loaded picture back into the
 * header. The number tap reads the number back out of the label's own text, so the label's format
 * and copiedNumber have to agree.
 */
#include "modules/me/Views/ZVMeRootHeadView.h"

#include "Foundation/NSStringUtil.h"
#include "Foundation/NSURL.h"
#include "Kits/RemoteImage/RemoteImageViews.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVDetermineFriend.h"
#include "UIKit/Image/UIImage.h"
#include "UIKit/Text/UIFont.h"
#include "UIKit/UIPasteboard.h"
#include "UIKit/UITapGestureRecognizer.h"
#include "app/Base/ZVScreenScale.h"
#include "app/Tools/ZVToolsObject.h"
#include "modules/me/Views/ZVMeTexts.h"
#include "modules/me/Views/ZVMeViewsCommon.h"
#include "ui/Category/UIColorHex.h"
#include "ui/ZVShowBoxView/ZVShowBoxView.h"

using zv::s;

namespace {

constexpr size_t kGroupIdLength = 10;

Ref<UILabel> lineLabel(CGRect frame, CGFloat fontSize, const char* colour) {
    auto label = alloc<UILabel>();
    label->initWithFrame(frame);
    label->setFont(UIFont::systemFontOfSize(fontSize));
    label->setTextColor(ColorWithHexString(colour));
    return label;
}

// Changes the vertical position alone, so the x and size given in initWithFrame survive repeated
// calls of userName.
void moveY(const Ref<UIView>& view, CGFloat y) {
    CGRect frame = view->frame();
    frame.origin.y = y;
    view->setFrame(frame);
}

// The length alone tells a group from a user: an id of 10 bytes is a group's, and an absent id is
// not.
bool isGroupId(const std::optional<std::string>& id) {
    return id && id->size() == kGroupIdLength;
}

}  // namespace

Ref<ZVMeRootHeadView> ZVMeRootHeadView::me() {
    return std::static_pointer_cast<ZVMeRootHeadView>(
        std::static_pointer_cast<NSObject>(shared_from_this()));
}

void ZVMeRootHeadView::initWithFrame(CGRect frame) {
    UIView::initWithFrame(frame);
    const CGFloat W = zv::screenWidth();
    setBackgroundColor(ColorWithHexString("#F5F5F9"));

    card_ = alloc<UIView>();
    // The card takes its width from the frame, while the arrow below is placed from the screen
    // width. The two agree when the caller gives a frame as wide as the screen.
    card_->initWithFrame(CGRectMake(0, s(21), frame.size.width, s(82)));
    card_->setBackgroundColor(UIColor::whiteColor());
    auto cardTap = alloc<UITapGestureRecognizer>();
    cardTap->initWithTarget(me(), &ZVMeRootHeadView::tapAction);
    card_->addGestureRecognizer(cardTap);
    addSubview(card_);

    headLabel_ = alloc<ZVUserHeaderView>();
    headLabel_->initWithFrame(CGRectMake(s(14), s(9), s(66), s(66)));
    auto avatarTap = alloc<UITapGestureRecognizer>();
    avatarTap->initWithTarget(me(), &ZVMeRootHeadView::imageTapAction);
    headLabel_->addGestureRecognizer(avatarTap);
    card_->addSubview(headLabel_);

    // The text lines start to the right of the avatar: 14 + 66 + 10 gives 90 before scaling.
    const CGFloat lineX = headLabel_->frame().origin.x + headLabel_->frame().size.width + s(10);
    nameLabel_ = lineLabel(CGRectMake(lineX, s(22), s(220), s(18)), 16, "#424243");
    card_->addSubview(nameLabel_);

    detailsLabel_ = lineLabel(
        CGRectMake(lineX, CGRectGetMaxY(nameLabel_->frame()) + s(9), s(220), s(13)), 13, "#A1A1A1");
    detailsLabel_->setText(kNumberPrefix);
    // A UILabel ignores touches by default, so without this the tap below would never fire.
    detailsLabel_->setUserInteractionEnabled(true);
    auto numberTap = alloc<UITapGestureRecognizer>();
    numberTap->initWithTarget(me(), &ZVMeRootHeadView::detailsLabelAction);
    detailsLabel_->addGestureRecognizer(numberTap);
    card_->addSubview(detailsLabel_);

    // The y of 0 is a placeholder; userName places this line when there is an alias and hides it
    // otherwise.
    markLa_ = lineLabel(CGRectMake(lineX, 0, s(220), s(13)), 13, "#A1A1A1");
    markLa_->setText("");
    card_->addSubview(markLa_);

    im_ = alloc<UIImageView>();
    im_->initWithFrame(CGRectMake(W - s(27), s(39), s(12), s(12)));
    im_->setImage(UIImage::imageNamed("icon_Me_entrance"));
    card_->addSubview(im_);
}

void ZVMeRootHeadView::userName(const std::optional<std::string>& name,
                                const std::optional<std::string>& userId,
                                const std::optional<std::string>& zvId,
                                const std::optional<std::string>& userAlias) {
    headLabel_->relaodDataWith(name, userId);
    detailsLabel_->setText(zvme::format(kNumberFormat, zvId));
    // With an alias the three lines start at 12, 36 and 55 before scaling (12 + 18 + 6, then 36 +
    // 13 + 6) and end at 68, inside the card's 82. Without one, the two lines start at 22 and 49.
    // Both branches set fixed starting points, so a header can be filled again in either
    // direction.
    if (userAlias && !userAlias->empty()) {
        nameLabel_->setText(*userAlias);
        markLa_->setHidden(false);
        moveY(nameLabel_, s(12));
        // The order matters: this line is placed from the name line's new bottom, and the third
        // from this one's.
        moveY(detailsLabel_, CGRectGetMaxY(nameLabel_->frame()) + s(6));
        moveY(markLa_, CGRectGetMaxY(detailsLabel_->frame()) + s(6));
        markLa_->setText(zvme::format(kNameFormat, name));
    } else {
        nameLabel_->setText(name.value_or(""));
        moveY(nameLabel_, s(22));
        moveY(detailsLabel_, CGRectGetMaxY(nameLabel_->frame()) + s(9));
        markLa_->setHidden(true);
    }
}

void ZVMeRootHeadView::tapAction() {
    if (block_) block_("");
}

std::optional<std::string> ZVMeRootHeadView::copiedNumber(const std::string& lineText) {
    // The line is "佐维号: <number>"; whatever follows the prefix, trimmed,
    // is the number. A line without the prefix is taken as the number.
    std::string rest = lineText;
    // The prefix has no trailing space but kNumberFormat does, so "佐维号: 12345" leaves " 12345" and
    // the trim makes it "12345". The rfind call with position 0 tests for a prefix at the start;
    // one further along doesn't count.
    if (rest.rfind(kNumberPrefix, 0) == 0) rest = rest.substr(std::string(kNumberPrefix).size());
    auto trimmed = ZVToolsObject::stringByTrimmingCharactersInSet(rest);
    // A line that holds the bare prefix ends up empty here and gives nothing to copy.
    if (!trimmed || trimmed->empty()) return std::nullopt;
    return trimmed;
}

void ZVMeRootHeadView::detailsLabelAction() {
    auto number = copiedNumber(detailsLabel_->text());
    // With nothing to copy, the pasteboard keeps its content and no box appears.
    if (!number) return;
    UIPasteboard::generalPasteboard()->setString(*number);
    auto box = alloc<ZVShowBoxView>();
    box->initWithTitle(std::optional<std::string>(kCopiedTitle),
                       std::optional<std::string>(kCopiedButton));
    zvme::addToFirstWindow(box);
}

std::string ZVMeRootHeadView::ZVHeadImageUrlImage(const std::string& userId) {
    return ZVUserHeaderView::ZVHeadImageUrlImage(userId);
}

std::string ZVMeRootHeadView::ZVgroupHeadImageUrlImage(const std::string& groupId) {
    return ZVUserHeaderView::ZVgroupHeadImageUrlImage(groupId);
}

void ZVMeRootHeadView::imageTapAction() {
    const auto id = headLabel_->userId();
    // The zoom shows the avatar as the server has it now.
    if (id) ZVDetermineFriend::cleaWebImageWith(*id);

    const CGFloat W = zv::screenWidth();
    const CGFloat H = zv::screenHeight();
    maxImage_ = alloc<UIImageView>();
    maxImage_->initWithFrame(CGRectMake(0, 0, W, H));
    maxImage_->setBackgroundColor(UIColor::blackColor());
    maxImage_->setContentMode(UIViewContentMode::ScaleAspectFit);
    // Absorbs every touch under it until closed.
    maxImage_->setUserInteractionEnabled(true);
    zvme::addToFirstWindow(maxImage_);

    // Without an id the zoom still opens, black and empty, and can be closed as usual.
    if (id) {
        const std::string address =
            isGroupId(id) ? ZVgroupHeadImageUrlImage(*id) : ZVHeadImageUrlImage(*id);
        kits::setImageWithURL(*maxImage_, NSURL::URLWithString(address));
    }

    auto closeArea = alloc<UIView>();
    // This view only positions the icon: the tap is on the 20-point image inside it, which lands
    // at x = W - 50, y = 35. Touches reach the icon because maxImage_ has interaction enabled; a
    // disabled parent would block them.
    closeArea->initWithFrame(CGRectMake(W - 70, 20, 50, 50));
    maxImage_->addSubview(closeArea);
    auto close = alloc<UIImageView>();
    close->initWithFrame(CGRectMake(20, 15, 20, 20));
    close->setImage(UIImage::imageNamed("icon_clear_image"));
    // Image views ignore touches by default, so the close tap needs this.
    close->setUserInteractionEnabled(true);
    auto closeTap = alloc<UITapGestureRecognizer>();
    closeTap->initWithTarget(me(), &ZVMeRootHeadView::iconTapActions);
    close->addGestureRecognizer(closeTap);
    closeArea->addSubview(close);
}

void ZVMeRootHeadView::iconTapActions() {
    // Nothing to close until imageTapAction has made a zoom. After closing, maxImage_ still refers
    // to the removed view.
    if (!maxImage_) return;
    // A zoom whose picture never came leaves the header's avatar as it was.
    if (auto picture = maxImage_->image()) headLabel_->headImage()->setImage(picture);
    maxImage_->removeFromSuperview();
}

const Ref<UIView>& ZVMeRootHeadView::msgView() {
    if (msgView_) return msgView_;
    // The strip belongs to the friend screens above this library.
    if (const ClassInfo* cls = NSClassFromString("ZVFriendMsgView")) {
        // A class that isn't a UIView makes the cast give null, and init is then skipped.
        msgView_ = std::dynamic_pointer_cast<UIView>(cls->alloc());
        if (msgView_) msgView_->init();
    }
    // A null result isn't remembered, so the next call looks the class up again; a view that was
    // made is kept and returned from then on.
    return msgView_;
}
