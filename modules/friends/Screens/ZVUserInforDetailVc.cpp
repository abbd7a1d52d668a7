/*
 * Shows a friend's profile in a table under a header and leads on to the chat, the settings and
 * the remark screen. It works with two records: model_ is the service's reply and feeds the detail
 * rows, while myModel_ is the friend list's record and supplies the alias and the id for requests.
 * dataAr_ holds the row titles by section and stays the table's only source of counts, so each
 * change to it is followed by a reload. Coming back to the screen reads myModel_ from the cache
 * again, which is how a remark saved elsewhere reaches the header.
 */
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
#include "modules/friends/Screens/ZVInviteThread.h"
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

// The record and closure are set before the push because viewDidLoad already starts the request
// with myModel_'s id.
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
    // Registering the class lets the table create a cell when none is free for reuse, which
    // cellForRowAtIndexPath relies on.
    myTableView_->registerClassForCellReuseIdentifier(ZVInformationCell::classInfo(),
                                                      ZVInformationCell::kIdentifier);
    myTableView_->setTableHeaderView(headView_);
    view()->addSubview(myTableView_);
    // Comes after the header and the table are built, since the thread is handed both of them.
    if (newFriend_) getUserMsgList();
    getUserInfor();
}

// Joins the two user ids, and typeRoles_ decides which comes first. With own id "12" and the other
// "34", true gives "1234" and false gives "3412". A missing account or record contributes an empty
// part.
std::string ZVUserInforDetailVc::threadKey() const {
    auto own = KBAccountGetModel::getData();
    const std::string mine = own ? own->user_id.value_or("") : std::string();
    const std::string other = myModel_ ? myModel_->user_id.value_or("") : std::string();
    return typeRoles_ ? mine + other : other + mine;
}

// Creates the thread on first use and keeps it. It gets closures for the key and the name, not
// fixed values, because myModel_ can be replaced while the thread lives.
const std::shared_ptr<ZVInviteThread>& ZVUserInforDetailVc::thread() {
    if (!thread_) {
        // The screen owns the thread and the thread owns the closures, so a strong reference here
        // would form a cycle and neither would be freed.
        const Weak<ZVUserInforDetailVc> weak = me();
        const CGFloat base = s(100.5) - s(24);
        thread_ = std::make_shared<ZVInviteThread>(
            ZVInviteThread::Layout{base, base + s(130) - s(5), s(110), s(19), base + s(27.5)},
            [weak] {
                auto self = weak.lock();
                return self ? self->threadKey() : std::string();
            },
            [weak] {
                auto self = weak.lock();
                if (!self || !self->myModel_) return std::string();
                const auto& m = *self->myModel_;
                // An empty alias counts as none: alias "" with user name "Li" gives "Li".
                return m.user_alias && !m.user_alias->empty() ? *m.user_alias
                                                              : m.user_name.value_or("");
            });
    }
    return thread_;
}

void ZVUserInforDetailVc::getUserMsgList() {
    thread()->fetch(headView_, myTableView_);
}

void ZVUserInforDetailVc::addMsgView(const std::vector<Ref<ZVMsgItemModel>>& items) {
    thread()->add(items, headView_, myTableView_);
}

void ZVUserInforDetailVc::replyMsg(const std::string& text) {
    thread()->reply(text, view(), headView_, myTableView_);
}

// Before the first reply model_ is null, so only the tab bar and the table are handled. Later the
// header is filled again, as the alias may have changed on another screen.
void ZVUserInforDetailVc::viewWillAppear(bool animated) {
    ZVBasicVc::viewWillAppear(animated);
    if (auto tabs = tabBarController()) tabs->tabBar()->setHidden(true);
    if (model_ && model_->user_id) {
        // The result can be null when the cache no longer has this person, which is why the other
        // methods check myModel_ before using it.
        myModel_ = ZVDetermineFriend::getFriendInforWith(*model_->user_id);
        chengHeaderWith(model_->user_id, model_->user_name, model_->zv_id);
    }
    if (myTableView_) myTableView_->reloadData();
}

