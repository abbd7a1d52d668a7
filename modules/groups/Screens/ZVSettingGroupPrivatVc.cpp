/*
 * Edits one group's privacy flags as a local record and keeps it in step with the service.
 * myGroupMode_ holds what the switches show, confirmed_ what the service last accepted, and
 * inFlight_ a snapshot of the update that is out. A switch change reaches cellNo, which edits the
 * record and calls upData; the reply goes to updateAnswered, which settles the three and may start
 * the next update. Before the first successful read there is no record, and cellNo and upData
 * return at once.
 */
#include "modules/groups/Screens/ZVSettingGroupPrivatVc.h"

#include "PhoneClient/Modules/Chat/M/Contacts/ZVGroupListModel.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UISwitch.h"
#include "app/Base/ZVScreenScale.h"
#include "modules/friends/Screens/ZVFriendsCommon.h"
#include "modules/groups/Model/ZVGroupRequests.h"
#include "modules/me/Views/ZVPrivateSettingCell.h"
#include "ui/Category/UIColorHex.h"

namespace {

// The update's flags, in the order of `Flags`; the first five are the rows'.
constexpr const char* kPrivacyFlags[6] = {"is_manual_validate", "is_allow_card", "is_allow_find",
                                          "is_allow_invited",   "is_allow_add",  "is_allow_share"};

// Returns a reference into the record, so assigning to it changes what the next update sends. The
// field order must match kPrivacyFlags and the titles, because one index serves all three: 2 is
// is_allow_find in both tables and the third title. The index is not checked; callers keep it
// below 6.
RXText& privacyFlagOf(ZVGetGroupPrivateModel& m, size_t i) {
    RXText* fields[6] = {&m.is_manual_validate, &m.is_allow_card, &m.is_allow_find,
                         &m.is_allow_invited,   &m.is_allow_add,  &m.is_allow_share};
    return *fields[i];
}

}  // namespace

const std::vector<std::string>& ZVSettingGroupPrivatVc::titles() {
    static const std::vector<std::string> t = {"加群需要验证", "允许发送名片", "允许通过群号找到群",
                                               "允许成员邀请好友加入群", "允许查看群成员信息"};
    return t;
}

// Index 5, is_allow_share, is in the table but has no row, so row 5 gives nullptr just as -1 does.
const char* ZVSettingGroupPrivatVc::flagOfRow(int64_t row) {
    return row >= 0 && row < 5 ? kPrivacyFlags[row] : nullptr;
}

Ref<ZVSettingGroupPrivatVc> ZVSettingGroupPrivatVc::me() {
    return std::static_pointer_cast<ZVSettingGroupPrivatVc>(
        std::static_pointer_cast<NSObject>(shared_from_this()));
}

Ref<ZVSettingGroupPrivatVc> ZVSettingGroupPrivatVc::pushFromVC(const Ref<UIViewController>& from,
                                                               const std::string& groupId) {
    auto vc = alloc<ZVSettingGroupPrivatVc>();
    vc->init();
    // Must be set before the push, because viewDidLoad sends the id in the read request.
    vc->groupId_ = groupId;
    if (from)
        if (auto nav = from->navigationController()) nav->pushViewController(vc, true);
    return vc;
}

void ZVSettingGroupPrivatVc::viewDidLoad() {
    ZVBasicVc::viewDidLoad();
    const auto self = me();
    navigationItem()->setTitle("隐私设置");
    view()->setBackgroundColor(ColorWithHexString("#F5F5F9"));
    dataAr_ = titles();
    myTableView_ = alloc<UITableView>();
    myTableView_->initWithFrame(
        CGRectMake(0, zv::s(21), zv::screenWidth(), zvfriends::listHeight()),
        UITableViewStyle::Plain);
    myTableView_->setBackgroundColor(ColorWithHexString("#F5F5F9"));
    myTableView_->setSeparatorStyle(UITableViewCellSeparatorStyle::None);
    myTableView_->setDelegate(Weak<UITableViewDelegate>(self));
    myTableView_->setDataSource(Weak<UITableViewDataSource>(self));
    myTableView_->registerClassForCellReuseIdentifier(ZVPrivateSettingCell::classInfo(),
                                                      ZVPrivateSettingCell::kIdentifier);
    view()->addSubview(myTableView_);
    getGroupListData();
}

void ZVSettingGroupPrivatVc::getGroupListData() {
    // Held weakly so that a pending request does not keep a closed screen alive; its reply is then
    // dropped.
    const Weak<ZVSettingGroupPrivatVc> weakSelf = me();
    alloc<ZVGetGroupPrivateSettingReuqest>()->post(
        JsonValue{{"group_id", groupId_}}, [weakSelf](const Ref<VSAResult>& result) {
            auto self = weakSelf.lock();
            if (!self) return;
            auto reply = zvfriends::replyOf<ZVGetGroupPrivateModel>(result);
            if (!zvfriends::succeeded(reply)) {
                zvfriends::showFailure(result, reply, self->view());
                return;
            }
            self->myGroupMode_ = reply;
            // Taken after myGroupMode_ is set, since shown() reads it. Without this baseline a
            // refused first update would have no values to go back to.
            self->confirmed_ = self->shown();
            self->myTableView_->reloadData();
        });
}

