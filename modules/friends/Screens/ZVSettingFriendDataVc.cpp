/*
 * Shows two setting rows and a delete button for one friend, and passes the outcome to the opener.
 * viewDidLoad settles which record model_ holds, and the remark, black-list and delete handlers
 * read it without a null check, so they count on that step having run. The black list and the
 * deletion each send their own request, while the remark is edited on another screen that answers
 * through a closure. block_ takes a std::any holding either the friend record or a std::string,
 * and the receiver tells the two apart by type.
 */
#include "modules/friends/Screens/ZVSettingFriendDataVc.h"

#include "Component/HUD/RXHUD.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVDetermineFriend.h"
#include "UIKit/Image/UIImage.h"
#include "UIKit/Text/UIFont.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UITapGestureRecognizer.h"
#include "app/Base/ZVScreenScale.h"
#include "modules/friends/Model/ZVFriendRequests.h"
#include "modules/friends/Screens/ZVFriendsCommon.h"
#include "ui/Category/UIColorHex.h"

using zv::s;

namespace {
// Adds itself to parent and returns the row, so the caller can hang a control on it and place the
// next row below its frame. The title is 200 wide whatever the screen scale.
Ref<UIView> row(const Ref<UIView>& parent, CGFloat y, const std::string& title) {
    auto r = alloc<UIView>();
    r->initWithFrame(CGRectMake(0, y, zv::screenWidth(), s(44)));
    r->setBackgroundColor(UIColor::whiteColor());
    auto label = alloc<UILabel>();
    label->initWithFrame(CGRectMake(s(18), 0, 200, s(44)));
    label->setFont(UIFont::systemFontOfSize(s(15)));
    label->setTextColor(ColorWithHexString("#424243"));
    label->setText(title);
    r->addSubview(label);
    parent->addSubview(r);
    return r;
}
}  // namespace

// Works only once a shared pointer owns the object, so it can't be called from a constructor. The
// casts are unchecked, which holds because the object is of this class.
Ref<ZVSettingFriendDataVc> ZVSettingFriendDataVc::me() {
    return std::static_pointer_cast<ZVSettingFriendDataVc>(
        std::static_pointer_cast<NSObject>(shared_from_this()));
}

// The fields are filled before the push, because viewDidLoad reads them when the push loads the
// view. Without a navigation controller nothing is shown, yet the screen is still returned.
Ref<ZVSettingFriendDataVc> ZVSettingFriendDataVc::pushFromVC(const Ref<UIViewController>& from,
                                                             const Ref<ZVFriendListModel>& record,
                                                             const ZVOpeners::Records& tags,
                                                             Block success) {
    auto vc = alloc<ZVSettingFriendDataVc>();
    vc->init();
    vc->block_ = std::move(success);
    vc->model_ = record;
    vc->tagAr_ = tags;
    if (from && from->navigationController())
        from->navigationController()->pushViewController(vc, true);
    return vc;
}

void ZVSettingFriendDataVc::viewDidLoad() {
    ZVBasicVc::viewDidLoad();
    navigationItem()->setTitle("设置资料");
    // The cached record wins over the one passed in; if the cache has none, the passed record
    // stays.
    if (model_ && model_->user_id)
        if (auto cached = ZVDetermineFriend::getFriendInforWith(*model_->user_id)) model_ = cached;
    // An empty record stands in for a missing one, so that the handlers can dereference model_.
    if (!model_) model_ = alloc<ZVFriendListModel>();
    view()->setBackgroundColor(ColorWithHexString("#F5F5F9"));
    const CGFloat W = zv::screenWidth();
    const auto self = me();

    auto remark = row(view(), s(21), "设置备注");
    auto arrow = alloc<UIImageView>();
    arrow->initWithFrame(CGRectMake(W - s(32), s(44) / 2 - s(6), s(12), s(12)));
    arrow->setImage(UIImage::imageNamed("iconfont-platform"));
    remark->addSubview(arrow);
    auto tap = alloc<UITapGestureRecognizer>();
    tap->initWithTarget(self, &ZVSettingFriendDataVc::entTagVcActioin);
    remark->addGestureRecognizer(tap);

    // The gap of 1 lets the grey background show as a dividing line. Where s(n) equals n, the
    // first row spans 21 to 65, this one 66 to 110, and the button starts at 132.
    auto black = row(view(), CGRectGetMaxY(remark->frame()) + 1, "加入黑名单");
    switch_ = alloc<UISwitch>();
    switch_->initWithFrame(CGRectMake(W - s(62), s(9), s(47), s(25)));
    switch_->setOn(model_->is_blacklist == "1");
    switch_->addTarget(self, &ZVSettingFriendDataVc::switchChange, UIControlEvents::ValueChanged);
    black->addSubview(switch_);

    delete_ = UIButton::buttonWithType(UIButtonType::Custom);
    delete_->setFrame(CGRectMake(s(23), CGRectGetMaxY(black->frame()) + s(22), W - s(46), s(44)));
    delete_->setTitle("删除", UIControlState::Normal);
    delete_->setTitleColor(UIColor::whiteColor(), UIControlState::Normal);
    delete_->titleLabel()->setFont(UIFont::systemFontOfSize(s(16)));
    delete_->setBackgroundColor(ColorWithHexString("#EE0924"));
    delete_->layer()->setCornerRadius(s(6));
    delete_->setClipsToBounds(true);
    delete_->addTarget(self, &ZVSettingFriendDataVc::actions, UIControlEvents::TouchUpInside);
    view()->addSubview(delete_);
}

