/*
 * Shows friend requests (type 0) or group notices (type 1) in a table with titled sections, and
 * opens the screen that fits a tapped row. Each appearance reads the cached list, asks the server
 * for what changed, merges the reply into the cached rows, groups and shows the result, then saves
 * it. Both types share titleAr_ for the section titles, while the rows sit in dataAr_ or groupAr_,
 * so the row callbacks look at myType_ before they index.
 */
#include "modules/friends/Screens/ZVAddNewFriendVc.h"

#include <any>

#include "Component/HUD/RXHUD.h"
#include "Foundation/NSStringUtil.h"
#include "PhoneClient/Modules/Chat/C/ZVChatVcOpening.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVDetermineFriend.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UITabBar.h"
#include "UIKit/UITabBarController.h"
#include "Vessa/Networking/Session/KBAccountGetModel.h"
#include "app/Base/ZVScreenScale.h"
#include "app/Tools/ZVToolsObject.h"
#include "modules/friends/Model/ZVFriendRequests.h"
#include "modules/friends/Screens/ZVFriendsCommon.h"
#include "modules/friends/Screens/ZVNewFriendDetailVc.h"
#include "modules/friends/Screens/ZVUserInforDetailVc.h"
#include "modules/friends/Views/ZVFriendRowViews.h"
#include "ui/Category/UIColorHex.h"
#include "ui/Labels/ZVListLabels.h"

using zv::s;

namespace {
// True for a request that carries a message and whose source type is not "0"; a missing source
// type counts as not "0". heightForRowAtIndexPath gives such rows the taller height.
bool sourced(const Ref<ZVNewFriendListItemModel>& r) {
    return r && r->msg && !r->msg->empty() && r->source_type.value_or("") != "0";
}
}  // namespace

Ref<ZVAddNewFriendVc> ZVAddNewFriendVc::me() {
    return std::static_pointer_cast<ZVAddNewFriendVc>(
        std::static_pointer_cast<NSObject>(shared_from_this()));
}

Ref<ZVAddNewFriendVc> ZVAddNewFriendVc::pushFromVC(const Ref<UIViewController>& from,
                                                   uint64_t type) {
    auto vc = alloc<ZVAddNewFriendVc>();
    vc->init();
    // Set before the push, because viewWillAppear picks the title and the fetch by it and the
    // table callbacks pick the row list by it.
    vc->myType_ = type;
    if (from && from->navigationController())
        from->navigationController()->pushViewController(vc, true);
    return vc;
}

void ZVAddNewFriendVc::viewDidLoad() {
    ZVBasicVc::viewDidLoad();
    const auto self = me();
    myTableView_ = alloc<UITableView>();
    myTableView_->initWithFrame(CGRectMake(0, 0, zv::screenWidth(), zvfriends::listHeight()),
                                UITableViewStyle::Plain);
    myTableView_->setBackgroundColor(ColorWithHexString("#F5F5F9"));
    myTableView_->setSeparatorStyle(UITableViewCellSeparatorStyle::None);
    // The table gets weak references, so it does not keep the controller that owns it alive.
    myTableView_->setDelegate(Weak<UITableViewDelegate>(self));
    myTableView_->setDataSource(Weak<UITableViewDataSource>(self));
    ZVSectionTitleView::sectionHeaderViewWith(myTableView_);
    myTableView_->registerClassForCellReuseIdentifier(ZVNewFriendCell::classInfo(),
                                                      ZVNewFriendCell::kIdentifier);
    view()->addSubview(myTableView_);
}

void ZVAddNewFriendVc::viewWillAppear(bool animated) {
    ZVBasicVc::viewWillAppear(animated);
    if (auto tabs = tabBarController()) tabs->tabBar()->setHidden(true);
    // The fetch runs on each appearance, so coming back from a detail screen refreshes the rows. A
    // type other than 0 and 1 gets neither title nor data.
    if (myType_ == 0) {
        navigationItem()->setTitle("新的佐友");
        getNewFirendListData();
    } else if (myType_ == 1) {
        navigationItem()->setTitle("群通知");
        getGroupNotData();
    }
}

