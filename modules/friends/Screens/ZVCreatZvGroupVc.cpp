/*
 * Searches for a person or a group by typed number and draws the own card with its QR code. The
 * switch reports 1 or 2 through its block to tapType, which stores it in myType_, and butAction
 * reads myType_ at the moment of the search to choose the person or the group path. The switch is
 * a subview of the navigation controller's view, not of this screen's, so viewWillAppear has to
 * add it and viewWillDisappear has to take it away. The kind must be set before the view loads,
 * since both the placeholder and the switch start from it.
 */
#include "modules/friends/Screens/ZVCreatZvGroupVc.h"

#include "Foundation/NSStringUtil.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVFriendListModel.h"
#include "UIKit/Image/UIImage.h"
#include "UIKit/Text/UIFont.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIPasteboard.h"
#include "UIKit/UITabBar.h"
#include "UIKit/UITabBarController.h"
#include "UIKit/UITapGestureRecognizer.h"
#include "Vessa/Networking/Config/ZVBaseConfigGModel.h"
#include "Vessa/Networking/Session/KBAccountGetModel.h"
#include "app/Base/ZVOpeners.h"
#include "app/Base/ZVScreenScale.h"
#include "app/Tools/ZVToolsObject.h"
#include "modules/friends/Screens/ZVFrienDetailMangObiect.h"
#include "modules/friends/Screens/ZVFriendsCommon.h"
#include "ui/Category/UIColorHex.h"
#include "ui/UserHeader/ZVUserHeaderView.h"

using zv::s;

// ---- the switch ----

void ZVCreatVcNaviGaView::initWithType(int64_t type) {
    // Centred, and 49 down on screens at least 812 high, else 25. The height of 30 is not scaled,
    // so the corner radius of 15 gives fully round ends; clipping cuts the square corners of the
    // two buttons to that shape.
    const CGFloat W = zv::screenWidth();
    UIView::initWithFrame(
        CGRectMake((W - s(177)) / 2, zv::screenHeight() >= 812 ? 49 : 25, s(177), 30));
    setBackgroundColor(UIColor::clearColor());
    layer()->setCornerRadius(15);
    layer()->setBorderWidth(1);
    layer()->setBorderColor(UIColor::whiteColor().CGColor());
    setClipsToBounds(true);
    const auto self = std::static_pointer_cast<ZVCreatVcNaviGaView>(shared_from_this());
    // Builds one half of the switch in its unselected look, white on clear; the selected half is
    // painted after both exist.
    auto make = [&](CGFloat x, const char* title, void (ZVCreatVcNaviGaView::*action)()) {
        auto b = UIButton::buttonWithType(UIButtonType::Custom);
        b->setFrame(CGRectMake(x, 0, s(177) / 2, 30));
        b->setTitle(title, UIControlState::Normal);
        b->titleLabel()->setFont(UIFont::systemFontOfSize(s(16)));
        b->setTitleColor(UIColor::whiteColor(), UIControlState::Normal);
        b->addTarget(self, action, UIControlEvents::TouchUpInside);
        addSubview(b);
        return b;
    };
    but1_ = make(0, "添加佐友", &ZVCreatVcNaviGaView::butAction1);
    but2_ = make(s(177) / 2, "添加佐群", &ZVCreatVcNaviGaView::butAction2);
    // Type 1 selects the left half, any other value the right one. The block is not called for
    // this first choice, as the screen already holds the type it passed in.
    if (type == 1) {
        but1_->setTitleColor(ColorWithHexString("#2C3040"), UIControlState::Normal);
        but1_->setBackgroundColor(UIColor::whiteColor());
    } else {
        but2_->setTitleColor(ColorWithHexString("#2C3040"), UIControlState::Normal);
        but2_->setBackgroundColor(UIColor::whiteColor());
    }
}

// Both buttons are repainted because either may still carry the selected look from before. The
// dark colour swaps roles: it is the title of the chosen half and the background of the other.
void ZVCreatVcNaviGaView::choose(const Ref<UIButton>& on, const Ref<UIButton>& off) {
    on->setTitleColor(ColorWithHexString("#2C3040"), UIControlState::Normal);
    on->setBackgroundColor(UIColor::whiteColor());
    off->setTitleColor(UIColor::whiteColor(), UIControlState::Normal);
    off->setBackgroundColor(ColorWithHexString("#2C3040"));
}

