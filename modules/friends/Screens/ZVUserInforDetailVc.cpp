#include "modules/friends/Screens/ZVUserInforDetailVc.h"

#include "Component/HUD/RXHUD.h"
#include "PhoneClient/Modules/Chat/C/ZVChatVcOpening.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVContactRequests.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVDetermineFriend.h"
#include "UIKit/Image/UIImage.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIButton.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UITabBar.h"
#include "UIKit/UITabBarController.h"
#include "app/Base/ZVScreenScale.h"
#include "app/Tools/ZVStringTools.h"
#include "modules/friends/Screens/ZVFriendsCommon.h"
#include "modules/friends/Model/ZVFriendRequests.h"
#include "modules/friends/Views/ZVFriendMsgView.h"
#include "modules/friends/Views/ZVFriendRowViews.h"
#include "Vessa/Networking/Session/KBAccountGetModel.h"
#include "modules/me/Views/ZVInformationCell.h"
#include "modules/me/Views/ZVMeRootHeadView.h"
#include "ui/Category/UIColorHex.h"

using zv::s;

Ref<ZVUserInforDetailVc> ZVUserInforDetailVc::me() {
    return std::static_pointer_cast<ZVUserInforDetailVc>(
        std::static_pointer_cast<NSObject>(shared_from_this()));
}

Ref<ZVUserInforDetailVc> ZVUserInforDetailVc::pushFromVC(const Ref<UIViewController>& from,
                                                         const Ref<ZVFriendListModel>& record,
                                                         Block success) {
    auto vc = alloc<ZVUserInforDetailVc>();
    vc->init();
    vc->myModel_ = record;
    vc->block_ = std::move(success);
    if (from && from->navigationController())
        from->navigationController()->pushViewController(vc, true);
    return vc;
}

void ZVUserInforDetailVc::viewDidLoad() {
    ZVBasicVc::viewDidLoad();
    navigationItem()->setTitle("详细信息");
    view()->setBackgroundColor(ColorWithHexString("#F5F5F9"));
    const CGFloat W = zv::screenWidth();
    const auto self = me();

    auto more = UIButton::buttonWithType(UIButtonType::System);
    more->setImage(UIImage::imageNamed("iocn_friend_more"), UIControlState::Normal);
    more->sizeToFit();
    more->addTarget(self, &ZVUserInforDetailVc::moreClicked, UIControlEvents::TouchUpInside);
    auto item = alloc<UIBarButtonItem>();
    item->initWithCustomView(more);
    navigationItem()->setRightBarButtonItem(item);

    headView_ = alloc<ZVMeRootHeadView>();
    headView_->initWithFrame(CGRectMake(0, 0, W, s(100.5)));
    headView_->im()->setHidden(true);

    myTableView_ = alloc<UITableView>();
    myTableView_->initWithFrame(CGRectMake(0, 0, W, zvfriends::listHeight()),
                                UITableViewStyle::Plain);
    myTableView_->setDelegate(Weak<UITableViewDelegate>(self));
    myTableView_->setDataSource(Weak<UITableViewDataSource>(self));
    myTableView_->setSeparatorStyle(UITableViewCellSeparatorStyle::None);
    myTableView_->setBackgroundColor(ColorWithHexString("#F5F5F9"));
    myTableView_->registerClassForCellReuseIdentifier(ZVInformationCell::classInfo(),
                                                      ZVInformationCell::kIdentifier);
    myTableView_->setTableHeaderView(headView_);
    view()->addSubview(myTableView_);
    if (newFriend_) getUserMsgList();
    getUserInfor();
}

std::string ZVUserInforDetailVc::threadKey() const {
    auto own = KBAccountGetModel::getData();
    const std::string mine = own ? own->user_id.value_or("") : std::string();
    const std::string other = myModel_ ? myModel_->user_id.value_or("") : std::string();
    return typeRoles_ ? mine + other : other + mine;
}

void ZVUserInforDetailVc::getUserMsgList() {
    const auto self = me();
    alloc<ZVMsgListDataReuqest>()->post(
        JsonValue{{"invited_id", threadKey()}}, [self](const Ref<VSAResult>& result) {
            auto reply = zvfriends::replyOf<ZVMsgListDataModels>(result);
            if (!zvfriends::succeeded(reply)) return;
            self->msgAr_.clear();
            self->addMsgView(reply->dataAr);
        });
}