void ZVAddNewFriendVc::getNewFirendListData() {
    auto cached = ZVNewFriendListModel::getData();
    RXHUD::showLoadingOn(view());
    const auto self = me();
    // The completion holds a strong reference, so the controller outlives the request even if it
    // is popped meanwhile.
    alloc<ZVNewFriendListReuqset>()->post(
        ZVNewFriendListModel::synchronisationBody(), [self, cached](const Ref<VSAResult>& result) {
            RXHUD::hideHUDForView(self->view(), true);
            auto reply = zvfriends::replyOf<ZVNewFriendListModel>(result);
            // Returning before saveData leaves the cached rows and their "t" as they were, so the
            // next request asks from the same time again.
            if (!zvfriends::succeeded(reply)) {
                zvfriends::showFailure(result, reply, self->view());
                return;
            }
            // The merged rows go back into the reply because saveData stores them together with
            // the new "t". Saving only the fetched rows would lose the older ones, since the next
            // request asks from that later time.
            reply->dataAr = ZVNewFriendListModel::modelArarryWith(
                cached ? cached->dataAr : std::vector<Ref<ZVNewFriendListItemModel>>{},
                reply->dataAr);
            self->dataArarryToGroupArarry(reply->dataAr);
            reply->saveData();
        });
}

void ZVAddNewFriendVc::dataArarryToGroupArarry(
    const std::vector<Ref<ZVNewFriendListItemModel>>& records) {
    const auto self = me();
    // Titles and groups are replaced together, as the section count comes from one and the rows
    // from the other. reloadData and showFooter read them right after this call, so the callback
    // has to have run by the time it returns.
    ZVToolsObject::ararryToGroupArraryWith<Ref<ZVNewFriendListItemModel>>(
        records, false,
        [self](std::vector<std::string> titles,
               std::vector<std::vector<Ref<ZVNewFriendListItemModel>>> groups) {
            self->titleAr_ = std::move(titles);
            self->dataAr_ = std::move(groups);
        });
    myTableView_->reloadData();
    showFooter("暂无新的佐友");
}

// Goes by titleAr_, so it must follow the regrouping. With sections present, a blank view replaces
// a text left from an earlier empty list; the label itself is made once and reused.
void ZVAddNewFriendVc::showFooter(const std::string& emptyText) {
    if (!titleAr_.empty()) {
        auto empty = alloc<UIView>();
        empty->init();
        myTableView_->setTableFooterView(empty);
        return;
    }
    if (!bottomLa_) {
        bottomLa_ = alloc<ZVListBottomNumberLa>();
        bottomLa_->init();
    }
    bottomLa_->setText(emptyText);
    myTableView_->setTableFooterView(bottomLa_);
}

void ZVAddNewFriendVc::getGroupNotData() {
    auto cached = ZVGroupNotiArarryModel::getData();
    RXHUD::showLoadingOn(view());
    const auto self = me();
    alloc<ZVGroupNotiReuqest>()->post(
        ZVGroupNotiArarryModel::synchronisationBody(),
        [self, cached](const Ref<VSAResult>& result) {
            RXHUD::hideHUDForView(self->view(), true);
            auto reply = zvfriends::replyOf<ZVGroupNotiArarryModel>(result);
            if (!zvfriends::succeeded(reply)) {
                zvfriends::showFailure(result, reply, self->view());
                return;
            }
            // Same rule as for friend requests: merge first, then save, so that the stored "t"
            // always goes with the full list.
            reply->dataAr = ZVGroupNotiArarryModel::modelArarryWith(
                cached ? cached->dataAr : std::vector<Ref<ZVGroupNotiModel>>{}, reply->dataAr);
            self->dataArarryToGroupArarry(reply->dataAr, true);
            reply->saveData();
        });
}

