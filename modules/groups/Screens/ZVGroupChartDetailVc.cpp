/*
 * Looks a group up, shows its head, introduction and footer buttons, and lets the user open its
 * chat or apply to join. viewDidLoad starts one of two lookups, by number if one is set and else
 * by id, and both end in lookupAnswered. That either builds the table through addView or shows a
 * box whose button goes back. addView settles `info_`, `cellHight_` and `member_`, which the table
 * callbacks and bottomChosen then use. Request and button callbacks hold the screen weakly, so it
 * can be released while a reply is pending.
 */
#include "modules/groups/Screens/ZVGroupChartDetailVc.h"

#include <any>

#include "Component/HUD/RXHUD.h"
#include "PhoneClient/Modules/Chat/C/ZVChatVc.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVDetermineFriend.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVGroupListModel.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "app/Base/ZVScreenScale.h"
#include "app/Tools/ZVStringTools.h"
#include "modules/friends/Screens/ZVFriendsCommon.h"
#include "modules/friends/Views/ZVFriendRowViews.h"
#include "modules/me/Views/ZVMeRootHeadView.h"
#include "ui/Category/UIColorHex.h"
#include "ui/ZVShowBoxView/ZVShowBoxView.h"

using zv::s;

namespace {
constexpr const char* kNotFound = "该群可能设置了隐私设置或者与你归属不同运营商";
constexpr const char* kApplied = "你的加群请求已发送成功，请等候群管理员验证";
}  // namespace

// Created on first use and then kept, so a reused cell does not stack up labels. The height starts
// at 0 and is set by cellDataWith.
const Ref<UILabel>& ZVGroupChartDetailCell::label() {
    if (!label_) {
        label_ = alloc<UILabel>();
        label_->initWithFrame(CGRectMake(s(15), 0, zv::screenWidth() - s(30), 0));
        label_->setNumberOfLines(0);
        label_->setFont(UIFont::systemFontOfSize(s(12)));
        label_->setTextColor(ColorWithHexString("#999999"));
        contentView()->addSubview(label_);
    }
    return label_;
}

// The height must be the row's own, as heightForRowAtIndexPath returns it, so that the label fills
// the row.
void ZVGroupChartDetailCell::cellDataWith(const std::string& text, CGFloat height) {
    auto frame = label()->frame();
    frame.size.height = height;
    label()->setFrame(frame);
    label()->setText(text);
}

Ref<ZVGroupChartDetailVc> ZVGroupChartDetailVc::me() {
    return std::static_pointer_cast<ZVGroupChartDetailVc>(
        std::static_pointer_cast<NSObject>(shared_from_this()));
}

// The id is set before the push because getData reads it when the view loads. With no navigation
// controller the screen is returned without being pushed.
Ref<ZVGroupChartDetailVc> ZVGroupChartDetailVc::pushFromVC(const Ref<UIViewController>& from,
                                                           const std::string& groupId) {
    auto vc = alloc<ZVGroupChartDetailVc>();
    vc->init();
    vc->groupId = groupId;
    if (from && from->navigationController())
        from->navigationController()->pushViewController(vc, true);
    return vc;
}

void ZVGroupChartDetailVc::viewDidLoad() {
    ZVBasicVc::viewDidLoad();
    navigationItem()->setTitle("详细信息");
    view()->setBackgroundColor(ColorWithHexString("#F5F5F9"));
    // Shown before either request starts, since lookupAnswered is what takes it down again.
    RXHUD::showLoadingOn(view());
    if (groupNo_)
        getDataWithGroupNo();
    else
        getData();
}

void ZVGroupChartDetailVc::getData() {
    const Weak<ZVGroupChartDetailVc> weakSelf = me();
    alloc<ZVGroupDetailDataReuqest>()->post(JsonValue{{"group_id", groupId}},
                                           [weakSelf](const Ref<VSAResult>& result) {
                                               if (auto self = weakSelf.lock())
                                                   self->lookupAnswered(result);
                                           });
}

