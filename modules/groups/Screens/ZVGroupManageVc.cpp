/*
 * Lets the owner or an admin of a group rename it, change its avatar and choose admins, an heir or
 * the members to mute. pushFromVC stores the group record and the role before the push,
 * viewDidLoad turns the role into row titles, and a tap is dispatched on the title's text. The
 * answers this screen uses come back through closures with weak references. The admin and
 * hand-over requests share busy_, so one has to be answered before the other can start. The group
 * record is shared with the caller, so edits made here show there too.
 */
#include "modules/groups/Screens/ZVGroupManageVc.h"

#include "Foundation/NSNotificationCenter.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBChatManager.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBMSGConversation.h"
#include "UIKit/Image/UIImage.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "app/Base/ZVOpeners.h"
#include "app/Base/ZVScreenScale.h"
#include "modules/friends/Screens/ZVFriendsCommon.h"
#include "modules/groups/Model/ZVGroupRequests.h"
#include "modules/groups/Screens/ZVGroupManageRules.h"
#include "modules/groups/Screens/ZVSettingGroupPrivatVc.h"
#include "modules/me/Profile/ZVSettingNikNameVc.h"
#include "modules/me/Profile/ZVUserHeaderImageVc.h"
#include "modules/me/Views/ZVInformationCell.h"
#include "modules/me/Views/ZVInformationHeadView.h"
#include "ui/Category/UIColorHex.h"
#include "ui/UserHeader/ZVUserHeaderView.h"

namespace {
// Posted once a new admin set was accepted. ZVGroupMaterialVc observes the same string under a
// constant of its own and refetches the members, so the two literals have to stay identical.
constexpr const char* kAdminsChanged = "kMangeAciong";
}  // namespace

// The casts go through NSObject back to this class and are unchecked. shared_from_this needs a Ref
// that already owns the object, so this cannot be called from a constructor.
Ref<ZVGroupManageVc> ZVGroupManageVc::me() {
    return std::static_pointer_cast<ZVGroupManageVc>(
        std::static_pointer_cast<NSObject>(shared_from_this()));
}

// The group and the role are set before the push because viewDidLoad reads both. The new screen is
// returned even when `from` is null or has no navigation controller; it is then not pushed
// anywhere.
Ref<ZVGroupManageVc> ZVGroupManageVc::pushFromVC(const Ref<UIViewController>& from,
                                                 const Ref<ZVGroupDetailDataModel>& group,
                                                 int64_t host, std::function<void()>) {
    auto vc = alloc<ZVGroupManageVc>();
    vc->init();
    // An empty record stands in for a null group, so the other methods can dereference
    // myGroupMode_ without a check.
    vc->myGroupMode_ = group ? group : alloc<ZVGroupDetailDataModel>();
    // Only 1 makes this the owner's screen; 2 for an admin, or 0, leaves isHost_ false.
    vc->isHost_ = host == 1;
    if (from)
        if (auto nav = from->navigationController()) nav->pushViewController(vc, true);
    return vc;
}

std::string ZVGroupManageVc::groupId() const {
    return myGroupMode_->group_id.value_or("");
}

std::string ZVGroupManageVc::groupName() const {
    return myGroupMode_->group_name.value_or("");
}

void ZVGroupManageVc::viewDidLoad() {
    ZVBasicVc::viewDidLoad();
    const auto self = me();
    const CGFloat W = zv::screenWidth();
    view()->setBackgroundColor(ColorWithHexString("#F5F5F9"));
    navigationItem()->setTitle("群管理");
    // The titles are also the keys didSelectRowAtIndexPath compares against. A title changed in
    // zvGroupManageRows has to be changed there too, or its row stops reacting to taps.
    dataAr_ = zvGroupManageRows(isHost_);

    headView_ = alloc<ZVInformationHeadView>();
    headView_->initWithFrame(CGRectMake(0, 0, W, zv::s(107)));
    headView_->imageVi()->setImage(UIImage::imageNamed("iconfont-platform"));
    // The screen owns the head view, so a strong reference in the head view's block would form a
    // cycle and keep both alive.
    const Weak<ZVGroupManageVc> weakSelf = self;
    headView_->setBlock([weakSelf](const std::string&) {
        if (auto me = weakSelf.lock()) me->changeAvatar();
    });
    fillHead();

    myTableView_ = alloc<UITableView>();
    myTableView_->initWithFrame(CGRectMake(0, 0, W, zvfriends::listHeight()),
                                UITableViewStyle::Plain);
    myTableView_->setBackgroundColor(ColorWithHexString("#F5F5F9"));
    myTableView_->setSeparatorStyle(UITableViewCellSeparatorStyle::None);
    myTableView_->setDelegate(Weak<UITableViewDelegate>(self));
    myTableView_->setDataSource(Weak<UITableViewDataSource>(self));
    myTableView_->registerClassForCellReuseIdentifier(ZVInformationCell::classInfo(),
                                                      ZVInformationCell::kIdentifier);
    myTableView_->setTableHeaderView(headView_);
    view()->addSubview(myTableView_);
}

