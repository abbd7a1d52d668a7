/*
 * Runs a picker of friends, groups or group members whose behaviour depends on the number in
 * `vcType`. The opener's records go into the model, viewDidLoad() fetches what the mode still
 * lacks, and a sort off the main thread yields the sections the table shows. Taps change the
 * choice in the model, after which header, rows and bar are redrawn from it. Confirming asks the
 * model what comes next: a warning, handing the rows over, a question, or a request. `busy_` and
 * `finished_` keep a confirmation from running twice.
 */
#include "modules/contacts/Screens/ZVFriendDeleteVc.h"

#include "Component/HUD/RXHUD.h"
#include "Dispatch/Dispatch.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVContactRequests.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVGroupListModel.h"
#include "PhoneClient/Modules/Chat/M/Members/ZVGroupItemsDatModel.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIButton.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UITabBar.h"
#include "UIKit/UITabBarController.h"
#include "UIKit/UIWindow.h"
#include "app/Base/ZVReplies.h"
#include "app/Base/ZVScreenScale.h"
#include "modules/contacts/Screens/ZVContactsCommon.h"
#include "modules/contacts/Screens/ZVPickerViews.h"
#include "modules/friends/Model/ZVFriendRequests.h"
#include "modules/groups/Model/ZVGroupRequests.h"
#include "ui/Category/UIColorHex.h"
#include "ui/Labels/ZVListLabels.h"
#include "ui/ZVShowBoxView/ZVShowBoxView.h"

using zv::s;

namespace {

// Seconds between a successful creation, addition or removal and the opener's block; times
// NSEC_PER_SEC this makes 2,000,000,000 nanoseconds.
constexpr double kFinishDelay = 2;
// Seconds. After adding or removing, the screen leaves two seconds later, so this longer toast
// goes on the window and not on the screen's view.
constexpr double kRefusedToast = 3;

// Null while there is no application or no window; addBox() and arraryToGroup() check for that.
Ref<UIWindow> pickerFirstWindow() {
    auto app = UIApplication::existingApplication();
    return app && !app->windows().empty() ? app->windows().front() : nullptr;
}

void addBox(const Ref<ZVShowBoxView>& box) {
    if (auto w = pickerFirstWindow()) w->addSubview(box);
}

// The records an opener hands in, whatever vector of records it uses.
ZVPickerModel::Rows recordsOf(const std::any& params) {
    ZVPickerModel::Rows rows;
    // std::any_cast on a pointer gives null for another type or an empty value, so the exact
    // vector type decides the branch. Any other content yields no rows.
    if (auto* r = std::any_cast<ZVPickerModel::Rows>(&params)) return *r;
    if (auto* f = std::any_cast<std::vector<Ref<ZVFriendListModel>>>(&params))
        rows.assign(f->begin(), f->end());
    if (auto* m = std::any_cast<std::vector<Ref<ZVGroupItemsDatModel>>>(&params))
        rows.assign(m->begin(), m->end());
    return rows;
}

// Ids handed in as text are used as they are, while records are reduced to their ids, so an opener
// may pass either.
std::vector<std::string> idsOf(const std::any& params) {
    if (auto* ids = std::any_cast<std::vector<std::string>>(&params)) return *ids;
    std::vector<std::string> out;
    for (const auto& r : recordsOf(params)) out.push_back(ZVPickerModel::idOf(r));
    return out;
}

}  // namespace