void ZVUserInforDetailVc::addMsgView(const std::vector<Ref<ZVMsgItemModel>>& items) {
    auto own = KBAccountGetModel::getData();
    const std::string mine = own ? own->user_id.value_or("") : std::string();
    std::string other;
    if (myModel_)
        other = myModel_->user_alias && !myModel_->user_alias->empty()
                    ? *myModel_->user_alias
                    : myModel_->user_name.value_or("");
    for (const auto& item : items) {
        if (!item) continue;
        const bool fromMe = item->sender == mine;
        for (const auto& text : item->texts())
            msgAr_.push_back(fromMe ? "我: " + text : other + ": " + text);
    }
    const CGFloat base = s(100.5) - s(24);
    if (!msgView_) {
        msgView_ = alloc<ZVFriendMsgView>();
        msgView_->init();
        headView_->setMsgView(msgView_);
        headView_->addSubview(msgView_);
    }
    const double h = msgView_->reloadViewWithData(msgAr_);
    CGRect f = headView_->frame();
    f.size.height = h < s(110) ? base + s(130) - s(5) : base + h + s(19);
    headView_->setFrame(f);
    CGRect m = msgView_->frame();
    m.origin.y = base + s(27.5);
    msgView_->setFrame(m);
    const Weak<ZVUserInforDetailVc> weak = me();
    msgView_->setBlock([weak](const std::string& text) {
        if (auto self = weak.lock()) self->replyMsg(text);
    });
    myTableView_->setTableHeaderView(headView_);
    myTableView_->reloadData();
}

void ZVUserInforDetailVc::replyMsg(const std::string& text) {
    RXHUD::showLoadingOn(view());
    const auto self = me();
    alloc<ZVReplyMsgReuqest>()->post(JsonValue{{"invited_id", threadKey()}, {"msg", text}},
                                     [self, text](const Ref<VSAResult>& result) {
                                         RXHUD::hideHUDForView(self->view(), true);
                                         auto reply = zvfriends::replyOf<RXJSONResponse>(result);
                                         if (!zvfriends::succeeded(reply)) {
                                             zvfriends::showFailure(result, reply, self->view());
                                             return;
                                         }
                                         const Weak<ZVUserInforDetailVc> weak = self;
                                         zvfriends::promptBox("已发送", "确认", [weak, text] {
                                             auto me = weak.lock();
                                             if (!me) return;
                                             auto own = KBAccountGetModel::getData();
                                             auto item = alloc<ZVMsgItemModel>();
                                             item->sender = own ? own->user_id : std::nullopt;
                                             item->msgs = JsonValue::array({text});
                                             me->addMsgView({item});
                                         });
                                     });
}

void ZVUserInforDetailVc::viewWillAppear(bool animated) {
    ZVBasicVc::viewWillAppear(animated);
    if (auto tabs = tabBarController()) tabs->tabBar()->setHidden(true);
    if (model_ && model_->user_id) {
        myModel_ = ZVDetermineFriend::getFriendInforWith(*model_->user_id);
        chengHeaderWith(model_->user_id, model_->user_name, model_->zv_id);
    }
    if (myTableView_) myTableView_->reloadData();
}

void ZVUserInforDetailVc::viewWillDisappear(bool animated) {
    ZVBasicVc::viewWillDisappear(animated);
    if (block_) block_("1");
}

void ZVUserInforDetailVc::getUserInfor() {
    if (!myModel_ || !myModel_->user_id || myModel_->user_id->empty()) {
        zvfriends::toast("该用户已不是你好友", view());
        return;
    }
    const auto self = me();
    alloc<ZVGetFriendInfroReuqest>()->post(
        JsonValue{{"target_id", *myModel_->user_id}}, [self](const Ref<VSAResult>& result) {
            RXHUD::hideHUDForView(self->view(), true);
            auto reply = zvfriends::replyOf<ZVFriendInfroModel>(result);
            self->model_ = reply;
            if (!zvfriends::succeeded(reply)) {
                zvfriends::showFailure(result, reply, self->view());
                return;
            }
            self->myModel_ = ZVDetermineFriend::getFriendInforWith(reply->user_id.value_or(""));
            const std::string title = self->tagAr_.empty() ? "设置备注与标签" : "标签";
            if (reply->note && !reply->note->empty())
                self->dataAr_ = {{title}, {"性别", "地区", "个性签名"}};
            else
                self->dataAr_ = {{title}, {"性别", "地区"}};
            self->chengHeaderWith(reply->user_id, reply->user_name, reply->zv_id);
            self->myTableView_->reloadData();
            auto bar = alloc<ZVUserInforDetaiBottomView>();
            bar->initWithFrame(CGRectMake(0, 0, zv::screenWidth(), s(70)), "发送消息");
            const Weak<ZVUserInforDetailVc> weak = self;
            bar->setBlock([weak](const std::string&) {
                if (auto me = weak.lock()) me->pushChatVc();
            });
            self->myTableView_->setTableFooterView(bar);
            if (auto cached = ZVDetermineFriend::getFriendInforWith(reply->user_id.value_or(""))) {
                cached->user_name = reply->user_name;
                ZVDetermineFriend::upFrienDataListWithModel(cached);
            }
        });
}

