/*
 * Shows one group's chat information: a member grid in the table header, three sections of rows
 * and a button in the footer to leave or dismiss the group. Each appearance calls getData, which
 * stores the group record and then has getArraryData fetch the members; that reply rebuilds
 * header, rows and footer. Flags from a cached record decide which rows and tiles show and who may
 * open member details. Editors write their answers into the stored records, while pickers and the
 * admin notification trigger another member fetch. Request callbacks hold the screen weakly and
 * stop once it is gone.
 */
#include "modules/groups/Screens/ZVGroupMaterialVc.h"

#include <any>

#include "Component/HUD/RXHUD.h"
#include "Foundation/NSNotificationCenter.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVContactRequests.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVDetermineFriend.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVGroupListModel.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBMSGConversation.h"
#include "UIKit/Image/UIImage.h"
#include "UIKit/UIButton.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UITabBar.h"
#include "UIKit/UITabBarController.h"
#include "UIKit/UITapGestureRecognizer.h"
#include "Vessa/Networking/Session/KBAccountGetModel.h"
#include "app/Base/ZVOpeners.h"
#include "app/Base/ZVScreenScale.h"
#include "app/Tools/ZVStringTools.h"
#include "modules/friends/Screens/ZVFriendsCommon.h"
#include "modules/groups/Screens/ZVGroupAccountFlags.h"
#include "modules/groups/Screens/ZVGroupAllMemberVc.h"
#include "modules/groups/Screens/ZVGroupManageVc.h"
#include "modules/groups/Screens/ZVGroupMaterialRules.h"
#include "modules/groups/Screens/ZVGroupNikNameVc.h"
#include "modules/groups/Screens/ZVGroupTexViewVc.h"
#include "modules/groups/Screens/ZVGroupsSharLinkVc.h"
#include "modules/me/Views/ZVInformationCell.h"
#include "modules/me/Views/ZVPrivateSettingCell.h"
#include "ui/Category/UIColorHex.h"
#include "ui/Labels/ZVListLabels.h"
#include "ui/UserHeader/ZVUserHeaderView.h"
#include "ui/ZVShowBoxView/ZVShowBoxView.h"

namespace {
// Has to equal kAdminsChanged in ZVGroupManageVc.cpp, which is posted there after a new admin set
// was accepted.
constexpr const char* kMangeAciong = "kMangeAciong";
constexpr const char* kRemoveMessage = "kRemoveMessage";
// The notice and introduction rows lay their cell out differently.
constexpr const char* kTextCell = "ZVGroupMaterialtCell";

// Gives an empty string when there is no account data or no user id in it. getArraryData compares
// the result with the members' ids to find the viewer's own record.
std::string ownUserId() {
    auto own = KBAccountGetModel::getData();
    return own && own->user_id ? *own->user_id : "";
}
}  // namespace

Ref<ZVGroupMaterialVc> ZVGroupMaterialVc::me() {
    return std::static_pointer_cast<ZVGroupMaterialVc>(
        std::static_pointer_cast<NSObject>(shared_from_this()));
}

// The group id is set before the push, since viewDidLoad reads the cached flags by it and
// viewWillAppear sends it with the first request.
Ref<ZVGroupMaterialVc> ZVGroupMaterialVc::pushFromVC(const Ref<UIViewController>& from,
                                                     const std::string& groupId, int64_t type) {
    auto vc = alloc<ZVGroupMaterialVc>();
    vc->groupID = groupId;
    vc->type = type;
    vc->init();
    if (from)
        if (auto nav = from->navigationController()) nav->pushViewController(vc, true);
    return vc;
}

// `this` is passed directly because me() cannot work here: by the time the destructor runs, no Ref
// owns the object any more.
ZVGroupMaterialVc::~ZVGroupMaterialVc() {
    NSNotificationCenter::defaultCenter()->removeObserver(this);
}

void ZVGroupMaterialVc::init() {
    ZVBasicVc::init();
    ZVGroupListArarryModel::onlyGetGroupData();
}