Ref<ZVFriendDeleteVc> ZVFriendDeleteVc::pushFromVC(const Ref<UIViewController>& from,
                                                   const std::any& requestParams, int64_t vcType,
                                                   Block success, const std::string& groupId,
                                                   const std::string& groupName) {
    auto vc = alloc<ZVFriendDeleteVc>();
    vc->init();
    // The model has to be in place before the push, because viewDidLoad() reads the mode from it
    // to choose the title, the bar and the first fetch.
    vc->model_ = ZVPickerModel(vcType);
    vc->block_ = std::move(success);
    vc->groupId_ = groupId;
    vc->groupName_ = groupName;
    // What the opener hands in depends on the mode: records to disable for 2 and 4, the ids chosen
    // beforehand for 9 and 10, and the members to list for 3, 5, 7 and 8. Other modes ignore it.
    switch (vcType) {
        case 2:
        case 4:
            // Only here is an absent value skipped; the other branches pass on an empty list
            // instead.
            if (requestParams.has_value()) vc->model_.setDisabledRecords(recordsOf(requestParams));
            break;
        case 9:
        case 10:
            vc->model_.setChosenIds(idsOf(requestParams));
            break;
        case 3:
        case 5:
        case 7:
        case 8:
            vc->model_.setHandedMembers(recordsOf(requestParams));
            break;
        default:
            break;
    }
    if (from && from->navigationController())
        from->navigationController()->pushViewController(vc, true);
    return vc;
}

// Built on first use, since the table asks for it only in mode 8. The header reports its switch as
// text: "1" calls muteAll(true), anything else muteAll(false), and showListed() then redraws the
// rows.
const Ref<ZVGroupMiniHeaderView>& ZVFriendDeleteVc::miniHeader() {
    if (!miniHeader_) {
        miniHeader_ = alloc<ZVGroupMiniHeaderView>();
        miniHeader_->initWithFrame(CGRectMake(0, 0, zv::screenWidth(), s(44)));
        const Weak<ZVFriendDeleteVc> weak = me();
        miniHeader_->setBlock([weak](const std::string& on) {
            auto self = weak.lock();
            if (!self) return;
            self->model_.muteAll(on == "1");
            self->showListed();
        });
    }
    return miniHeader_;
}

const Ref<ZVListBottomNumberLa>& ZVFriendDeleteVc::bottomLa() {
    if (!bottomLa_) {
        bottomLa_ = alloc<ZVListBottomNumberLa>();
        bottomLa_->init();
    }
    return bottomLa_;
}

void ZVFriendDeleteVc::viewDidLoad() {
    ZVBasicVc::viewDidLoad();
    view()->setBackgroundColor(ColorWithHexString("#F5F5F9"));
    navigationItem()->setTitle(model_.title());
    if (model_.hasAllButton()) {
        // A system button whose title never changes, whatever is chosen.
        auto button = UIButton::buttonWithType(UIButtonType::System);
        button->setTitle("全选", UIControlState::Normal);
        button->setFrame(CGRectMake(0, 0, s(44), s(30)));
        button->addTarget(me(), &ZVFriendDeleteVc::allButClicked, UIControlEvents::TouchUpInside);
        auto all = alloc<UIBarButtonItem>();
        all->initWithCustomView(button);
        navigationItem()->setRightBarButtonItem(all);
    }
    // The views come first, because the paths below can end in showListed(), which uses the header
    // and the table without checking them.
    addView();
    // Modes 3, 5 and 7 already hold their members and only need sorting. Mode 8 first asks who is
    // muted, mode 10 loads groups, and the rest, such as 2, 4, 6 and 9, load friends.
    switch (model_.mode()) {
        case 3:
        case 5:
        case 7:
            arraryToGroup();
            break;
        case 8:
            getForbiddenData();
            break;
        case 10:
            getGroupList();
            break;
        default:
            getData();
            break;
    }
}

void ZVFriendDeleteVc::viewWillAppear(bool animated) {
    ZVBasicVc::viewWillAppear(animated);
    // Repeated on each appearance, as another screen may have shown the tab bar in between.
    if (auto tabs = tabBarController()) tabs->tabBar()->setHidden(true);
}