void ZVUserInforDetailVc::chengHeaderWith(const RXText& userId, const RXText& userName,
                                          const RXText& zvId) {
    if (!headView_) return;
    headView_->userName(userName, userId, zvId, myModel_ ? myModel_->user_alias : std::nullopt);
}

std::string ZVUserInforDetailVc::tagsText() const {
    // The names in reverse order, separated by commas.
    std::string text;
    for (const auto& tag : tagAr_) {
        if (!tag) continue;
        auto dict = tag->toDictionary();
        const std::string name = dict.value("tag_name", std::string());
        text = name + "," + text;
    }
    return deleteStringWith(text);
}

std::string ZVUserInforDetailVc::cellDetalStringWithRow(int64_t row) const {
    if (!model_) return "";
    switch (row) {
        case 0:
            return model_->user_sex == "1" ? "男" : model_->user_sex == "2" ? "女" : "保密";
        case 1:
            return model_->user_area && !model_->user_area->empty() ? *model_->user_area : "未知";
        case 2:
            return model_->note.value_or("");
        default:
            return "";
    }
}

void ZVUserInforDetailVc::pushChatVc() {
    if (!myModel_ || !myModel_->user_id) return;
    ZVChatVcOpening::pushFromVC()(me(), std::any(*myModel_->user_id), [] {});
}

void ZVUserInforDetailVc::moreClicked() {
    ZVOpeners::shared().ZVSettingFriendDataVc.pushFromVC(
        me(), myModel_, tagAr_, [weak = Weak<ZVUserInforDetailVc>(me())](const std::any& value) {
            auto self = weak.lock();
            if (!self) return;
            if (const auto* text = std::any_cast<std::string>(&value)) {
                if (self->block_) self->block_(*text);
                return;
            }
            if (self->model_)
                self->chengHeaderWith(self->model_->user_id, self->model_->user_name,
                                      self->model_->zv_id);
            self->myTableView_->reloadData();
        });
}

std::optional<int64_t> ZVUserInforDetailVc::numberOfSectionsInTableView(UITableView&) {
    return int64_t(dataAr_.size());
}

int64_t ZVUserInforDetailVc::numberOfRowsInSection(UITableView&, int64_t section) {
    return section >= 0 && size_t(section) < dataAr_.size()
               ? int64_t(dataAr_[size_t(section)].size())
               : 0;
}

Ref<UITableViewCell> ZVUserInforDetailVc::cellForRowAtIndexPath(UITableView& table,
                                                                const NSIndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<ZVInformationCell>(
        table.dequeueReusableCellWithIdentifier(ZVInformationCell::kIdentifier));
    const auto& title = dataAr_[size_t(indexPath.section)][size_t(indexPath.row)];
    if (indexPath.section == 0) {
        cell->withTitleString(title, tagsText(), false);
    } else {
        cell->withTitleString(title, cellDetalStringWithRow(indexPath.row), true);
        if (indexPath.row == 2) cell->BQframeChenga();
    }
    return cell;
}

std::optional<CGFloat> ZVUserInforDetailVc::heightForRowAtIndexPath(UITableView&,
                                                                    const NSIndexPath& indexPath) {
    if (indexPath.section == 1 && indexPath.row == 2 && model_)
        return s(70) + stringWithStirng(model_->note, s(15), zv::screenWidth() - s(32));
    return s(43);
}

std::optional<CGFloat> ZVUserInforDetailVc::heightForHeaderInSection(UITableView&, int64_t) {
    return s(24);
}

std::optional<Ref<UIView>> ZVUserInforDetailVc::viewForHeaderInSection(UITableView&, int64_t) {
    auto band = alloc<UIView>();
    band->initWithFrame(CGRectMake(0, 0, zv::screenWidth(), s(24)));
    band->setBackgroundColor(ColorWithHexString("#F5F5F9"));
    return Ref<UIView>(band);
}

void ZVUserInforDetailVc::didSelectRowAtIndexPath(UITableView& table,
                                                  const NSIndexPath& indexPath) {
    table.deselectRowAtIndexPath(indexPath, true);
    if (indexPath.section != 0 || indexPath.row != 0 || !myModel_) return;
    const Weak<ZVUserInforDetailVc> weak = me();
    ZVOpeners::shared().ZVSettingTagRemarksVc.pushFromVC(
        me(), tagAr_, myModel_->user_alias.value_or(""), myModel_->user_id.value_or(""), 0,
        [weak](const std::string& remark, const ZVOpeners::Records& tags) {
            auto self = weak.lock();
            if (!self || !self->myModel_) return;
            self->myModel_->user_alias = remark;
            self->tagAr_ = tags;
            const std::string title = tags.empty() ? "设置备注与标签" : "标签";
            if (!self->dataAr_.empty()) self->dataAr_[0] = {title};
            if (self->model_)
                self->chengHeaderWith(self->model_->user_id, self->model_->user_name,
                                      self->model_->zv_id);
            self->myTableView_->reloadData();
        });
}
