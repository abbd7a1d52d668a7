/*
 * Turns a group's guest link on or off and copies it on a tap. viewDidLoad sets the switch from
 * the group's record, looked up by id. A change is applied to the record and the screen at once
 * and then sent by postupData; if the server refuses, the record, the switch and the link area all
 * go back. sending_ allows one change at a time, so there is a single earlier value to return to.
 */
#include "modules/groups/Screens/ZVGroupsSharLinkVc.h"

#include "PhoneClient/Modules/Chat/M/Contacts/ZVDetermineFriend.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVGroupListModel.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIPasteboard.h"
#include "UIKit/UISwitch.h"
#include "UIKit/UITapGestureRecognizer.h"
#include "app/Base/ZVScreenScale.h"
#include "app/Tools/ZVToolsObject.h"
#include "modules/friends/Screens/ZVFriendsCommon.h"
#include "modules/groups/Model/ZVGroupRequests.h"
#include "modules/groups/Screens/ZVGroupBadges.h"
#include "ui/Category/UIColorHex.h"
#include "ui/ZVShowBoxView/ZVShowBoxView.h"

using zv::s;

Ref<ZVGroupsSharLinkVc> ZVGroupsSharLinkVc::me() {
    return std::static_pointer_cast<ZVGroupsSharLinkVc>(
        std::static_pointer_cast<NSObject>(shared_from_this()));
}

Ref<ZVGroupsSharLinkVc> ZVGroupsSharLinkVc::pushFromVC(const Ref<UIViewController>& from,
                                                       const std::string& groupId,
                                                       std::function<void()>) {
    auto vc = alloc<ZVGroupsSharLinkVc>();
    vc->init();
    // Set before the push, since viewDidLoad looks the group up by this id.
    vc->groupId = groupId;
    if (from && from->navigationController())
        from->navigationController()->pushViewController(vc, true);
    return vc;
}

void ZVGroupsSharLinkVc::viewDidLoad() {
    ZVBasicVc::viewDidLoad();
    const auto self = me();
    const CGFloat W = zv::screenWidth();
    navigationItem()->setTitle("群共享链接");
    view()->setBackgroundColor(ColorWithHexString("#F5F5F9"));

    auto row = alloc<UIView>();
    row->initWithFrame(CGRectMake(0, s(20), W, s(44)));
    row->setBackgroundColor(UIColor::whiteColor());
    view()->addSubview(row);
    titelLabel_ = alloc<UILabel>();
    titelLabel_->initWithFrame(CGRectMake(s(15), 0, W - s(100), s(44)));
    titelLabel_->setFont(UIFont::systemFontOfSize(s(15)));
    titelLabel_->setTextColor(ColorWithHexString("#333333"));
    titelLabel_->setText("通过链接共享群组");
    row->addSubview(titelLabel_);
    mySwitch_ = alloc<UISwitch>();
    mySwitch_->init();
    // The switch brings its own size, so its frame is read back and only moved. With a width of
    // 375, s() leaving numbers unchanged and a switch of 51 by 31, x is 375 - 15 - 51 = 309 and y
    // is (44 - 31) / 2 = 6.5.
    CGRect frame = mySwitch_->frame();
    frame.origin.x = W - s(15) - frame.size.width;
    frame.origin.y = (s(44) - frame.size.height) / 2;
    mySwitch_->setFrame(frame);
    mySwitch_->addTarget(self, &ZVGroupsSharLinkVc::switchChange, UIControlEvents::ValueChanged);
    row->addSubview(mySwitch_);

    myMo_ = ZVDetermineFriend::getGroupInforWith(groupId);
    // Only a record whose flag is exactly "1" counts as on; a missing record or flag shows as off.
    const bool on = myMo_ && myMo_->is_allow_share == "1";
    // Setting a UISwitch from code does not fire ValueChanged, so neither this nor the resets
    // further down send a request.
    mySwitch_->setOn(on);
    if (on) showLink(true);
}

// Being in a view tree is what counts: a hidden area still exists, but has no superview.
bool ZVGroupsSharLinkVc::linkShown() const {
    return textView_ && textView_->superview() != nullptr;
}