void ZVGroupManageVc::fillHead() {
    headView_->relaodDataWithNanme(myGroupMode_->group_name, myGroupMode_->group_id);
}

// ---- rows ----

void ZVGroupManageVc::renameGroup() {
    const Weak<ZVGroupManageVc> weakSelf = me();
    ZVSettingNikNameVc::pushFromVC(me(), myGroupMode_, [weakSelf](const std::string& name) {
        if (auto self = weakSelf.lock()) self->renamed(name);
    });
}

// Brings the shared record, the conversation and the visible rows in line with the new name. The
// record is written first because fillHead and the name cell both read it.
void ZVGroupManageVc::renamed(const std::string& name) {
    myGroupMode_->group_name = name;
    // The conversation list shows the group by its name.
    if (auto conversation = KBMSGConversation::groupConversationWithGroupId(groupId())) {
        // A group without a conversation skips this step and still gets its new name in the record
        // and the rows.
        conversation->title = name;
        conversation->name = name;
        (void)KBChatManager::sharedManager()->updateConversation(conversation);
    }
    // headView_ is used without a check, unlike the table below, so this method has to run after
    // viewDidLoad.
    fillHead();
    if (myTableView_) myTableView_->reloadData();
}

// Hands the editor the image shown now, which stays null when the head view has none. The chosen
// image is then put straight into that view; the group record is not touched.
void ZVGroupManageVc::changeAvatar() {
    const Weak<ZVGroupManageVc> weakSelf = me();
    UIImageRef shown;
    // titelLabel() returns the view that holds the avatar image here, not a text label.
    if (auto avatar = headView_->titelLabel())
        if (auto image = avatar->headImage()) shown = image->image();
    ZVUserHeaderImageVc::pushFromVC(me(), myGroupMode_, shown, [weakSelf](const UIImageRef& image) {
        auto self = weakSelf.lock();
        // A null image leaves the present avatar in place.
        if (!self || !image) return;
        if (auto avatar = self->headView_->titelLabel())
            if (auto view = avatar->headImage()) view->setImage(image);
    });
}

void ZVGroupManageVc::openPrivacy() {
    ZVSettingGroupPrivatVc::pushFromVC(me(), groupId());
}

void ZVGroupManageVc::chooseAdmins() {
    // Tested here and again in adminsChosen, because the picker's answer arrives later and the
    // state may have changed by then.
    if (busy_) return;
    const auto list = zvGroupAdminCandidates(myGroupMode_->groupUsers);
    const Weak<ZVGroupManageVc> weakSelf = me();
    // std::any gives its content back only as the exact type put in. If the type of `list`
    // changes, this call still compiles, but the picker's cast has to change with it.
    ZVOpeners::shared().ZVFriendDeleteVc.pushForGroup(
        me(), std::any(list), 3, groupId(), groupName(), [weakSelf](const std::any& result) {
            if (auto self = weakSelf.lock()) self->adminsChosen(result);
        });
}

// The request carries the complete list of chosen ids, not the difference from the old admins. An
// empty `result` means no answer and stops here, while an answer that yields no ids is still sent,
// as an empty list.
void ZVGroupManageVc::adminsChosen(const std::any& result) {
    if (!result.has_value() || busy_) return;
    const std::vector<std::string> ids = zvGroupUserIds(zvGroupChosenMembers(result));
    busy_ = true;
    const Weak<ZVGroupManageVc> weakSelf = me();
    // The records keep their roles until the service took the new set.
    const ZVGroupMembers members = myGroupMode_->groupUsers;
    // `members` is a copy of the list, but its elements are the shared records. Holding it in the
    // closure lets the roles be applied even after this screen is gone.
    alloc<ZVGroupUpManageReuqest>()->post(
        JsonValue{{"group_id", groupId()}, {"group_members", ids}},
        [weakSelf, ids, members](const Ref<VSAResult>& result) {
            auto reply = zvfriends::replyOf<RXJSONResponse>(result);
            auto self = weakSelf.lock();
            // Cleared before the outcome is judged, so a refusal does not leave the admin and
            // hand-over rows blocked.
            if (self) self->busy_ = false;
            // Success does not depend on `self`: the records and the notification also concern the
            // chat-info screen, which outlives this one.
            if (zvfriends::succeeded(reply)) {
                // The roles are set before the notification goes out, so an observer that looks at
                // the records finds the new ones.
                zvGroupApplyAdminSet(members, ids);
                NSNotificationCenter::defaultCenter()->postNotificationName(kAdminsChanged,
                                                                            nullptr);
                return;
            }
            if (self) zvfriends::showFailure(result, reply, self->view());
        });
}

// Only members of role "2", the admins, can take over the group. Without one the user gets the
// kNoAdmin message instead of an empty picker.
void ZVGroupManageVc::handOver() {
    if (busy_) return;
    const auto admins = zvGroupMembersOfRole(myGroupMode_->groupUsers, "2");
    if (admins.empty()) {
        zvfriends::toast(kNoAdmin, view());
        return;
    }
    const Weak<ZVGroupManageVc> weakSelf = me();
    ZVOpeners::shared().ZVFriendDeleteVc.pushForGroup(
        me(), std::any(admins), 7, groupId(), groupName(), [weakSelf](const std::any& result) {
            if (auto self = weakSelf.lock()) self->heirChosen(result);
        });
}