// If s() left its numbers unchanged, an 812 high screen would give 724 - 53 - 12 = 659. Mode 3
// takes off the bar's 47 as well, leaving 612, because its bar never moves.
CGFloat ZVFriendDeleteVc::fullTableHeight() const {
    const CGFloat H = zv::screenHeight();
    CGFloat height = zvcontacts::belowNavigationBar() - s(53);
    if (H >= 812) height -= 12;
    if (model_.mode() == 3) height -= s(47);
    return height;
}

void ZVFriendDeleteVc::addView() {
    const CGFloat W = zv::screenWidth();
    auto self = me();
    // The blocks below are held by views this screen owns. A strong reference in them would form a
    // cycle, and neither side would be freed.
    const Weak<ZVFriendDeleteVc> weak = self;
    headerView_ = alloc<ZVNewGroupHeaderView>();
    headerView_->initWithFrame(CGRectMake(0, 0, W, s(53)));
    headerView_->setBlock([weak](const std::string& index) {
        auto me = weak.lock();
        if (!me) return;
        // The header sends the position of the entry in the chosen list as decimal text. Redrawing
        // is needed only when the model reports that the entry was removed.
        if (me->model_.unchooseAt(size_t(std::strtoull(index.c_str(), nullptr, 10)))) {
            me->reloadBottomView();
            me->handHeader();
            me->myTableView_->reloadData();
        }
    });
    headerView_->setTextFilelBlock([weak](const std::string& text) {
        if (auto me = weak.lock()) me->shearchAtion(text);
    });
    view()->addSubview(headerView_);

    myTableView_ = alloc<UITableView>();
    myTableView_->initWithFrame(CGRectMake(0, s(53), W, fullTableHeight()),
                                UITableViewStyle::Plain);
    myTableView_->setBackgroundColor(ColorWithHexString("#F5F5F9"));
    myTableView_->setSeparatorStyle(UITableViewCellSeparatorStyle::None);
    myTableView_->setDelegate(Weak<UITableViewDelegate>(self));
    myTableView_->setDataSource(Weak<UITableViewDataSource>(self));
    myTableView_->registerClassForCellReuseIdentifier(ZVNewGroupCell::classInfo(),
                                                      ZVNewGroupCell::kIdentifier);
    ZVSectionTitleView::sectionHeaderViewWith(myTableView_);
    view()->addSubview(myTableView_);

    // Without a bar `bottomView_` stays null, which reloadBottomView() allows for. Whatever is
    // added below this line is skipped in those modes.
    if (!model_.hasBar()) return;
    bottomView_ = alloc<ZVNewGroupBottomView>();
    // In mode 3 the bar sits directly under the shortened table. Elsewhere it starts s(20) beneath
    // the full table, and reloadBottomView() raises it once something is chosen.
    bottomView_->initWithFrame(CGRectMake(
        0, CGRectGetMaxY(myTableView_->frame()) + (model_.mode() == 3 ? 0 : s(20)), W, s(47)));
    bottomView_->nameLabel()->setText(model_.initialCounterText());
    bottomView_->setHidden(!model_.barAlwaysVisible());
    bottomView_->setBlock([weak](const std::string&) {
        if (auto me = weak.lock()) me->upData();
    });
    view()->addSubview(bottomView_);
}

void ZVFriendDeleteVc::getData() {
    RXHUD::showLoadingHUDOn(view());
    const Weak<ZVFriendDeleteVc> weak = me();
    alloc<ZVFriendListReuqest>()->post(
        ZVFriendListArarryModel::synchronisationBody(), [weak](const Ref<VSAResult>& result) {
            auto self = weak.lock();
            if (!self) return;
            // Hidden before the result is looked at, so success and failure both clear it.
            RXHUD::hideHUDForView(self->view(), true);
            auto reply = zv::replyOf<ZVFriendListArarryModel>(result);
            if (!zv::succeeded(reply)) {
                zv::showFailure(result, reply, self->view());
                return;
            }
            // The cached list is merged with the reply, and the merged list is what the screen
            // keeps, shows and stores. The merge must come before the save, or the next fetch
            // would start from a list that never went through it.
            auto cached = ZVFriendListArarryModel::getData();
            reply->dataAr = ZVFriendListArarryModel::modelArarryWith(
                cached ? cached->dataAr : std::vector<Ref<ZVFriendListModel>>{}, reply->dataAr);
            // Kept so that a batch delete can take the deleted friends out and store the same list
            // again.
            self->maxModel_ = reply;
            self->model_.setFriends(reply->dataAr);
            self->arraryToGroup();
            reply->saveData();
        });
}