// The notice counterpart of the overload above: it fills groupAr_ instead of dataAr_ and passes
// isGroup on to the grouping helper.
void ZVAddNewFriendVc::dataArarryToGroupArarry(const std::vector<Ref<ZVGroupNotiModel>>& notices,
                                               bool isGroup) {
    const auto self = me();
    ZVToolsObject::ararryToGroupArraryWith<Ref<ZVGroupNotiModel>>(
        notices, isGroup,
        [self](std::vector<std::string> titles,
               std::vector<std::vector<Ref<ZVGroupNotiModel>>> groups) {
            self->titleAr_ = std::move(titles);
            self->groupAr_ = std::move(groups);
        });
    myTableView_->reloadData();
    showFooter("暂时没有群通知");
}

void ZVAddNewFriendVc::groupCellTapAction(const Ref<ZVGroupNotiModel>& n) {
    if (!n) return;
    auto own = KBAccountGetModel::getData();
    const std::string ownId = own && own->user_id ? *own->user_id : std::string();
    const std::string applicant = ZVGroupNotiModel::person(n->from, "user_id");
    const std::string groupId = n->group_id.value_or("");
    const std::string kind = n->type.value_or("");
    const std::string state = n->state.value_or("");
    // A pending application by someone else opens the detail with no result text. The user's own
    // pending one matches none of the branches below either, so tapping it does nothing.
    if (kind == "applying" && state == "0" && applicant != ownId) {
        entUserDetailVc(applicant, groupId, applicant, "");
        return;
    }
    // The state is looked at before the kind, for every kind.
    const int64_t v = state.empty() ? 0 : integerValue(state);
    // The range check also guards the index: state "2" reads kTexts[1], "已拒绝加入群聊". An empty state
    // counts as 0 and falls through to the kinds. Because this comes first, a "group_disband"
    // notice with state "1" opens the detail and shows no toast.
    if (v == 1 || v == 2 || v == 3) {
        static const char* const kTexts[] = {"已同意加入群聊", "已拒绝加入群聊", "已过期"};
        entUserDetailVc(applicant, groupId, applicant, kTexts[v - 1]);
        return;
    }
    if (kind == "group_disband") {
        zvfriends::toast("该群已解散", view());
    } else if (kind == "upgrade_admin" || kind == "downgrade_admin" || kind == "delMember") {
        entChartVc(groupId);
    }
}

void ZVAddNewFriendVc::entChartVc(const std::string& groupId) {
    ZVChatVcOpening::pushFromVC()(me(), std::any(groupId), [] {});
}

// Both calls above pass the applicant as the target too. The text is handed over after the push,
// and "" stands for an application still to be decided.
void ZVAddNewFriendVc::entUserDetailVc(const std::string& applicant, const std::string& groupId,
                                       const std::string& targetId, const std::string& text) {
    auto detail = ZVNewFriendDetailVc::pushFromVC(
        me(),
        std::any(JsonValue{{"apply_id", applicant}, {"group_id", groupId}, {"target_id", targetId}}),
        false, 4);
    if (detail) detail->setSrt(text);
}

std::optional<int64_t> ZVAddNewFriendVc::numberOfSectionsInTableView(UITableView&) {
    return int64_t(titleAr_.size());
}

// A section outside the group list has no rows. The cell, height and tap callbacks index without a
// check of their own and rely on the counts given here.
int64_t ZVAddNewFriendVc::numberOfRowsInSection(UITableView&, int64_t section) {
    if (myType_ == 1)
        return section >= 0 && size_t(section) < groupAr_.size()
                   ? int64_t(groupAr_[size_t(section)].size())
                   : 0;
    return section >= 0 && size_t(section) < dataAr_.size()
               ? int64_t(dataAr_[size_t(section)].size())
               : 0;
}