void ZVGroupMaterialVc::viewDidLoad() {
    ZVBasicVc::viewDidLoad();
    const auto self = me();
    const Weak<ZVGroupMaterialVc> weakSelf = self;
    navigationItem()->setTitle("聊天信息");
    myTableView_ = alloc<UITableView>();
    myTableView_->initWithFrame(CGRectMake(0, 0, zv::screenWidth(), zvfriends::listHeight()),
                                UITableViewStyle::Plain);
    myTableView_->setBackgroundColor(ColorWithHexString("#F5F5F9"));
    myTableView_->setSeparatorStyle(UITableViewCellSeparatorStyle::None);
    myTableView_->setDelegate(Weak<UITableViewDelegate>(self));
    myTableView_->setDataSource(Weak<UITableViewDataSource>(self));
    myTableView_->registerClassForCellReuseIdentifier(ZVInformationCell::classInfo(),
                                                      ZVInformationCell::kIdentifier);
    // The same cell class is registered a second time to get a reuse pool of its own. The label
    // frame, font and colour set on the text rows would otherwise turn up in reused plain rows.
    myTableView_->registerClassForCellReuseIdentifier(ZVInformationCell::classInfo(),
                                                      kTextCell);
    myTableView_->registerClassForCellReuseIdentifier(ZVPrivateSettingCell::classInfo(),
                                                      ZVPrivateSettingCell::kIdentifier);
    view()->addSubview(myTableView_);
    // The flags are read before the header is built because the grid layout takes allowInvite_. No
    // reply has arrived at this point, so the first header has no members and no group name.
    readCachedFlags();
    rebuildHeader();
    // getData hides this on its failures and otherwise leaves it to the reply in getArraryData.
    // Any new early return in those two has to hide it as well, or the screen stays covered.
    RXHUD::showLoadingOn(view());
    // Refetches the members as soon as the admin set changes, even while the manage screen still
    // covers this one.
    NSNotificationCenter::defaultCenter()->addObserver(weakSelf, kMangeAciong, nullptr,
                                                       [weakSelf](const NSNotification&) {
                                                           if (auto me = weakSelf.lock())
                                                               me->getArraryData();
                                                       });
}

// Runs again whenever the user comes back from a pushed screen, so a refetch picks up what was
// changed there.
void ZVGroupMaterialVc::viewWillAppear(bool animated) {
    ZVBasicVc::viewWillAppear(animated);
    if (auto tabs = tabBarController()) tabs->tabBar()->setHidden(true);
    getData();
}

// Copies the flags of the cached group record; without a record the old values stay and
// cachedRecord_ is false. It runs again before a flag decides something, as in getArraryData and
// headerTapped, so that the decision follows the latest record.
void ZVGroupMaterialVc::readCachedFlags() {
    auto record = ZVDetermineFriend::getGroupInforWith(groupID);
    cachedRecord_ = static_cast<bool>(record);
    if (!record) return;
    allowShare_ = record->is_allow_share.value_or("");
    allowAdd_ = record->is_allow_add.value_or("");
    const std::string invited = record->is_allow_invited.value_or("");
    // A missing invite flag counts as allowed. Missing share and add flags stay empty instead and
    // so fail the later tests for "1".
    allowInvite_ = invited.empty() ? "1" : invited;
    // A switch whose request is out keeps what it shows.
    if (!switching_) {
        // Whatever is not "1" becomes "0", so the switches and their request deal with just two
        // values.
        mute_ = record->is_mute == "1" ? "1" : "0";
        top_ = record->is_top == "1" ? "1" : "0";
    }
}

// First half of a refresh: the members are requested only after a usable group record arrived. On
// that path the loading sign stays up for getArraryData to remove.
void ZVGroupMaterialVc::getData() {
    const Weak<ZVGroupMaterialVc> weakSelf = me();
    alloc<ZVGroupDetailDataReuqest>()->post(
        JsonValue{{"group_id", groupID}}, [weakSelf](const Ref<VSAResult>& result) {
            auto self = weakSelf.lock();
            if (!self) return;
            auto reply = zvfriends::replyOf<ZVGroupDetailDataModel>(result);
            if (!reply) {
                // No reply: the transport has spoken; the screen stays and
                // fetches again when it next appears.
                RXHUD::hideHUDForView(self->view(), true);
                return;
            }
            if (!zvfriends::succeeded(reply)) {
                RXHUD::hideHUDForView(self->view(), true);
                // A refusal by the service opens a box that leaves the screen when confirmed,
                // whereas a missing reply or an empty record lets the user stay.
                self->refusedBox(result, reply);
                return;
            }
            if (reply->group_id.value_or("").empty()) {
                // A "d" that is no group record maps to an empty one: the
                // screen keeps what it shows and says the fetch failed.
                RXHUD::hideHUDForView(self->view(), true);
                zvfriends::showFailure(result, nullptr, self->view());
                return;
            }
            // The members come with the other request, so the list already held is carried over
            // into the new record. The manage screen works on groupUsers and can be opened before
            // the next member reply is in.
            if (self->myGroupMode_) reply->groupUsers = self->myGroupMode_->groupUsers;
            self->myGroupMode_ = reply;
            // This comes before the redraw because it reads the cached flags at once, so the
            // header and rows built below already follow them. The members arrive later and cause
            // a second redraw.
            self->getArraryData();
            self->rebuildHeader();
            self->myTableView_->reloadData();
        });
}