void ZVCreatVcNaviGaView::butAction1() {
    // A tap on the half already chosen runs the block again with the same number, so the receiver
    // must tolerate repeats; tapType merely stores the value again.
    choose(but1_, but2_);
    if (block_) block_(1);
}

void ZVCreatVcNaviGaView::butAction2() {
    choose(but2_, but1_);
    if (block_) block_(2);
}

// ---- the screen ----

Ref<ZVCreatZvGroupVc> ZVCreatZvGroupVc::me() {
    return std::static_pointer_cast<ZVCreatZvGroupVc>(
        std::static_pointer_cast<NSObject>(shared_from_this()));
}

Ref<ZVCreatZvGroupVc> ZVCreatZvGroupVc::pushFromVC(const Ref<UIViewController>& from,
                                                   int64_t type) {
    auto vc = alloc<ZVCreatZvGroupVc>();
    vc->init();
    // Set before the push, because loading the view reads it. Without a navigation controller to
    // push on, the caller still gets the screen back, unshown.
    vc->myType_ = type;
    if (from && from->navigationController())
        from->navigationController()->pushViewController(vc, true);
    return vc;
}

std::string ZVCreatZvGroupVc::ownCardText() {
    auto own = KBAccountGetModel::getData();
    return std::string(kCardFormat) + (own ? own->zv_id.value_or("") : std::string());
}

const Ref<ZVCreatVcNaviGaView>& ZVCreatZvGroupVc::navigationView() {
    // Built on first use and then kept, so initWithType sees the type just once; later changes
    // come from the switch's own taps, which keep its colours and myType_ in step.
    if (!navigationView_) {
        navigationView_ = alloc<ZVCreatVcNaviGaView>();
        navigationView_->initWithType(myType_);
        // The screen owns the switch and the switch owns the block, so a strong reference here
        // would keep all three alive for good.
        const Weak<ZVCreatZvGroupVc> weak = me();
        navigationView_->setBlock([weak](int64_t v) {
            if (auto self = weak.lock()) self->tapType(v);
        });
    }
    return navigationView_;
}