// The pointer form of any_cast gives null for an empty std::any or another type instead of
// throwing. Only a non-empty std::string passes; a const char* in the std::any would be ignored.
void ZVGroupManageVc::heirChosen(const std::any& result) {
    const auto* heir = std::any_cast<std::string>(&result);
    if (!heir || heir->empty() || busy_) return;
    busy_ = true;
    const Weak<ZVGroupManageVc> weakSelf = me();
    alloc<ZVGroupTransfeReuqest>()->post(
        JsonValue{{"group_id", groupId()}, {"user_id", *heir}},
        [weakSelf](const Ref<VSAResult>& result) {
            auto self = weakSelf.lock();
            // Everything after this concerns just this screen, so unlike the admin reply nothing
            // is left to do once it is gone.
            if (!self) return;
            self->busy_ = false;
            auto reply = zvfriends::replyOf<RXJSONResponse>(result);
            if (!zvfriends::succeeded(reply)) {
                zvfriends::showFailure(result, reply, self->view());
                return;
            }
            // The viewer has stopped being the owner, so the rows are worked out again for an
            // admin and the hand-over row, which is the owner's, goes away without reopening the
            // screen.
            self->isHost_ = false;
            self->dataAr_ = zvGroupManageRows(false);
            if (self->myTableView_) self->myTableView_->reloadData();
        });
}

// Offers only members of role "3", which leaves out the owner and the admins. busy_ is not tested
// because this screen sends no request for muting.
void ZVGroupManageVc::muteMembers() {
    const auto plain = zvGroupMembersOfRole(myGroupMode_->groupUsers, "3");
    // The picker reads and sets the mute list itself.
    ZVOpeners::shared().ZVFriendDeleteVc.pushForGroup(me(), std::any(plain), 8, groupId(),
                                                      groupName(), [](const std::any&) {});
}

// ---- table ----

std::optional<int64_t> ZVGroupManageVc::numberOfSectionsInTableView(UITableView&) {
    return 2;
}

// Section 0 holds the single name row and section 1 the titles in dataAr_, so replacing dataAr_
// has to be followed by a reload.
int64_t ZVGroupManageVc::numberOfRowsInSection(UITableView&, int64_t section) {
    return section == 0 ? 1 : int64_t(dataAr_.size());
}

Ref<UITableViewCell> ZVGroupManageVc::cellForRowAtIndexPath(UITableView& table,
                                                            const NSIndexPath& indexPath) {
    // The cell is used without a null check. That relies on viewDidLoad having registered
    // ZVInformationCell under this identifier.
    auto cell = std::dynamic_pointer_cast<ZVInformationCell>(
        table.dequeueReusableCellWithIdentifier(ZVInformationCell::kIdentifier));
    if (indexPath.section == 0)
        cell->withTitleString("群名称", myGroupMode_->group_name.value_or(""), false);
    else
        cell->withTitleString(
            size_t(indexPath.row) < dataAr_.size() ? dataAr_[size_t(indexPath.row)] : "", "",
            false);
    return cell;
}

std::optional<CGFloat> ZVGroupManageVc::heightForRowAtIndexPath(UITableView&, const NSIndexPath&) {
    return zv::s(43);
}

std::optional<CGFloat> ZVGroupManageVc::heightForHeaderInSection(UITableView&, int64_t section) {
    return section == 0 ? 0 : zv::s(24);
}

// The band repeats the heights of heightForHeaderInSection, 0 for section 0 and the scaled 24 for
// section 1; the two have to change together.
std::optional<Ref<UIView>> ZVGroupManageVc::viewForHeaderInSection(UITableView&, int64_t section) {
    auto band = alloc<UIView>();
    band->initWithFrame(CGRectMake(0, 0, zv::screenWidth(), section == 0 ? 0 : zv::s(24)));
    band->setBackgroundColor(ColorWithHexString("#F5F5F9"));
    return band;
}

void ZVGroupManageVc::didSelectRowAtIndexPath(UITableView& table, const NSIndexPath& indexPath) {
    table.deselectRowAtIndexPath(indexPath, true);
    if (indexPath.section == 0) {
        renameGroup();
        return;
    }
    // The cast to size_t turns a negative row into a huge number, so this one comparison covers
    // both ends of the range.
    if (size_t(indexPath.row) >= dataAr_.size()) return;
    const std::string& title = dataAr_[size_t(indexPath.row)];
    // Matching by title instead of by index keeps the taps right when the owner's list and the
    // admin's list differ in length.
    if (title == "管理员")
        chooseAdmins();
    else if (title == "群转让")
        handOver();
    else if (title == "设置隐私")
        openPrivacy();
    else if (title == "成员禁言")
        muteMembers();
}