void ZVGroupsSharLinkVc::showLink(bool shown) {
    if (!shown) {
        // Only taken off the screen; the area, its label and its tap are kept for the next time.
        if (textView_) textView_->removeFromSuperview();
        return;
    }
    const CGFloat W = zv::screenWidth();
    if (!textView_) {
        textView_ = alloc<UIView>();
        textView_->initWithFrame(CGRectMake(0, s(64), W, s(200)));
        auto hint = alloc<UILabel>();
        hint->initWithFrame(CGRectMake(s(15), s(5), W - s(30), s(40)));
        hint->setFont(UIFont::systemFontOfSize(s(12)));
        hint->setTextColor(ColorWithHexString("#9D9D9D"));
        hint->setNumberOfLines(2);
        hint->setText("我请复制下方的网址分享给他人，\n进入的用户将以游客的模式参与到本群的聊天中");
        textView_->addSubview(hint);
        auto strip = alloc<UIView>();
        strip->initWithFrame(CGRectMake(0, s(55), W, s(44)));
        strip->setBackgroundColor(UIColor::whiteColor());
        textView_->addSubview(strip);
        linkLabel_ = alloc<UILabel>();
        linkLabel_->initWithFrame(CGRectMake(s(15), s(2), W - s(30), s(40)));
        linkLabel_->setFont(UIFont::systemFontOfSize(s(12)));
        linkLabel_->setTextColor(ColorWithHexString("#9D9D9D"));
        linkLabel_->setNumberOfLines(2);
        strip->addSubview(linkLabel_);
        auto tap = alloc<UITapGestureRecognizer>();
        // The recogniser sits on the whole area, so a tap on the hint copies the link too.
        tap->initWithTarget(me(), &ZVGroupsSharLinkVc::tapActions);
        textView_->addGestureRecognizer(tap);
    }
    // Outside the block that builds the area, so each showing writes the link anew.
    linkLabel_->setText(zvGroupGuestLink(ZVToolsObject::apiHost(), groupId));
    textView_->setUserInteractionEnabled(true);
    view()->addSubview(textView_);
}

void ZVGroupsSharLinkVc::switchChange(UISwitch*) {
    // The switch has already flipped when this is called: `on` is the wanted value and !on the one
    // before.
    const bool on = mySwitch_->isOn();
    if (sending_) {
        // The change before this one is still on its way.
        mySwitch_->setOn(!on);
        return;
    }
    if (!myMo_) {
        // Nothing to send the flag of: the switch goes back off.
        zvfriends::toast("数据获取有误，请返回上一界面", view());
        mySwitch_->setOn(false);
        showLink(false);
        return;
    }
    // The record is changed first because postupData reads the flag to send from it.
    myMo_->is_allow_share = on ? "1" : "0";
    showLink(on);
    postupData();
}

void ZVGroupsSharLinkVc::postupData() {
    if (!myMo_ || sending_) return;
    sending_ = true;
    // Kept for the reply, which works out the earlier value from what was sent.
    const std::string sent = myMo_->is_allow_share.value_or("0");
    const Weak<ZVGroupsSharLinkVc> weakSelf = me();
    alloc<ZVGroupUpSharReuqest>()->post(JsonValue{{"group_id", groupId}, {"is_allow_share", sent}},
                                        [weakSelf, sent](const Ref<VSAResult>& result) {
                                            auto self = weakSelf.lock();
                                            if (!self) return;
                                            self->sending_ = false;
                                            auto reply = zvfriends::replyOf<RXJSONResponse>(result);
                                            if (zvfriends::succeeded(reply)) return;
                                            // Refused or lost: everything goes back to the value
                                            // before.
                                            const bool before = sent != "1";
                                            // The earlier value is the opposite of the one sent: a
                                            // refused "1" puts "0" in the record, turns the switch
                                            // off and removes the link. myMo_ needs no check, as
                                            // postupData sends nothing without it.
                                            self->myMo_->is_allow_share = before ? "1" : "0";
                                            self->mySwitch_->setOn(before);
                                            self->showLink(before);
                                            zvfriends::showFailure(result, reply, self->view());
                                        });
}

void ZVGroupsSharLinkVc::tapActions() {
    // Built afresh: the configured host may have changed since the area
    // was made.
    const std::string link = zvGroupGuestLink(ZVToolsObject::apiHost(), groupId);
    // The label gets the same string as the pasteboard, so what is read and what is copied agree.
    if (linkLabel_) linkLabel_->setText(link);
    UIPasteboard::generalPasteboard()->setString(link);
    auto box = alloc<ZVShowBoxView>();
    box->initWithTitle("已经复制", "确定");
    zvfriends::addToFirstWindow(box);
}