// Second half of a refresh. It also runs alone after the invite and remove pickers and after the
// admin notification, where the group record itself need not be fetched again.
void ZVGroupMaterialVc::getArraryData() {
    readCachedFlags();
    const Weak<ZVGroupMaterialVc> weakSelf = me();
    alloc<ZVGroupItemDataReuqest>()->post(
        JsonValue{{"group_id", groupID}, {"time", ""}}, [weakSelf](const Ref<VSAResult>& result) {
            auto self = weakSelf.lock();
            if (!self) return;
            // Hidden before the reply is judged, so no outcome leaves it up. When there is no
            // reply at all, the old members simply stay on show.
            RXHUD::hideHUDForView(self->view(), true);
            auto reply = zvfriends::replyOf<ZVGroupItemDataModel>(result);
            if (!reply) return;
            if (!zvfriends::succeeded(reply)) {
                self->refusedBox(result, reply);
                return;
            }
            self->myGroupItemMode_ = reply;
            // Copying the list copies references, so the group record and this screen hold the
            // same member objects. A role changed by the manage screen is therefore visible here
            // too.
            if (self->myGroupMode_) self->myGroupMode_->groupUsers = reply->group_members;
            // Reset before the search, so a viewer who is no longer in the list does not keep an
            // old record. The alias, notice and introduction rows then ignore taps.
            self->meInforModel_ = nullptr;
            const std::string own = ownUserId();
            for (const auto& m : reply->group_members)
                if (m && m->user_id == own) {
                    self->meInforModel_ = m;
                    break;
                }
            // The header has to be rebuilt first: it lays out grid_, from which rebuildBottom
            // judges whether the viewer is the owner.
            self->rebuildHeader();
            self->myTableView_->reloadData();
            self->rebuildBottom();
        });
}

// Serves both fetches. Nothing is popped until the user confirms the box, and a failure without a
// text shows an empty message.
void ZVGroupMaterialVc::refusedBox(const Ref<VSAResult>& result,
                                   const Ref<RXJSONResponse>& reply) {
    const Weak<ZVGroupMaterialVc> weakSelf = me();
    zvfriends::promptBox(zvfriends::failureText(result, reply).value_or(""), "确认", [weakSelf] {
        auto self = weakSelf.lock();
        if (!self) return;
        // Only this screen, and only while it is still on its stack.
        auto nav = self->navigationController();
        if (nav && nav->topViewController() == self) nav->popViewControllerAnimated(true);
    });
}