// Follows the same steps as getData(), merge before save included, but shows no HUD during the
// request and does not keep the reply, since nothing here edits the group list afterwards.
void ZVFriendDeleteVc::getGroupList() {
    const Weak<ZVFriendDeleteVc> weak = me();
    alloc<ZVGroupListReuqest>()->post(
        ZVGroupListArarryModel::synchronisationBody(), [weak](const Ref<VSAResult>& result) {
            auto self = weak.lock();
            if (!self) return;
            auto reply = zv::replyOf<ZVGroupListArarryModel>(result);
            if (!zv::succeeded(reply)) {
                zv::showFailure(result, reply, self->view());
                return;
            }
            auto cached = ZVGroupListArarryModel::getData();
            reply->dataAr = ZVGroupListArarryModel::modelArarryWith(
                cached ? cached->dataAr : std::vector<Ref<ZVGroupListModel>>{}, reply->dataAr);
            self->model_.setGroups(reply->dataAr);
            self->arraryToGroup();
            reply->saveData();
        });
}

void ZVFriendDeleteVc::getForbiddenData() {
    const Weak<ZVFriendDeleteVc> weak = me();
    alloc<ZVGetGroupBanListReuqest>()->post(
        JsonValue{{"group_id", groupId_}}, [weak](const Ref<VSAResult>& result) {
            auto self = weak.lock();
            if (!self) return;
            auto reply = zv::replyOf<ZVGetGroupBanListModel>(result);
            if (!zv::succeeded(reply)) {
                zv::showFailure(result, reply, self->view());
                return;
            }
            // The ban list goes into the model before the members are listed and drawn. This path
            // skips the background sort and shows its rows at once.
            self->model_.setBanList(reply->mutedIds());
            self->model_.showMembersUnsectioned();
            self->showListed();
        });
}

void ZVFriendDeleteVc::arraryToGroup() {
    // The window is remembered, so the HUD comes off the one it was put on even if another window
    // is first by then.
    auto window = pickerFirstWindow();
    if (window) RXHUD::showLoadingHUDOn(window);
    // Names and marks are written here, on the main thread; the sort works
    // on a snapshot of texts and its result is shown only if no newer pass
    // or search came since.
    auto snapshot = std::make_shared<ZVPickerModel::Snapshot>(model_.prepareSections());
    const Weak<ZVFriendDeleteVc> weak = me();
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [snapshot, weak,
                                                                                   window] {
        // Works on the snapshot alone and leaves `model_` untouched, as the main thread may be
        // changing it. The shared pointer lets the inner block move the sections out, although its
        // captures are const.
        auto sections =
            std::make_shared<ZVPickerModel::Sections>(ZVPickerModel::computeSections(*snapshot));
        dispatch_async(dispatch_get_main_queue(), [sections, weak, window] {
            // Done before the checks below, because the HUD would otherwise stay on the window
            // when the screen is gone or the pass is out of date.
            if (window) RXHUD::hideHUDForView(window, true);
            auto self = weak.lock();
            if (!self || !self->model_.applySections(std::move(*sections))) return;
            self->showListed();
        });
    });
}

// Needs addView() to have run. The footer counts the listed rows, not the chosen ones, so it has
// to be renewed whenever the table's content changes.
void ZVFriendDeleteVc::showListed() {
    handHeader();
    myTableView_->reloadData();
    reloadBottomView();
    bottomLa()->setText("共" + std::to_string(model_.listedCount()) + "条数据");
    myTableView_->setTableFooterView(bottomLa());
}