void ZVGroupChartDetailVc::getDataWithGroupNo() {
    const Weak<ZVGroupChartDetailVc> weakSelf = me();
    alloc<ZVGroupDetailNoReuqest>()->post(JsonValue{{"group_no", *groupNo_}},
                                         [weakSelf](const Ref<VSAResult>& result) {
                                             if (auto self = weakSelf.lock())
                                                 self->lookupAnswered(result);
                                         });
}

// The reply is kept even when refused and may be null, so `myGroupMode_` alone does not prove that
// a group was found. The loading sign goes first, whatever the outcome.
void ZVGroupChartDetailVc::lookupAnswered(const Ref<VSAResult>& result) {
    myGroupMode_ = zvfriends::replyOf<ZVGroupDetailDataModel>(result);
    RXHUD::hideHUDForView(view(), true);
    // A group without an id could not be joined or chatted with either.
    if (zvfriends::succeeded(myGroupMode_) && !myGroupMode_->group_id.value_or("").empty()) {
        addView();
        return;
    }
    // Refused, not found or no reply at all: the user can only go back.
    auto box = alloc<ZVShowBoxView>();
    box->initWithTitle(std::string(kNotFound), std::string("确认"));
    const Weak<ZVGroupChartDetailVc> weakSelf = me();
    box->setBlock([weakSelf](const std::string&) {
        auto self = weakSelf.lock();
        if (!self) return;
        auto nav = self->navigationController();
        // Pops only while this screen is on top; otherwise a late tap on the box would remove a
        // different screen.
        if (nav && nav->topViewController() == self) nav->popViewControllerAnimated(true);
    });
    zvfriends::addToFirstWindow(box);
}

// Needs an accepted reply in `myGroupMode_`, which it reads without a null check; lookupAnswered
// makes sure of that.
void ZVGroupChartDetailVc::addView() {
    const CGFloat W = zv::screenWidth();
    const auto self = me();
    headView_ = alloc<ZVMeRootHeadView>();
    headView_->initWithFrame(CGRectMake(0, 0, W, s(127)));
    headView_->userName(myGroupMode_->group_name, myGroupMode_->group_id, myGroupMode_->group_no,
                        std::nullopt);
    headView_->im()->setHidden(true);

    info_ = myGroupMode_->group_info.value_or("");
    if (info_.empty()) info_ = "暂时没有群介绍";
    myGroupMode_->group_info = info_;
    const CGFloat wide = W - s(30);
    // Text narrower than one line gets a fixed 40; anything else, even an exact fit, gets its
    // wrapped height plus 20. With W = 375 and a scale of 1, `wide` is 345: a text 300 wide gives
    // 40, one that wraps to a height of 45 gives 65.
    if (textWidthWithStirng(info_, s(12), 0) < wide)
        cellHight_ = s(40);
    else
        cellHight_ = stringWithStirng(info_, s(12), wide) + s(20);

    myTableView_ = alloc<UITableView>();
    myTableView_->initWithFrame(CGRectMake(0, 0, W, zvfriends::tabListHeight()),
                                UITableViewStyle::Plain);
    myTableView_->setBackgroundColor(ColorWithHexString("#F5F5F9"));
    myTableView_->setSeparatorStyle(UITableViewCellSeparatorStyle::None);
    myTableView_->registerClassForCellReuseIdentifier(ZVGroupChartDetailCell::classInfo(),
                                                      ZVGroupChartDetailCell::kIdentifier);
    myTableView_->setDelegate(Weak<UITableViewDelegate>(self));
    myTableView_->setDataSource(Weak<UITableViewDataSource>(self));
    myTableView_->setTableHeaderView(headView_);

    // A member is a cached group record of this group that still counts
    // the user in; a record of a group left or dismissed does not.
    auto cached = ZVDetermineFriend::getGroupInforWith(myGroupMode_->group_id.value_or(""));
    // Decided once, when the views are built, and it fixes both the footer's layout and the
    // meaning of its buttons. A missing record or status counts as not a member.
    member_ = cached && cached->status.value_or("") == "1";
    bottomView_ = alloc<ZVUserInforDetaiBottomView>();
    // One button needs a height of 70, the two stacked ones 170. The frame is set before the view
    // becomes the table's footer.
    if (member_)
        bottomView_->initWithFrame(CGRectMake(0, 0, W, s(70)), "发送消息");
    else
        bottomView_->initWithFrameStacked(CGRectMake(0, 0, W, s(170)), "申请加入群",
                                          "以游客身份加入");
    const Weak<ZVGroupChartDetailVc> weakSelf = self;
    // The screen owns the footer and the footer keeps this block, so a strong capture would keep
    // both alive for good.
    bottomView_->setBlock([weakSelf](const std::string& choice) {
        if (auto self = weakSelf.lock()) self->bottomChosen(choice);
    });
    myTableView_->setTableFooterView(bottomView_);
    view()->addSubview(myTableView_);
}