// Builds every view anew from the present records and flags, so nothing from an earlier state has
// to be reset. It also works before either reply: the name is then empty and the member list too.
void ZVGroupMaterialVc::rebuildHeader() {
    const std::vector<Ref<ZVGroupItemsDatModel>> members =
        myGroupItemMode_ ? myGroupItemMode_->group_members
                         : std::vector<Ref<ZVGroupItemsDatModel>>{};
    // The layout is kept because later steps read it: tileTapped finds tiles in it, the footer
    // takes the owner from it and the manage screen is given its hostType.
    grid_ = zvGroupGridLayout(members, allowInvite_, ownUserId(), zv::screenWidth());
    headerView_ = alloc<UIView>();
    headerView_->initWithFrame(grid_.header);
    headerView_->setBackgroundColor(ColorWithHexString("#F5F5F9"));
    // The group's avatar (or its name's first letters) beside its name.
    auto avatar = alloc<ZVUserHeaderView>();
    avatar->initWithFrame(CGRectMake(15, 22, 60, 60));
    avatar->relaodDataWith(myGroupMode_ ? myGroupMode_->group_name : std::nullopt, groupID);
    headerView_->addSubview(avatar);
    auto title = alloc<UILabel>();
    // Starts 15 to the right of the avatar, which ends at 75, and keeps 15 free at the right edge:
    // 270 wide on a 375-wide screen.
    title->initWithFrame(CGRectMake(90, 22, zv::screenWidth() - 105, 60));
    title->setNumberOfLines(2);
    std::string line = myGroupMode_ ? myGroupMode_->group_name.value_or("") : "";
    if (myGroupMode_ && myGroupMode_->group_no) line += "  佐群号: " + *myGroupMode_->group_no;
    title->setText(line);
    headerView_->addSubview(title);
    auto background = alloc<UIView>();
    background->initWithFrame(grid_.background);
    background->setBackgroundColor(ColorWithHexString("#FFFFFF"));
    headerView_->addSubview(background);
    for (const auto& tile : grid_.tiles) {
        auto button = UIButton::buttonWithType(UIButtonType::Custom);
        button->setFrame(tile.frame);
        // The tag is what tileTapped uses to find the tile again, so buttons and grid_ have to
        // come from the same layout.
        button->setTag(tile.tag);
        if (tile.member) {
            // The member's avatar, his name under it; taps reach the tile.
            auto face = alloc<ZVUserHeaderView>();
            face->initWithFrame(CGRectMake(0, 0, 48, 48));
            face->setUserInteractionEnabled(false);
            face->relaodDataWith(zvGroupTileName(*tile.member), tile.member->user_id);
            button->addSubview(face);
            auto name = alloc<UILabel>();
            // Reaches 10 beyond the 48-wide avatar on both sides, from -10 to 58, which leaves
            // more room for the name and keeps it centred.
            name->initWithFrame(CGRectMake(-10, 53, 68, 12));
            name->setFont(UIFont::systemFontOfSize(12));
            name->setTextColor(ColorWithHexString("#333333"));
            name->setTextAlignment(NSTextAlignment::Center);
            name->setText(zvGroupTileName(*tile.member));
            button->addSubview(name);
            const auto badge = zvGroupRoleBadge(*tile.member);
            if (!badge.text.empty()) {
                auto label = alloc<UILabel>();
                // Overlaps the avatar's upper right corner: it runs from 27 to 65, so 17 of its 38
                // stick out past the avatar. The corner radius of 10 is half the height and gives
                // round ends.
                label->initWithFrame(CGRectMake(27, -2, 38, 20));
                label->setText(badge.text);
                label->setBackgroundColor(ColorWithHexString(badge.colour));
                label->layer()->setCornerRadius(10);
                label->setTextColor(ColorWithHexString("#FFFFFF"));
                label->setTextAlignment(NSTextAlignment::Center);
                button->addSubview(label);
            }
        } else {
            button->setImage(UIImage::imageNamed(tile.image), UIControlState::Normal);
        }
        button->addTarget(me(), &ZVGroupMaterialVc::tileTapped, UIControlEvents::TouchUpInside);
        background->addSubview(button);
    }
    if (grid_.moreButton) {
        auto more = UIButton::buttonWithType(UIButtonType::Custom);
        more->setFrame(grid_.moreFrame);
        more->setTitle(grid_.moreTitle, UIControlState::Normal);
        more->setTitleColor(ColorWithHexString("#999999"), UIControlState::Normal);
        more->addTarget(me(), &ZVGroupMaterialVc::moreTapped, UIControlEvents::TouchUpInside);
        // Under the second row of tiles, inside their white background.
        background->addSubview(more);
    }
    myTableView_->setTableHeaderView(headerView_);
}

// Called only from the member reply, because the viewer's role is unknown before that; until then
// the table has no leave button.
void ZVGroupMaterialVc::rebuildBottom() {
    bottomView_ = alloc<UIView>();
    bottomView_->initWithFrame(CGRectMake(0, 0, zv::screenWidth(), 70));
    bottomLabel_ = alloc<UILabel>();
    bottomLabel_->initWithFrame(CGRectMake(23, 22, zv::screenWidth() - 46, 44));
    bottomLabel_->setBackgroundColor(ColorWithHexString("#EE0924"));
    bottomLabel_->layer()->setCornerRadius(6);
    bottomLabel_->setClipsToBounds(true);
    bottomLabel_->setTextColor(ColorWithHexString("#FFFFFF"));
    bottomLabel_->setFont(UIFont::systemFontOfSize(16));
    bottomLabel_->setTextAlignment(NSTextAlignment::Center);
    // The owner is judged by his role in the member list.
    bottomLabel_->setText(zvGroupViewerOwns(grid_) ? "解散" : "退出");
    // Labels ignore touches by default, so the tap recogniser added below would not fire without
    // this.
    bottomLabel_->setUserInteractionEnabled(true);
    auto tap = alloc<UITapGestureRecognizer>();
    tap->initWithTarget(me(), &ZVGroupMaterialVc::bottomTapped);
    bottomLabel_->addGestureRecognizer(tap);
    bottomView_->addSubview(bottomLabel_);
    myTableView_->setTableFooterView(bottomView_);
}