void ZVFriendDeleteVc::handHeader() {
    headerView_->relaodDataWith(model_.chooseDataAr(), model_.groupsMode());
}

void ZVFriendDeleteVc::reloadBottomView() {
    if (!bottomView_) return;
    // Also reveals the bar in the modes that started with it hidden; from here on its position
    // tells whether anything is chosen.
    bottomView_->setHidden(false);
    if (model_.mode() != 3) {
        const bool any = !model_.chooseDataAr().empty();
        const CGFloat full = fullTableHeight();
        const CGFloat W = zv::screenWidth();
        auto table = myTableView_;
        auto bar = bottomView_;
        // On an 812 high screen, again with s() leaving numbers unchanged, a choice shrinks the
        // table from 659 to 612 and the bar spans 665 to 712. With nothing chosen the table ends
        // at 712 and the bar starts at 732, below the 724 that belowNavigationBar() gives.
        UIView::animateWithDuration(0.2, [table, bar, any, full, W] {
            const CGFloat height = any ? full - s(47) : full;
            table->setFrame(CGRectMake(0, s(53), W, height));
            bar->setFrame(
                CGRectMake(0, CGRectGetMaxY(table->frame()) + (any ? 0 : s(20)), W, s(47)));
        });
    }
    bottomView_->nameLabel()->setText(model_.counterText());
    bottomView_->nameLabel()->setTextColor(model_.overLimit() ? UIColor::redColor()
                                                              : ColorWithHexString("#A1A1A3"));
}

void ZVFriendDeleteVc::allButClicked() {
    // Many rows may change at once, so the whole table is reloaded rather than a single row as
    // after a tap.
    model_.chooseAll();
    myTableView_->reloadData();
    reloadBottomView();
    handHeader();
}

void ZVFriendDeleteVc::shearchAtion(const std::string& text) {
    // True sends the list through the background sort again; false means the model already holds
    // the rows to show. The header and the bar are left alone here, as they display the choice and
    // not the search result.
    if (model_.search(text)) {
        arraryToGroup();
        return;
    }
    myTableView_->reloadData();
    bottomLa()->setText("共" + std::to_string(model_.listedCount()) + "条数据");
    myTableView_->setTableFooterView(bottomLa());
}

// ---- the table ----

std::optional<int64_t> ZVFriendDeleteVc::numberOfSectionsInTableView(UITableView&) {
    return int64_t(model_.titleAr().size());
}

int64_t ZVFriendDeleteVc::numberOfRowsInSection(UITableView&, int64_t section) {
    const auto& data = model_.dataAr();
    return section >= 0 && size_t(section) < data.size() ? int64_t(data[size_t(section)].size())
                                                         : 0;
}

Ref<UITableViewCell> ZVFriendDeleteVc::cellForRowAtIndexPath(UITableView& table,
                                                             const NSIndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<ZVNewGroupCell>(
        table.dequeueReusableCellWithIdentifier(ZVNewGroupCell::kIdentifier));
    const auto& row = model_.dataAr()[size_t(indexPath.section)][size_t(indexPath.row)];
    // Groups and friends share one row type, so the cast decides how the cell is filled.
    if (auto g = std::dynamic_pointer_cast<ZVGroupListModel>(row))
        cell->setChatTurnGroupModel(g);
    else
        cell->reloadDataWithModel(std::dynamic_pointer_cast<ZVFriendListModel>(row));
    // Mode 7 has nothing to tick, because a tap there leads straight to the transfer question.
    cell->chooseBu()->setHidden(model_.mode() == 7);
    return cell;
}

std::optional<CGFloat> ZVFriendDeleteVc::heightForRowAtIndexPath(UITableView&, const NSIndexPath&) {
    return s(63);
}