void ZVCreatZvGroupVc::viewDidLoad() {
    ZVBasicVc::viewDidLoad();
    view()->setBackgroundColor(ColorWithHexString("#F5F5F9"));
    const CGFloat W = zv::screenWidth();
    const auto self = me();
    auto own = KBAccountGetModel::getData();

    auto bar = alloc<UIView>();
    bar->initWithFrame(CGRectMake(0, s(22), W, s(38)));
    bar->setBackgroundColor(UIColor::whiteColor());
    view()->addSubview(bar);
    auto icon = alloc<UIImageView>();
    icon->initWithFrame(CGRectMake(s(29), s(12.5), s(13), s(13)));
    icon->setImage(UIImage::imageNamed("icon_friend_search"));
    bar->addSubview(icon);
    textFileld_ = alloc<UITextField>();
    textFileld_->initWithFrame(CGRectMake(CGRectGetMaxX(icon->frame()) + s(7), 0, s(245), s(38)));
    textFileld_->setPlaceholder(myType_ == 1 ? "佐维号" : "佐维群号");
    textFileld_->setTintColor(ColorWithHexString("#A1A1A3"));
    textFileld_->setDelegate(Weak<UITextFieldDelegate>(self));
    bar->addSubview(textFileld_);
    closeIm_ = alloc<UIImageView>();
    // Vertically centred in the bar: half the bar's s(38) less half the icon's s(16). With s(x) =
    // x that is 19 - 8 = 11, leaving 11 below as well.
    closeIm_->initWithFrame(
        CGRectMake(CGRectGetMaxX(textFileld_->frame()) + s(5), s(38) / 2 - s(8), s(16), s(16)));
    closeIm_->setImage(UIImage::imageNamed("icon_Me_close"));
    // An image view ignores touches by default, so the recognizer below would not fire without
    // this.
    closeIm_->setUserInteractionEnabled(true);
    closeIm_->setHidden(true);
    auto clear = alloc<UITapGestureRecognizer>();
    clear->initWithTarget(self, &ZVCreatZvGroupVc::tapActions);
    closeIm_->addGestureRecognizer(clear);
    bar->addSubview(closeIm_);
    auto search = UIButton::buttonWithType(UIButtonType::Custom);
    search->setFrame(CGRectMake(W - s(43) - s(16), s(7), s(43), s(23)));
    search->setTitle("搜索", UIControlState::Normal);
    search->titleLabel()->setFont(UIFont::systemFontOfSize(s(13)));
    search->setTitleColor(ColorWithHexString("#747474"), UIControlState::Normal);
    search->setBackgroundColor(ColorWithHexString("#F9F9F9"));
    search->addTarget(self, &ZVCreatZvGroupVc::butAction, UIControlEvents::TouchUpInside);
    bar->addSubview(search);

    card_ = alloc<UIView>();
    card_->initWithFrame(CGRectMake(s(32), CGRectGetMaxY(bar->frame()) + s(21), W - s(64), s(456)));
    card_->setBackgroundColor(UIColor::whiteColor());
    card_->layer()->setCornerRadius(s(3));
    card_->setClipsToBounds(true);
    view()->addSubview(card_);
    // The card's children are placed from its width, not the screen's. With a screen width of 375
    // and s(x) = x, cw is 311, the code is 261 square from y 93 to 354, and the caption ends at
    // 426 inside the card's 456.
    const CGFloat cw = card_->frame().size.width;
    headerView_ = alloc<ZVUserHeaderView>();
    headerView_->initWithFrame(CGRectMake(s(24), s(21), s(48), s(48)));
    headerView_->relaodDataWith(own ? own->user_name : std::nullopt,
                                own ? own->user_id : std::nullopt);
    card_->addSubview(headerView_);
    nameLabel_ = alloc<UILabel>();
    nameLabel_->initWithFrame(
        CGRectMake(CGRectGetMaxX(headerView_->frame()) + s(8), s(22), cw - s(100), s(20)));
    nameLabel_->setFont(UIFont::systemFontOfSize(s(17)));
    nameLabel_->setTextColor(ColorWithHexString("#424243"));
    nameLabel_->setText(own ? own->user_name.value_or("") : "");
    card_->addSubview(nameLabel_);
    detailsLabel_ = alloc<UILabel>();
    detailsLabel_->initWithFrame(CGRectMake(nameLabel_->frame().origin.x,
                                            CGRectGetMaxY(nameLabel_->frame()) + s(9),
                                            nameLabel_->frame().size.width, s(14)));
    detailsLabel_->setFont(UIFont::systemFontOfSize(s(14)));
    detailsLabel_->setTextColor(ColorWithHexString("#A1A1A1"));
    detailsLabel_->setText("佐维号: " + (own ? own->zv_id.value_or("") : std::string()));
    card_->addSubview(detailsLabel_);
    // Labels ignore touches by default, and a recognizer belongs to a single view, hence one for
    // each label.
    for (const auto& label : {nameLabel_, detailsLabel_}) {
        label->setUserInteractionEnabled(true);
        auto tap = alloc<UITapGestureRecognizer>();
        tap->initWithTarget(self, &ZVCreatZvGroupVc::tapAction);
        label->addGestureRecognizer(tap);
    }
    qrView_ = alloc<UIImageView>();
    qrView_->initWithFrame(
        CGRectMake(s(25), CGRectGetMaxY(headerView_->frame()) + s(24), cw - s(50), cw - s(50)));
    qrView_->setImage(ZVToolsObject::generateQRCodeWithString(ownCardText(), kQrSide));
    card_->addSubview(qrView_);
    auto caption = alloc<UILabel>();
    caption->initWithFrame(CGRectMake(0, CGRectGetMaxY(qrView_->frame()) + s(38), cw, s(34)));
    caption->setFont(UIFont::systemFontOfSize(s(13)));
    caption->setTextColor(ColorWithHexString("#A1A1A1"));
    caption->setTextAlignment(NSTextAlignment::Center);
    caption->setNumberOfLines(2);
    caption->setText("使用佐维扫一扫功能\n拍摄上面的二维码图案, 加我佐维");
    card_->addSubview(caption);
}

void ZVCreatZvGroupVc::viewWillAppear(bool animated) {
    ZVBasicVc::viewWillAppear(animated);
    if (auto tabs = tabBarController()) tabs->tabBar()->setHidden(true);
    auto nav = navigationController();
    if (!nav) return;
    auto sw = navigationView();
    // Laid over the navigation bar, which a subview of this screen could not be. Adding a view
    // that is already there just brings it to the front, so a repeated appearance leaves one
    // switch.
    nav->view()->addSubview(sw);
    sw->setAlpha(0.1);
    UIView::animateWithDuration(0.4, [sw] { sw->setAlpha(1.0); });
}