// Leaving and dismissing send the same request with just the group id. `dismiss` only picks the
// wording of the box and is judged afresh from grid_ at each tap.
void ZVGroupMaterialVc::bottomTapped() {
    const bool dismiss = zvGroupViewerOwns(grid_);
    auto box = alloc<ZVShowBoxView>();
    box->initWithDetail(dismiss ? "是否解散该佐维?" : "退出后不会再接收此群的消息", "取消", "确认");
    const Weak<ZVGroupMaterialVc> weakSelf = me();
    box->setBlock([weakSelf](const std::string& choice) {
        auto self = weakSelf.lock();
        // Only the answer "1" goes on. leaving_ keeps a second confirmed box from posting again
        // while the first request is out.
        if (!self || choice != "1" || self->leaving_) return;
        self->leaving_ = true;
        alloc<ZVGroupLeaveReuqest>()->post(
            JsonValue{{"group_id", self->groupID}}, [weakSelf](const Ref<VSAResult>& result) {
                auto self = weakSelf.lock();
                if (!self) return;
                // Cleared before the outcome is looked at, so the user can try again after a
                // failure.
                self->leaving_ = false;
                auto reply = zvfriends::replyOf<RXJSONResponse>(result);
                if (zvfriends::succeeded(reply)) {
                    // Back to the list only while this screen is still shown
                    // on its stack.
                    auto nav = self->navigationController();
                    if (nav && nav->topViewController() == self)
                        nav->popToRootViewControllerAnimated(true);
                    return;
                }
                zvfriends::showFailure(result, reply, self->view());
            });
    });
    zvfriends::addToFirstWindow(box);
}

void ZVGroupMaterialVc::clearHistory() {
    auto box = alloc<ZVShowBoxView>();
    box->initWithTitle("确认清空聊天记录?", "取消", "确认");
    const Weak<ZVGroupMaterialVc> weakSelf = me();
    // The id is copied so that a confirmed box can still delete the messages and send the request
    // after this screen is gone. The screen itself is needed only to show a refusal.
    const std::string groupId = groupID;
    box->setBlock([weakSelf, groupId](const std::string& choice) {
        if (choice != "1") return;
        if (auto conversation = KBMSGConversation::groupConversationWithGroupId(groupId))
            (void)conversation->deleteAllMessages();
        // Sent after the local deletion, so that an observer which reads the messages again sees
        // its result.
        NSNotificationCenter::defaultCenter()->postNotificationName(kRemoveMessage, nullptr);
        // The server copy would come back with the next history fetch: a
        // refusal is told.
        alloc<ZVGroupListDeleteReuqest>()->post(
            JsonValue{{"chatrooms", JsonValue::array({groupId})}},
            [weakSelf](const Ref<VSAResult>& result) {
                auto self = weakSelf.lock();
                if (!self) return;
                auto reply = zvfriends::replyOf<RXJSONResponse>(result);
                // Unlike in bottomTapped, a missing reply shows nothing here; only an actual
                // answer that is not a success does.
                if (reply && !zvfriends::succeeded(reply))
                    zvfriends::showFailure(result, reply, self->view());
            });
    });
    zvfriends::addToFirstWindow(box);
}