std::optional<CGFloat> ZVFriendDeleteVc::heightForHeaderInSection(UITableView&, int64_t) {
    // In mode 8 this matches the s(44) frame that miniHeader() gives its view.
    return model_.mode() == 8 ? s(44) : s(24);
}

std::optional<Ref<UIView>> ZVFriendDeleteVc::viewForHeaderInSection(UITableView& table,
                                                                    int64_t section) {
    // The same view is returned whatever the section. A view has only one parent, so this works
    // for a list with a single section.
    if (model_.mode() == 8) return Ref<UIView>(miniHeader());
    auto header = std::dynamic_pointer_cast<ZVSectionTitleView>(
        table.dequeueReusableHeaderFooterViewWithIdentifier(kZVSectionTitleViewIdentifier));
    if (!header) return std::nullopt;
    if (section >= 0 && size_t(section) < model_.titleAr().size())
        header->titleLabel()->setText(model_.titleAr()[size_t(section)]);
    return Ref<UIView>(header);
}

void ZVFriendDeleteVc::didSelectRowAtIndexPath(UITableView& table, const NSIndexPath& indexPath) {
    table.deselectRowAtIndexPath(indexPath, false);
    const auto& data = model_.dataAr();
    // A negative index becomes huge as size_t and fails the same test.
    if (size_t(indexPath.section) >= data.size() ||
        size_t(indexPath.row) >= data[size_t(indexPath.section)].size())
        return;
    // A copy, because `data` refers into the model that the tap is about to change.
    const auto row = data[size_t(indexPath.section)][size_t(indexPath.row)];
    if (model_.mode() == 7) {
        transferTapped(row);
        return;
    }
    // When the model refuses the tap nothing is redrawn. Otherwise the counter, the header and
    // this one row are brought up to date.
    if (!model_.toggle(row)) return;
    reloadBottomView();
    handHeader();
    table.reloadRowsAtIndexPaths({indexPath}, UITableViewRowAnimation::None);
}

void ZVFriendDeleteVc::scrollViewWillBeginDragging(UIScrollView&) {
    view()->endEditing(true);
}

// ---- confirming ----

void ZVFriendDeleteVc::upData() {
    // `busy_` covers a request on its way, `finished_` a picker that has given its result, so
    // another tap on the bar during either does nothing. A failed request clears `busy_`, and the
    // same choice can then be sent again.
    if (busy_ || finished_) return;
    switch (model_.confirm()) {
        case ZVPickerModel::Confirm::Nothing:
            return;
        case ZVPickerModel::Confirm::OverLimit:
            showBoxViewWith();
            return;
        case ZVPickerModel::Confirm::HandOver:
            handOver();
            return;
        case ZVPickerModel::Confirm::AskBatchDelete:
            askBatchDelete();
            return;
        case ZVPickerModel::Confirm::Send:
            if (model_.mode() == 8)
                groupForbidden();
            else
                sendGroupRequest();
            return;
    }
}

void ZVFriendDeleteVc::showBoxViewWith() {
    auto box = alloc<ZVShowBoxView>();
    box->initWithTitle("选择数不能超过 " + model_.limitText(), "确认");
    addBox(box);
}

void ZVFriendDeleteVc::handOver() {
    finish(std::any(model_.chooseDataAr()), true);
}

// The type inside `value` follows the path taken: the chosen records for a plain hand-over, an
// addition or a removal, the group id as text for a new group, and the user id as text for a
// transfer. The opener has to cast accordingly.
void ZVFriendDeleteVc::finish(const std::any& value, bool close) {
    // Set before the block runs, so a confirmation started from inside it is already refused.
    finished_ = true;
    auto self = me();  // alive through the block, which may push over it
    if (block_) block_(value);
    // A new group passes false: the picker stays on the stack, and what follows is left to the
    // opener's block.
    if (close) zvcontacts::removeFromStack(self, true);
}