// The opener gets "1" on every disappearance, also when the chat or the settings are pushed over
// this screen. It shares block_ with the text passed on in moreClicked.
void ZVUserInforDetailVc::viewWillDisappear(bool animated) {
    ZVBasicVc::viewWillDisappear(animated);
    if (block_) block_("1");
}

// Loads the profile, and on success fills the rows, the header and the footer button. Until then
// dataAr_ is empty, so the table has no sections and there is no button for the chat.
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
            // Stored before the check, so a failed reply replaces the earlier one too; readers of
            // model_ have to allow for null and missing fields.
            self->model_ = reply;
            if (!zvfriends::succeeded(reply)) {
                zvfriends::showFailure(result, reply, self->view());
                return;
            }
            self->myModel_ = ZVDetermineFriend::getFriendInforWith(reply->user_id.value_or(""));
            // The first row's title names the action while there are no tags, and becomes a plain
            // label once tagsText has names to show beside it.
            const std::string title = self->tagAr_.empty() ? "设置备注与标签" : "标签";
            // The note row exists only when there is a note. It must stay last, since the detail
            // text and the height are chosen by row number: 0 sex, 1 area, 2 note.
            if (reply->note && !reply->note->empty())
                self->dataAr_ = {{title}, {"性别", "地区", "个性签名"}};
            else
                self->dataAr_ = {{title}, {"性别", "地区"}};
            self->chengHeaderWith(reply->user_id, reply->user_name, reply->zv_id);
            self->myTableView_->reloadData();
            auto bar = alloc<ZVUserInforDetaiBottomView>();
            bar->initWithFrame(CGRectMake(0, 0, zv::screenWidth(), s(70)), "发送消息");
            // The screen holds the table, the table its footer and the footer this closure, so a
            // strong reference would keep the screen alive for good.
            const Weak<ZVUserInforDetailVc> weak = self;
            bar->setBlock([weak](const std::string&) {
                if (auto me = weak.lock()) me->pushChatVc();
            });
            self->myTableView_->setTableFooterView(bar);
            if (auto cached = ZVDetermineFriend::getFriendInforWith(reply->user_id.value_or(""))) {
                // Only the name is taken over from the reply; the cached record's other fields,
                // such as the alias, are left as they are.
                cached->user_name = reply->user_name;
                ZVDetermineFriend::upFrienDataListWithModel(cached);
            }
        });
}

void ZVUserInforDetailVc::chengHeaderWith(const RXText& userId, const RXText& userName,
                                          const RXText& zvId) {
    if (!headView_) return;
    // The head view takes the name first and the id second, the reverse of this method's own
    // parameters. All are of the same type, so a mix-up would compile.
    headView_->userName(userName, userId, zvId, myModel_ ? myModel_->user_alias : std::nullopt);
}

std::string ZVUserInforDetailVc::tagsText() const {
    // The names in reverse order, separated by commas.
    std::string text;
    for (const auto& tag : tagAr_) {
        if (!tag) continue;
        auto dict = tag->toDictionary();
        const std::string name = dict.value("tag_name", std::string());
        // Each name is put in front with a comma after it: tags A and B give "A," and then "B,A,".
        // That trailing comma is still there when the text goes to deleteStringWith.
        text = name + "," + text;
    }
    return deleteStringWith(text);
}

// Row numbers match the second section of dataAr_. Without a reply each row is blank.
std::string ZVUserInforDetailVc::cellDetalStringWithRow(int64_t row) const {
    if (!model_) return "";
    switch (row) {
        case 0:
            // Anything but "1" or "2", a missing value included, is shown as undisclosed.
            return model_->user_sex == "1" ? "男" : model_->user_sex == "2" ? "女" : "保密";
        case 1:
            return model_->user_area && !model_->user_area->empty() ? *model_->user_area : "未知";
        case 2:
            return model_->note.value_or("");
        default:
            return "";
    }
}

// Does nothing without a record, which can happen after the cache was read again.
void ZVUserInforDetailVc::pushChatVc() {
    if (!myModel_ || !myModel_->user_id) return;
    ZVChatVcOpening::pushFromVC()(me(), std::any(*myModel_->user_id), [] {});
}