// Takes over the new value at once and restores the old pair if the request fails. Row 1 is mute
// and any other row means top. Each request carries both flags: with mute "0" and top "1",
// switching mute on sends "1" and "1", and a failure brings back "0" and "1".
void ZVGroupMaterialVc::switchChanged(int row, const std::string& value) {
    // One request at a time: a change while one is out is put back.
    if (switching_) {
        // The touched switch has already moved on screen. Reloading sets it again from mute_ and
        // top_, which this change has not altered.
        myTableView_->reloadData();
        return;
    }
    const std::string oldMute = mute_, oldTop = top_;
    (row == 1 ? mute_ : top_) = value == "1" ? "1" : "0";
    // While this is set, readCachedFlags leaves mute_ and top_ alone, so a refetch in the meantime
    // cannot overwrite the value being sent.
    switching_ = true;
    const Weak<ZVGroupMaterialVc> weakSelf = me();
    zvGroupSendAccountFlags(groupID, mute_, top_, Weak<UIView>(view()),
                            [weakSelf, oldMute, oldTop](bool ok) {
                                auto self = weakSelf.lock();
                                if (!self) return;
                                self->switching_ = false;
                                if (ok) return;
                                self->mute_ = oldMute;
                                self->top_ = oldTop;
                                self->myTableView_->reloadData();
                            });
}

// Turns the button's tag back into an index: a tag of kZVGroupTileTagBase + 4 means
// grid_.tiles[4]. The subtraction is signed, so a tag below the base is caught by the test for j <
// 0 before the cast.
void ZVGroupMaterialVc::tileTapped(UIButton* sender) {
    if (!sender) return;
    const int64_t j = sender->tag() - kZVGroupTileTagBase;
    if (j < 0 || size_t(j) >= grid_.tiles.size()) return;
    const auto& tile = grid_.tiles[size_t(j)];
    // A tile without a member is one of the two action tiles, told apart by its image name. That
    // name therefore matters for behaviour as well as for looks.
    if (!tile.member) {
        headerTapped(tile.image == kZVGroupInviteTile ? 1 : 2, 0);
        return;
    }
    // headerTapped expects a position in grid_.ordered, which need not equal the tile's index. The
    // member is found by comparing references, so both lists have to hold the same objects.
    for (size_t i = 0; i < grid_.ordered.size(); ++i)
        if (grid_.ordered[i] == tile.member) return headerTapped(0, i);
}

void ZVGroupMaterialVc::moreTapped() {
    headerTapped(3, 0);
}

// `kind` selects the target: 0 a member's details, 1 the invite picker, 2 the remove picker, 3 the
// list of all members. `member` counts for kind 0 only.
void ZVGroupMaterialVc::headerTapped(int kind, size_t member) {
    const auto self = me();
    // One branch is a stored list and the other a temporary, so the expression yields a copy,
    // which the reference keeps alive to the end of the method. A refetch that replaces the stored
    // list does not affect it.
    const auto& members = myGroupItemMode_ ? myGroupItemMode_->group_members
                                           : std::vector<Ref<ZVGroupItemsDatModel>>{};
    const Weak<ZVGroupMaterialVc> weakSelf = self;
    // Both pickers get this closure. Their answer is ignored, because the new member list is taken
    // from the service instead.
    auto refetch = [weakSelf](const std::any&) {
        if (auto me = weakSelf.lock()) me->getArraryData();
    };
    if (kind == 0) {
        if (member >= grid_.ordered.size()) return;
        readCachedFlags();
        // Details open when the group's flag is "1" or the viewer is a manager. The list of all
        // members below is given the same condition, so the two ways to a member have to stay in
        // step.
        if (allowAdd_ != "1" && !manager()) {
            zvfriends::toast("不允许查看群成员信息", view());
            return;
        }
        const std::string userId = grid_.ordered[member]->user_id.value_or("");
        ZVOpeners::shared().ZVFrienDetailMangObiect.pushFromVC(
            self, userId, JsonValue{{"group_id", groupID}, {"target_id", userId}}, 2);
    } else if (kind == 1) {
        ZVOpeners::shared().ZVFriendDeleteVc.pushForGroup(self, std::any(members), 4, groupID,
                                                          groupName(), refetch);
    } else if (kind == 2) {
        // Fewer than two members means nobody can be removed. Otherwise only those of role "3" are
        // offered, so the owner and the admins cannot be picked.
        if (members.size() < 2) {
            zvfriends::toast("已无成员可删", view());
            return;
        }
        std::vector<Ref<ZVGroupItemsDatModel>> plain;
        for (const auto& m : members)
            if (m && m->role == "3") plain.push_back(m);
        ZVOpeners::shared().ZVFriendDeleteVc.pushForGroup(self, std::any(plain), 5, groupID,
                                                          groupName(), refetch);
    } else if (kind == 3) {
        // Member details are open to everyone when the group allows it, and
        // always to its owner and admins.
        readCachedFlags();
        ZVGroupAllMemberVc::pushFromVC(self, members, groupID, allowAdd_ == "1" || manager());
    }
}