void ZVFriendDeleteVc::askBatchDelete() {
    auto box = alloc<ZVShowBoxView>();
    box->initWithTitle("批量删除" + std::to_string(model_.chooseDataAr().size()) + "位好友", "取消",
                       "确认");
    const Weak<ZVFriendDeleteVc> weak = me();
    box->setBlock([weak](const std::string& button) {
        // The box sits on the window and can outlast the screen, so the screen may be gone when
        // the answer comes. Only the right button goes on to delete.
        auto self = weak.lock();
        if (self && button == ZVShowBoxView::kRight) self->upDataDeteleData();
    });
    addBox(box);
}

void ZVFriendDeleteVc::upDataDeteleData() {
    // Tested again, because upData() made its check before the question was answered and a request
    // may have started since.
    if (busy_) return;
    busy_ = true;
    RXHUD::showLoadingHUDOn(view());
    const Weak<ZVFriendDeleteVc> weak = me();
    // Taken when the request is sent, so the reply removes exactly those friends even if the
    // choice changes before it arrives.
    const auto ids = model_.chosenIds();
    alloc<ZVDetailFriendMorRequest>()->post(
        model_.requestBody(""), [weak, ids](const Ref<VSAResult>& result) {
            auto self = weak.lock();
            if (!self) return;
            self->busy_ = false;
            RXHUD::hideHUDForView(self->view(), true);
            auto reply = zv::replyOf<RXJSONResponse>(result);
            if (!zv::succeeded(reply)) {
                zv::showFailure(result, reply, self->view());
                return;
            }
            // Null when the friend list has not loaded here. Otherwise the deleted friends are
            // taken out and the rest is stored, which brings the cache up to date without another
            // fetch.
            if (self->maxModel_) {
                std::erase_if(self->maxModel_->dataAr, [&](const Ref<ZVFriendListModel>& f) {
                    return f &&
                           std::find(ids.begin(), ids.end(), f->user_id.value_or("")) != ids.end();
                });
                self->maxModel_->saveData();
            }
            // Does not go through finish(), so the opener's block is not run after a batch delete.
            self->finished_ = true;
            zvcontacts::removeFromStack(self, true);
        });
}