// Opens the settings with the current record and tags, and sorts the answers by type: a string
// goes on to this screen's opener, anything else means the friend's data may have changed and is
// drawn again.
void ZVUserInforDetailVc::moreClicked() {
    ZVOpeners::shared().ZVSettingFriendDataVc.pushFromVC(
        me(), myModel_, tagAr_, [weak = Weak<ZVUserInforDetailVc>(me())](const std::any& value) {
            auto self = weak.lock();
            if (!self) return;
            // The pointer form of any_cast gives null on another type and doesn't throw, so it
            // serves as the type test.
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

// An index outside dataAr_ yields 0 rows, so an empty table needs no special case.
int64_t ZVUserInforDetailVc::numberOfRowsInSection(UITableView&, int64_t section) {
    return section >= 0 && size_t(section) < dataAr_.size()
               ? int64_t(dataAr_[size_t(section)].size())
               : 0;
}

Ref<UITableViewCell> ZVUserInforDetailVc::cellForRowAtIndexPath(UITableView& table,
                                                                const NSIndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<ZVInformationCell>(
        table.dequeueReusableCellWithIdentifier(ZVInformationCell::kIdentifier));
    // Indexed without a check: it relies on the table asking only for rows within the counts given
    // above, and so on a reload after each change to dataAr_.
    const auto& title = dataAr_[size_t(indexPath.section)][size_t(indexPath.row)];
    if (indexPath.section == 0) {
        cell->withTitleString(title, tagsText(), false);
    } else {
        cell->withTitleString(title, cellDetalStringWithRow(indexPath.row), true);
        if (indexPath.row == 2) cell->BQframeChenga();
    }
    return cell;
}

// The note row grows with its text, measured at font size s(15) over the screen width less s(32).
// If that gives 40 where s(n) equals n, the row is 110 high; the others stay at 43.
std::optional<CGFloat> ZVUserInforDetailVc::heightForRowAtIndexPath(UITableView&,
                                                                    const NSIndexPath& indexPath) {
    if (indexPath.section == 1 && indexPath.row == 2 && model_)
        return s(70) + stringWithStirng(model_->note, s(15), zv::screenWidth() - s(32));
    return s(43);
}

std::optional<CGFloat> ZVUserInforDetailVc::heightForHeaderInSection(UITableView&, int64_t) {
    return s(24);
}

// The band is as high as heightForHeaderInSection says and has the table's background color, so it
// looks like an empty gap between sections.
std::optional<Ref<UIView>> ZVUserInforDetailVc::viewForHeaderInSection(UITableView&, int64_t) {
    auto band = alloc<UIView>();
    band->initWithFrame(CGRectMake(0, 0, zv::screenWidth(), s(24)));
    band->setBackgroundColor(ColorWithHexString("#F5F5F9"));
    return Ref<UIView>(band);
}

void ZVUserInforDetailVc::didSelectRowAtIndexPath(UITableView& table,
                                                  const NSIndexPath& indexPath) {
    table.deselectRowAtIndexPath(indexPath, true);
    // Only the remark and tag row leads anywhere. The deselection comes first, so a tap on another
    // row doesn't leave it highlighted.
    if (indexPath.section != 0 || indexPath.row != 0 || !myModel_) return;
    const Weak<ZVUserInforDetailVc> weak = me();
    ZVOpeners::shared().ZVSettingTagRemarksVc.pushFromVC(
        me(), tagAr_, myModel_->user_alias.value_or(""), myModel_->user_id.value_or(""), 0,
        [weak](const std::string& remark, const ZVOpeners::Records& tags) {
            auto self = weak.lock();
            if (!self || !self->myModel_) return;
            // Also runs when the remark screen is left unsaved, and then brings the last saved
            // remark with the current tags.
            self->myModel_->user_alias = remark;
            self->tagAr_ = tags;
            const std::string title = tags.empty() ? "设置备注与标签" : "标签";
            // Skipped while dataAr_ is empty, because there is no first section to replace yet;
            // getUserInfor later picks the title from tagAr_ by the same rule.
            if (!self->dataAr_.empty()) self->dataAr_[0] = {title};
            if (self->model_)
                self->chengHeaderWith(self->model_->user_id, self->model_->user_name,
                                      self->model_->zv_id);
            self->myTableView_->reloadData();
        });
}