void ZVGroupChartDetailVc::bottomChosen(const std::string& choice) {
    if (!myGroupMode_) return;
    // The choice matters only for a non-member. A member's "0" fails this test and falls through
    // to the chat.
    if (!member_ && choice == "0") {
        addGroup();
        return;
    }
    // A guest enters the chat without any request; the host gates what
    // a non-member may send there.
    ZVChatVc::pushFromVC(me(), std::any(myGroupMode_->group_id.value_or("")), [] {});
}

void ZVGroupChartDetailVc::addGroup() {
    // A second tap while a request is pending stops here, so one application is sent at a time.
    if (applying_ || !myGroupMode_) return;
    applying_ = true;
    RXHUD::showLoadingOn(view());
    const Weak<ZVGroupChartDetailVc> weakSelf = me();
    alloc<ZVAddToGroupReuqest>()->post(
        JsonValue{{"group_id", myGroupMode_->group_id.value_or("")}},
        [weakSelf](const Ref<VSAResult>& result) {
            auto self = weakSelf.lock();
            if (!self) return;
            // Cleared before the reply is examined, so the user can apply again after a refusal or
            // a lost connection.
            self->applying_ = false;
            RXHUD::hideHUDForView(self->view(), true);
            auto reply = zvfriends::replyOf<RXJSONResponse>(result);
            // Without a reply the transport has already spoken.
            if (!reply) return;
            auto box = alloc<ZVShowBoxView>();
            // An accepted application still waits for a group admin, so `member_` and the footer
            // stay as they are. A refusal shows the server's own message, or an empty title if it
            // sent none.
            box->initWithTitle(zvfriends::succeeded(reply) ? std::string(kApplied)
                                                           : reply->m.value_or(""),
                               std::string("确认"));
            zvfriends::addToFirstWindow(box);
        });
}

// The introduction is the table's single row; the group's head and the buttons are its header and
// footer views.
int64_t ZVGroupChartDetailVc::numberOfRowsInSection(UITableView&, int64_t section) {
    return section == 0 ? 1 : 0;
}

Ref<UITableViewCell> ZVGroupChartDetailVc::cellForRowAtIndexPath(UITableView& table,
                                                                 const NSIndexPath&) {
    auto cell = std::dynamic_pointer_cast<ZVGroupChartDetailCell>(
        table.dequeueReusableCellWithIdentifier(ZVGroupChartDetailCell::kIdentifier));
    // Text and height come from addView, which sets them before the table gets its data source.
    cell->cellDataWith(info_, cellHight_);
    return cell;
}

std::optional<CGFloat> ZVGroupChartDetailVc::heightForRowAtIndexPath(UITableView&,
                                                                     const NSIndexPath&) {
    return cellHight_;
}

// Equals the height of the view built in viewForHeaderInSection; change the two together.
std::optional<CGFloat> ZVGroupChartDetailVc::heightForHeaderInSection(UITableView&, int64_t) {
    return s(30);
}

std::optional<Ref<UIView>> ZVGroupChartDetailVc::viewForHeaderInSection(UITableView&, int64_t) {
    auto header = alloc<UIView>();
    header->initWithFrame(CGRectMake(0, 0, zv::screenWidth(), s(30)));
    header->setBackgroundColor(UIColor::whiteColor());
    auto title = alloc<UILabel>();
    title->initWithFrame(CGRectMake(s(15), s(12), s(300), s(13)));
    title->setFont(UIFont::systemFontOfSize(s(16)));
    title->setTextColor(ColorWithHexString("#333333"));
    title->setText("群介绍");
    header->addSubview(title);
    return Ref<UIView>(header);
}