// Runs on each disappearance, so also when the remarks screen is pushed on top, not just on
// closing.
void ZVSettingFriendDataVc::viewWillDisappear(bool animated) {
    ZVBasicVc::viewWillDisappear(animated);
    ZVFriendListArarryModel::onlyGetFriendListData();
}

// The 0 asks for the remark together with the tags. The closure holds this screen weakly, and it
// can run without a change, since that screen also reports back when left unsaved.
void ZVSettingFriendDataVc::entTagVcActioin() {
    const Weak<ZVSettingFriendDataVc> weak = me();
    ZVOpeners::shared().ZVSettingTagRemarksVc.pushFromVC(
        me(), tagAr_, model_->user_alias.value_or(""), model_->user_id.value_or(""), 0,
        [weak](const std::string& remark, const ZVOpeners::Records& tags) {
            auto self = weak.lock();
            if (!self) return;
            self->model_->user_alias = remark;
            JsonValue marks = JsonValue::array();
            for (const auto& t : tags)
                if (t) marks.push_back(t->toDictionary());
            self->model_->markAr = marks;
            if (self->block_) self->block_(std::any(self->model_));
        });
}

// Writes the new state into model_ before the service answers, and undoes it if the request fails.
// Setting "0" to on sends "1"; on failure the switch goes off and "0" returns.
void ZVSettingFriendDataVc::switchChange(UISwitch* sw) {
    if (!sw) return;
    const bool on = sw->isOn();
    const std::string before = model_->is_blacklist.value_or("0");
    model_->is_blacklist = on ? "1" : "0";
    const Weak<ZVSettingFriendDataVc> weak = me();
    alloc<ZVBlackListFriendReuqst>()->post(
        JsonValue{{"target_id", model_->user_id.value_or("")}, {"is_blacklist", on ? "1" : "0"}},
        [weak, on, before](const Ref<VSAResult>& result) {
            auto self = weak.lock();
            if (!self) return;
            auto reply = zvfriends::replyOf<RXJSONResponse>(result);
            if (zvfriends::succeeded(reply)) return;
            // The change did not happen: show what holds.
            if (self->switch_->isOn() == on) {
                // Reached only while the switch still shows what this request asked for, so a late
                // failure doesn't overturn a newer tap. Setting the switch from code raises no
                // ValueChanged, hence no further request.
                self->switch_->setOn(!on);
                self->model_->is_blacklist = before;
            }
            zvfriends::showFailure(result, reply, self->view());
        });
}

void ZVSettingFriendDataVc::actions() {
    RXHUD::showLoadingOn(view());
    // Held strongly, unlike in the other handlers, so the opener is still told of the deletion if
    // the screen is left before the reply.
    const auto self = me();
    alloc<ZVDeleteFriendReuqst>()->post(
        JsonValue{{"user_id", model_->user_id.value_or("")}}, [self](const Ref<VSAResult>& result) {
            RXHUD::hideHUDForView(self->view(), true);
            auto reply = zvfriends::replyOf<ZVDeleteFriendModel>(result);
            if (!zvfriends::succeeded(reply)) {
                zvfriends::showFailure(result, reply, self->view());
                return;
            }
            // The explicit std::string matters: a bare literal would be stored as const char*, and
            // a receiver's any_cast to std::string would not match it.
            if (self->block_) self->block_(std::any(std::string("deleteModel")));
            if (auto nav = self->navigationController()) nav->popToRootViewControllerAnimated(true);
        });
}