// The title, the hidden state and the height of a row all rest on this one answer, which keeps a
// hidden row both empty and 0 high.
bool ZVGroupMaterialVc::rowShown(int section, int row) const {
    return zvGroupMaterialRowShown(section, row, manager(), allowShare_);
}

// Row 3 gives the notice and any other row the introduction, so callers first make sure that the
// row is 3 or 4.
std::string ZVGroupMaterialVc::rowText(int row) const {
    if (row == 3) return zvGroupMaterialText(myGroupMode_ != nullptr,
                                             myGroupMode_ ? myGroupMode_->group_annc : std::nullopt);
    return zvGroupMaterialText(myGroupMode_ != nullptr,
                               myGroupMode_ ? myGroupMode_->group_info : std::nullopt);
}

std::optional<int64_t> ZVGroupMaterialVc::numberOfSectionsInTableView(UITableView&) {
    return 3;
}

// A section outside 0 to 2 has no rows, which keeps the index within the three entries of the
// array.
int64_t ZVGroupMaterialVc::numberOfRowsInSection(UITableView&, int64_t section) {
    return section >= 0 && section < 3 ? kZVGroupMaterialRows[section] : 0;
}

// Uses three kinds of cell: a switch cell for mute and top, a text cell for notice and
// introduction, and the plain cell for the rest. The casts are not checked, so each identifier
// needs its registration in viewDidLoad.
Ref<UITableViewCell> ZVGroupMaterialVc::cellForRowAtIndexPath(UITableView& table,
                                                              const NSIndexPath& indexPath) {
    const int section = int(indexPath.section), row = int(indexPath.row);
    const bool shown = rowShown(section, row);
    const std::string title = zvGroupMaterialTitle(section, row, shown);
    if (section == 1 && row > 0) {
        auto cell = std::dynamic_pointer_cast<ZVPrivateSettingCell>(
            table.dequeueReusableCellWithIdentifier(ZVPrivateSettingCell::kIdentifier));
        cell->titelLabel()->setText(title);
        // Set from the stored flags each time, so a reused cell or a change that was taken back
        // shows the right state.
        cell->mySwitch()->setOn((row == 1 ? mute_ : top_) == "1");
        const Weak<ZVGroupMaterialVc> weakSelf = me();
        // The block is replaced whenever the cell is handed out, so a reused cell reports the row
        // it stands for now.
        cell->setBlock([weakSelf, row](const std::string& value) {
            if (auto me = weakSelf.lock()) me->switchChanged(row, value);
        });
        return cell;
    }
    const bool textRow = section == 0 && row >= 3;
    auto cell = std::dynamic_pointer_cast<ZVInformationCell>(table.dequeueReusableCellWithIdentifier(
        textRow ? kTextCell : ZVInformationCell::kIdentifier));
    std::string detail;
    if (section == 0 && row >= 3) detail = rowText(row);
    if (section == 1 && row == 0 && meInforModel_) detail = zvGroupTileName(*meInforModel_);
    cell->withTitleString(title, detail, !shown);
    if (section == 0 && row >= 3) {
        // The notice and introduction sit under the title in small grey
        // type, as many lines as they need.
        const CGFloat W = zv::screenWidth();
        auto label = cell->detelLabel();
        label->setNumberOfLines(0);
        label->setTextAlignment(NSTextAlignment::Left);
        label->setFont(UIFont::systemFontOfSize(12));
        label->setTextColor(ColorWithHexString("#999999"));
        // Repeats the one-line test of zvGroupMaterialHeight, and both have to use the same font
        // size and width. Text that wraps to 40 gets a label 42 high, from 38 to 80, inside a row
        // of 94.
        const bool oneLine = textWidthWithStirng(detail, 12, 12) < W - 30;
        const CGFloat h = oneLine ? 12 : stringWithStirng(detail, 12, W - 30) + 2;
        label->setFrame(CGRectMake(15, 38, W - 30, h));
        CGRect line = cell->lineview()->frame();
        line.origin.y = zvGroupMaterialHeight(section, row, shown, detail, W) - line.size.height;
        cell->lineview()->setFrame(line);
    }
    // A cell 0 high can still draw its subviews outside its bounds, so it is hidden as well. The
    // same line shows a reused cell again.
    cell->setHidden(!shown);
    return cell;
}