void ZVCreatZvGroupVc::viewWillDisappear(bool animated) {
    ZVBasicVc::viewWillDisappear(animated);
    // Tests the member and not navigationView(), which would build a switch just to remove it. The
    // object is kept, so the chosen half is still chosen when the user returns.
    if (navigationView_) navigationView_->removeFromSuperview();
}

std::optional<bool> ZVCreatZvGroupVc::shouldChangeCharactersInRange(UITextField& field,
                                                                    NSRange range,
                                                                    const std::string& string) {
    bool cut = false;
    // The text as it will be after the edit, since field.text() is still the old one here; the
    // clear icon follows this result.
    const std::string next =
        zvfriends::limitedEdit(field.text(), range.location, range.length, string, &cut);
    closeIm_->setHidden(next.empty());
    // A cut edit is written by hand and refused with false, or the field would apply the uncut
    // edit on top of it.
    if (cut) {
        field.setText(next);
        return false;
    }
    return true;
}

void ZVCreatZvGroupVc::tapType(int64_t type) {
    // The typed text stays, and the next search checks it by the rules of the new kind.
    myType_ = type;
    textFileld_->setPlaceholder(type == 1 ? "佐维号" : "佐维群号");
}

void ZVCreatZvGroupVc::butAction() {
    if (myType_ == 1)
        friendActioin();
    else
        groupAction();
}

void ZVCreatZvGroupVc::friendActioin() {
    const std::string typed = textFileld_->text();
    // The empty check looks at the raw text; the trimmed number is left to judgmentZVIds.
    if (typed.empty()) {
        zvfriends::promptBox("输入的佐维号不能为空", "确定");
        return;
    }
    const std::string number = ZVToolsObject::stringByTrimmingCharactersInSet(typed).value_or("");
    if (!ZVToolsObject::judgmentZVIds(number)) {
        zvfriends::promptBox("你输入的佐维号不正确", "确定");
        return;
    }
    auto cached = ZVFriendListArarryModel::getData();
    const int64_t n = cached ? int64_t(cached->dataAr.size()) : 0;
    auto limits = ZVBaseConfigGModel::getData();
    const std::string maxText = limits && limits->friend_max ? *limits->friend_max : "3000";
    // The count includes blocked friends, and the refusal starts ten above the limit that the
    // message names: with "3000", a list of 3010 passes and 3011 is refused. The fallback applies
    // when no configuration or no friend_max is stored.
    if (n > integerValue(maxText) + 10) {
        zvfriends::promptBox("佐友人数不能超过 " + maxText + " ", "确定");
        return;
    }
    // The dictionary is null because just type 2 reads it. The user's own number is turned away in
    // there, not here.
    ZVFrienDetailMangObiect::pushFromVC(me(), number, nullptr, 1);
}

void ZVCreatZvGroupVc::groupAction() {
    const std::string typed = textFileld_->text();
    if (typed.empty()) {
        zvfriends::promptBox("输入的佐维群号不能为空", "确定");
        return;
    }
    const std::string number = ZVToolsObject::stringByTrimmingCharactersInSet(typed).value_or("");
    if (!ZVToolsObject::judgmentGroupIds(number)) {
        zvfriends::promptBox("你输入的佐维群号不正确", "确定");
        return;
    }
    // The number goes on as typed and trimmed; unlike the person path, no cached count is checked
    // first.
    ZVOpeners::shared().ZVGroupChartDetailVc.pushFromVCWithGroupNo(me(), number);
}

void ZVCreatZvGroupVc::tapActions() {
    // Setting the text from code does not pass through shouldChangeCharactersInRange, so the icon
    // has to be hidden by hand.
    textFileld_->setText("");
    closeIm_->setHidden(true);
}

void ZVCreatZvGroupVc::tapAction() {
    // Taken from the account and not from detailsLabel_, whose text carries a prefix that must not
    // be copied.
    auto own = KBAccountGetModel::getData();
    UIPasteboard::generalPasteboard()->setString(
        ZVToolsObject::stringByTrimmingCharactersInSet(own ? own->zv_id : std::nullopt));
    zvfriends::promptBox("已经复制", "确定");
}