Ref<UITableViewCell> ZVAddNewFriendVc::cellForRowAtIndexPath(UITableView& table,
                                                             const NSIndexPath& indexPath) {
    // Relies on the class registered in viewDidLoad under the same identifier; the cell is used
    // without a null check.
    auto cell = std::dynamic_pointer_cast<ZVNewFriendCell>(
        table.dequeueReusableCellWithIdentifier(ZVNewFriendCell::kIdentifier));
    if (myType_ == 1)
        cell->cellDataGroupWith(groupAr_[size_t(indexPath.section)][size_t(indexPath.row)]);
    else
        cell->cellDataWith(dataAr_[size_t(indexPath.section)][size_t(indexPath.row)]);
    return cell;
}

std::optional<CGFloat> ZVAddNewFriendVc::heightForRowAtIndexPath(UITableView&,
                                                                 const NSIndexPath& indexPath) {
    if (myType_ == 1) {
        const auto& n = groupAr_[size_t(indexPath.section)][size_t(indexPath.row)];
        // Only an application that already names the person who dealt with it gets the taller row:
        // 77 instead of 63, both scaled by s().
        const bool handled = n && n->type.value_or("") == "applying" &&
                             !ZVGroupNotiModel::person(n->done, "user_id").empty();
        return s(handled ? 77 : 63);
    }
    return s(sourced(dataAr_[size_t(indexPath.section)][size_t(indexPath.row)]) ? 77 : 63);
}

std::optional<CGFloat> ZVAddNewFriendVc::heightForHeaderInSection(UITableView&, int64_t) {
    return 24;
}

std::optional<Ref<UIView>> ZVAddNewFriendVc::viewForHeaderInSection(UITableView& table,
                                                                    int64_t section) {
    auto header = std::dynamic_pointer_cast<ZVSectionTitleView>(
        table.dequeueReusableHeaderFooterViewWithIdentifier(kZVSectionTitleViewIdentifier));
    if (!header) return std::nullopt;
    if (section >= 0 && size_t(section) < titleAr_.size())
        header->titleLabel()->setText(titleAr_[size_t(section)]);
    return Ref<UIView>(header);
}

void ZVAddNewFriendVc::didSelectRowAtIndexPath(UITableView& table, const NSIndexPath& indexPath) {
    table.deselectRowAtIndexPath(indexPath, true);
    if (myType_ == 1) {
        groupCellTapAction(groupAr_[size_t(indexPath.section)][size_t(indexPath.row)]);
        return;
    }
    // A copy of the reference, so the record stays alive even if a reply replaces dataAr_ while
    // the next screen opens.
    const auto r = dataAr_[size_t(indexPath.section)][size_t(indexPath.row)];
    if (!r) return;
    const std::string state = r->invite_state.value_or("");
    // True for a request the user sent ("2"), one the other side refused ("4") and one without a
    // state; "1" or "5", for example, gives false. Both detail screens below receive it.
    const bool roles = state == "2" || state == "4" || state.empty();
    const std::string userId = r->user_id.value_or("");
    if (ZVDetermineFriend::determineFriendWithUsserId(userId)) {
        // The cached friend record, so the thread's lines show the remark
        // from the start.
        auto person = ZVDetermineFriend::getFriendInforWith(userId);
        // The friend check can succeed while no record comes back; a minimal one with the
        // request's id and name then stands in, without a remark.
        if (!person) {
            person = alloc<ZVFriendListModel>();
            person->user_id = r->user_id;
            person->user_name = r->user_name;
        }
        auto detail = ZVUserInforDetailVc::pushFromVC(me(), person, [](const std::string&) {});
        detail->setNewFriend(true);
        detail->setTypeRoles(roles);
        return;
    }
    // Someone who is not a friend gets the request record itself as the payload, with 0 as the
    // last argument, whereas entUserDetailVc passes a JSON object with 4. The payload and that
    // number have to be changed together.
    auto detail = ZVNewFriendDetailVc::pushFromVC(me(), std::any(r), false, 0);
    detail->setTypeRoles(roles);
}