// Measures the same rowText that the cell displays. New text therefore needs a reload, or the row
// keeps the height of the old one.
std::optional<CGFloat> ZVGroupMaterialVc::heightForRowAtIndexPath(UITableView&,
                                                                  const NSIndexPath& indexPath) {
    const int section = int(indexPath.section), row = int(indexPath.row);
    const std::string text = section == 0 && row >= 3 ? rowText(row) : "";
    return zvGroupMaterialHeight(section, row, rowShown(section, row), text, zv::screenWidth());
}

std::optional<CGFloat> ZVGroupMaterialVc::heightForHeaderInSection(UITableView&, int64_t) {
    return 21;
}

std::optional<Ref<UIView>> ZVGroupMaterialVc::viewForHeaderInSection(UITableView&, int64_t) {
    auto header = alloc<UIView>();
    header->initWithFrame(CGRectMake(0, 0, zv::screenWidth(), 21));
    header->setBackgroundColor(ColorWithHexString("#EBEDF0"));
    return header;
}

// Rows that need the group record or the viewer's member record do nothing until the reply that
// brings it. Taps that match no branch are ignored too, the two switch rows among them.
void ZVGroupMaterialVc::didSelectRowAtIndexPath(UITableView&, const NSIndexPath& indexPath) {
    const int section = int(indexPath.section), row = int(indexPath.row);
    if (section == 2 && row == 0) {
        clearHistory();
    } else if (section == 1 && row == 0 && meInforModel_) {
        // The conversation keeps the group's name as its title: the alias
        // is how the others see this user, not what the group is called.
        const Weak<ZVGroupMaterialVc> weakSelf = me();
        ZVGroupNikNameVc::pushFromVC(me(), meInforModel_, groupID,
                                     [weakSelf](const std::string& alias) {
                                         auto self = weakSelf.lock();
                                         // The members may have been fetched again while the
                                         // editor was open. The alias goes into the record that is
                                         // current now, not the one passed to the editor.
                                         if (!self || !self->meInforModel_) return;
                                         self->meInforModel_->member_alias = alias;
                                         self->myTableView_->reloadData();
                                     });
    } else if (section == 0 && row == 0 && rowShown(0, 0)) {
        // A hidden row still exists in the table, so the branch asks rowShown again instead of
        // relying on its height of 0.
        ZVGroupsSharLinkVc::pushFromVC(me(), groupID);
    } else if (section == 0 && row == 1 && myGroupMode_) {
        ZVOpeners::shared().ZVGroupQrViewVc.pushFromVC(me(), myGroupMode_);
    } else if (section == 0 && row == 2 && myGroupMode_ && manager()) {
        // The grid's judgement (1 owner, 2 admin) is the screen's only
        // source for the viewer's role; the members are this screen's.
        ZVGroupManageVc::pushFromVC(me(), myGroupMode_, grid_.hostType);
    } else if (section == 0 && (row == 3 || row == 4) && myGroupMode_ && meInforModel_ &&
               meInforModel_->role == "3") {
        // Members of role "3" are told why they cannot edit. This branch has to stay ahead of the
        // next one, whose condition would hold for them as well.
        zvfriends::toast(row == 3 ? "只有群主或群管理员才能修改群公告"
                                  : "只有群主或群管理员才能修改群介绍",
                         view());
    } else if (section == 0 && (row == 3 || row == 4) && myGroupMode_ && meInforModel_) {
        // The editor hands back what it published; the row shows it at once.
        const Weak<ZVGroupMaterialVc> weakSelf = me();
        // Captured by value, so the answer goes into the field that matches the row tapped:
        // group_annc for row 3, group_info for row 4.
        const bool notice = row == 3;
        ZVGroupTexViewVc::pushFromVC(me(), myGroupMode_, notice ? 1 : 2,
                                     [weakSelf, notice](const std::string& text) {
                                         auto self = weakSelf.lock();
                                         // getData may have replaced the record in the meantime,
                                         // so the text is written to the present one, which is the
                                         // one the rows read.
                                         if (!self || !self->myGroupMode_) return;
                                         (notice ? self->myGroupMode_->group_annc
                                                 : self->myGroupMode_->group_info) = text;
                                         self->myTableView_->reloadData();
                                     });
    }
}