void ZVFriendDeleteVc::sendGroupRequest() {
    busy_ = true;
    RXHUD::showLoadingHUDOn(view());
    const int64_t mode = model_.mode();
    Ref<RXJSONPostReuqest> request;
    // Mode 4 adds members, mode 5 removes them, and what remains creates a group. The model builds
    // the body from the same mode, so a new mode needs both sides changed.
    if (mode == 4)
        request = alloc<ZVGroupAddFriendReuqest>();
    else if (mode == 5)
        request = alloc<ZVGroupDetailFriendReuqest>();
    else
        request = alloc<ZVCreateGroupReuqest>();
    const Weak<ZVFriendDeleteVc> weak = me();
    request->post(model_.requestBody(groupId_), [weak, mode](const Ref<VSAResult>& result) {
        auto self = weak.lock();
        if (!self) return;
        // A new group's reply also names the group; adding and removing
        // tell only whom the server left out.
        Ref<RXJSONResponse> reply;
        std::vector<std::string> notAllowed;
        std::string groupId;
        if (mode == 6) {
            if (auto created = zv::replyOf<ZVCreateGroupModel>(result)) {
                notAllowed = created->notAllowIds();
                groupId = created->group_id.value_or("");
                reply = created;
            }
        } else if (auto changed = zv::replyOf<ZVGroupDetailAddDataModel>(result)) {
            notAllowed = changed->notAllowIds();
            reply = changed;
        }
        if (!zv::succeeded(reply)) {
            // Released at once on failure, so the user can try again. On success it stays set
            // through the wait further down.
            self->busy_ = false;
            RXHUD::hideHUDForView(self->view(), true);
            zv::showFailure(result, reply, self->view());
            return;
        }
        // Holds the names of those the server left out. Such a partial refusal still counts as
        // success: only the message differs, and the picker finishes as usual.
        const std::string refused = self->model_.refusedNames(notAllowed);
        if (mode == 6) {
            ZVGroupListArarryModel::onlyGetGroupData();
            // The strong `self` keeps the screen alive through the wait, so the opener's block
            // still runs if the user has gone back meanwhile. The timer fires on a background
            // queue, which is why the inner block returns to the main queue before touching views.
            dispatch_after(dispatch_time(DISPATCH_TIME_NOW, int64_t(kFinishDelay * NSEC_PER_SEC)),
                           dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0),
                           [self, groupId, refused] {
                               dispatch_async(dispatch_get_main_queue(), [self, groupId, refused] {
                                   RXHUD::hideHUDForView(self->view(), true);
                                   if (!refused.empty())
                                       RXHUD::showMessage("成员" + refused + "无法加入群",
                                                          kRefusedToast, pickerFirstWindow());
                                   // finish() sets `finished_` in the same main-queue block, so no
                                   // tap can get in between the two flags.
                                   self->busy_ = false;
                                   self->finish(std::any(groupId), false);
                               });
                           });
            return;
        }
        RXHUD::hideHUDForView(self->view(), true);
        if (!refused.empty())
            RXHUD::showMessage(mode == 4 ? refused + "设置隐私加入失败" : "删除" + refused + "失败",
                               kRefusedToast, pickerFirstWindow());
        else
            RXHUD::showMessage(mode == 4 ? "添加成功" : "成员删除成功", zv::kToastSeconds,
                               self->view());
        // Set two seconds ahead of finish(), so that nothing more can be confirmed while the
        // message is showing.
        self->finished_ = true;
        dispatch_after(dispatch_time(DISPATCH_TIME_NOW, int64_t(kFinishDelay * NSEC_PER_SEC)),
                       dispatch_get_main_queue(), [self] {
                           self->busy_ = false;
                           self->finish(std::any(self->model_.chooseDataAr()), true);
                       });
    });
}

// Sends the mute choices for the group. After a failure the screen stays open for another try;
// after success it leaves the stack without running the opener's block.
void ZVFriendDeleteVc::groupForbidden() {
    busy_ = true;
    RXHUD::showLoadingHUDOn(view());
    const Weak<ZVFriendDeleteVc> weak = me();
    alloc<ZVGroupBanListReuqest>()->post(model_.requestBody(groupId_),
                                         [weak](const Ref<VSAResult>& result) {
                                             auto self = weak.lock();
                                             if (!self) return;
                                             self->busy_ = false;
                                             RXHUD::hideHUDForView(self->view(), true);
                                             auto reply = zv::replyOf<RXJSONResponse>(result);
                                             if (!zv::succeeded(reply)) {
                                                 zv::showFailure(result, reply, self->view());
                                                 return;
                                             }
                                             self->finished_ = true;
                                             zvcontacts::removeFromStack(self, true);
                                         });
}

// Asks before handing over the group and sends nothing itself: on the right button the opener's
// block receives the chosen user's id, and the request is left to it.
void ZVFriendDeleteVc::transferTapped(const Ref<RXJSONModel>& row) {
    auto box = alloc<ZVShowBoxView>();
    box->initWithDetail("确定把“" + groupName_ + "”转让给“" + ZVPickerModel::nameOf(row) + "”",
                        "取消", "确认");
    const Weak<ZVFriendDeleteVc> weak = me();
    // Copied out now, so the answer applies to the person named in the box even if the list
    // changes while it is open.
    const std::string userId = ZVPickerModel::idOf(row);
    box->setBlock([weak, userId](const std::string& button) {
        auto self = weak.lock();
        // `finished_` is tested because each tap on a row adds its own box, and a second answer
        // must not run the opener's block again.
        if (self && button == ZVShowBoxView::kRight && !self->finished_)
            self->finish(std::any(userId), true);
    });
    addBox(box);
}