ZVSettingGroupPrivatVc::Flags ZVSettingGroupPrivatVc::shown() const {
    Flags f;
    if (myGroupMode_)
        for (size_t i = 0; i < f.size(); ++i) f[i] = privacyFlagOf(*myGroupMode_, i);
    return f;
}

// A flag that is absent from the reply reads as off, like any value other than "1".
bool ZVSettingGroupPrivatVc::cellNoOrYes(int64_t row) const {
    if (!myGroupMode_ || row < 0 || row >= 5) return false;
    return privacyFlagOf(*myGroupMode_, size_t(row)) == "1";
}

// While an update is out, rows are told apart by comparing its snapshot with confirmed_. If row 1
// went out as "0" over an accepted "1", a new change of row 1 is put back by the reload, while row
// 2, equal in both, is edited and waits.
void ZVSettingGroupPrivatVc::cellNo(int64_t row, const std::string& value) {
    if (!myGroupMode_ || row < 0 || row >= 5) return;
    const size_t i = size_t(row);
    // This row's own change is still out: the switch keeps what was sent.
    if (inFlight_ && (*inFlight_)[i] != confirmed_[i]) {
        myTableView_->reloadData();
        return;
    }
    privacyFlagOf(*myGroupMode_, i) = value == "1" ? "1" : "0";
    if (inFlight_) {
        // One bool is enough for any number of waiting changes: the edits are already in the
        // record, and the next update takes all of it.
        queued_ = true;
        return;
    }
    upData();
}

void ZVSettingGroupPrivatVc::upData() {
    if (!myGroupMode_ || inFlight_) return;
    JsonValue body = myGroupMode_->updateBody();
    body["group_id"] = groupId_;
    // Set before the post, so that a change arriving during the request is queued instead of sent.
    // It is also the only copy of what was sent, as the record may be edited before the reply.
    inFlight_ = shown();
    const Weak<ZVSettingGroupPrivatVc> weakSelf = me();
    alloc<ZVGroupUpSharReuqest>()->post(body, [weakSelf](const Ref<VSAResult>& result) {
        auto reply = zvfriends::replyOf<RXJSONResponse>(result);
        const bool ok = zvfriends::succeeded(reply);
        // The cached group records carry the same flags.
        if (ok) ZVGroupListArarryModel::onlyGetGroupData();
        // The refresh above needs no screen, so the cached records are brought up to date even
        // when the user has already left.
        auto self = weakSelf.lock();
        if (!self) return;
        if (!ok) zvfriends::showFailure(result, reply, zvfriends::firstWindow());
        self->updateAnswered(ok);
    });
}

// Undoes only what the refused update changed. If row 0 went out as "0" over an accepted "1", it
// returns to "1"; a waiting edit of row 2 stays, because row 2 was the same in the snapshot and in
// confirmed_.
void ZVSettingGroupPrivatVc::restore(const Flags& sent) {
    for (size_t i = 0; i < sent.size(); ++i)
        if (sent[i] != confirmed_[i] && privacyFlagOf(*myGroupMode_, i) == sent[i])
            privacyFlagOf(*myGroupMode_, i) = confirmed_[i];
}

void ZVSettingGroupPrivatVc::updateAnswered(bool accepted) {
    // Needs an update to be out. The snapshot is copied and inFlight_ cleared first, because
    // upData below returns at once while inFlight_ is set.
    const Flags sent = *inFlight_;
    inFlight_.reset();
    if (accepted)
        confirmed_ = sent;
    else
        restore(sent);
    myTableView_->reloadData();
    // A change made while the update was out goes now, unless it came back
    // to what the service holds.
    if (queued_) {
        queued_ = false;
        // Example: row 2 goes from "1" to "0" and back to "1" while row 0's update is out. Once
        // that is accepted, shown() equals confirmed_ and nothing is sent.
        if (shown() != confirmed_) upData();
    }
}

int64_t ZVSettingGroupPrivatVc::numberOfRowsInSection(UITableView&, int64_t) {
    return int64_t(dataAr_.size());
}

Ref<UITableViewCell> ZVSettingGroupPrivatVc::cellForRowAtIndexPath(UITableView& table,
                                                                   const NSIndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<ZVPrivateSettingCell>(
        table.dequeueReusableCellWithIdentifier(ZVPrivateSettingCell::kIdentifier));
    const int64_t row = indexPath.row;
    cell->titelLabel()->setText(size_t(row) < dataAr_.size() ? dataAr_[size_t(row)] : "");
    cell->mySwitch()->setHidden(!myGroupMode_);
    cell->mySwitch()->setOn(cellNoOrYes(row));
    const Weak<ZVSettingGroupPrivatVc> weakSelf = me();
    // Set at each dequeue, so a reused cell reports the row it now shows, not its earlier one.
    cell->setBlock([weakSelf, row](const std::string& value) {
        if (auto self = weakSelf.lock()) self->cellNo(row, value);
    });
    return cell;
}

std::optional<CGFloat> ZVSettingGroupPrivatVc::heightForRowAtIndexPath(UITableView&,
                                                                       const NSIndexPath&) {
    return zv::s(43);
}
