/*
 * Shows a searchable list of friends or groups and hands the picked record to a callback. myType
 * decides which list is fetched, so it is set before the screen is pushed. The fetched records go
 * into baseDataAr_, which stays complete, and a search derives dataAr_ from it; the table reads
 * dataAr_ alone. In friends mode a header row pushes a second instance in groups mode, whose pick
 * travels through the first instance's block to the opener. The callback runs before the screens
 * are popped.
 */
#include "PhoneClient/Modules/Chat/C/Side/ZVChatFriendSearchVc.h"

#include <algorithm>

#include "Component/HUD/RXHUD.h"
#include "Kits/PinyinSearch/PinyinSearch.h"
#include "PhoneClient/Modules/Chat/C/Side/ZVContactListSync.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVFriendListModel.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVGroupListModel.h"
#include "UIKit/Image/UIImage.h"
#include "UIKit/Text/UIFont.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UITabBar.h"
#include "UIKit/UITabBarController.h"
#include "UIKit/UITapGestureRecognizer.h"
#include "UIKit/UITextField.h"
#include "app/Base/ZVReplies.h"
#include "app/Base/ZVScreenScale.h"
#include "modules/contacts/Screens/ZVPickerViews.h"
#include "ui/Category/UIColorHex.h"
#include "ui/Labels/ZVListLabels.h"

using zv::s;

namespace {
// The name the search compares: the display name the merge fills in, else
// the remark or nickname of a friend, or a group's name.
std::string cardPickerName(const Ref<RXJSONModel>& record) {
    // A display name that is present but empty counts as missing and falls through to the second
    // choice.
    if (auto f = std::dynamic_pointer_cast<ZVFriendListModel>(record))
        return f->name && !f->name->empty() ? *f->name : f->nikeName();
    if (auto g = std::dynamic_pointer_cast<ZVGroupListModel>(record))
        return g->name && !g->name->empty() ? *g->name : g->group_name.value_or("");
    // A record of neither type, or a null one, is compared as an empty name.
    return {};
}
}  // namespace

// Relies on shared ownership by a Ref, which alloc() provides before the view code runs.
Ref<ZVChatFriendSearchVc> ZVChatFriendSearchVc::me() {
    return std::static_pointer_cast<ZVChatFriendSearchVc>(
        std::static_pointer_cast<NSObject>(shared_from_this()));
}

void ZVChatFriendSearchVc::pushFromVC(const Ref<UIViewController>& from, uint64_t vcType,
                                      Block success) {
    auto nav = from ? from->navigationController() : nullptr;
    // Without a navigation controller no picker is made and the callback is dropped without being
    // called.
    if (!nav) return;
    auto vc = alloc<ZVChatFriendSearchVc>();
    vc->init();
    // Both are set before the push, because viewDidLoad() reads myType to choose the title and the
    // request.
    vc->myType = vcType;
    vc->block = std::move(success);
    nav->pushViewController(vc, true);
}

void ZVChatFriendSearchVc::viewDidLoad() {
    ZVBasicVc::viewDidLoad();
    view()->setBackgroundColor(ColorWithHexString("#F5F5F9"));
    // The views come before the request, since loaded() uses the table and its footer as soon as
    // records arrive.
    addViews();
    // Here just 1 means groups, and other values load friends. The header row that leads to the
    // groups is stricter and appears for exactly 0.
    navigationItem()->setTitle(myType == 1 ? "选择佐群" : "选择佐友");
    if (myType == 1)
        getRroupList();
    else
        getFriendListData();
}

void ZVChatFriendSearchVc::viewWillAppear(bool animated) {
    ZVBasicVc::viewWillAppear(animated);
    if (auto tabs = tabBarController()) tabs->tabBar()->setHidden(true);
}

void ZVChatFriendSearchVc::addViews() {
    const auto self = me();
    const CGFloat W = zv::screenWidth(), H = zv::screenHeight();
    const CGFloat N = H >= 812 ? 88 : 64;

    // The header view belongs to this screen, so a strong capture in its block would form a cycle
    // and keep both alive.
    const Weak<ZVChatFriendSearchVc> weak = self;
    headerView_ = alloc<ZVNewGroupHeaderView>();
    headerView_->initWithFrame(CGRectMake(0, 0, W, s(53)));
    headerView_->setTextFilelBlock([weak](const std::string& text) {
        if (auto me = weak.lock()) me->shearchAtion(text);
    });
    auto line = alloc<UIView>();
    line->initWithFrame(CGRectMake(0, s(53) - 1, W, 1));
    line->setBackgroundColor(ColorWithHexString("#F5F5F9"));
    headerView_->addSubview(line);
    view()->addSubview(headerView_);

    // The table starts at s(53), where the search header ends, and takes what remains of the
    // screen. Besides the two scaled parts, a height of 812 gives up 88 + 12 = 100 points and a
    // height of 667 gives up 64.
    CGFloat tableHeight = H - N - s(47) - s(53);
    if (H >= 812) tableHeight -= 12;
    myTableView_ = alloc<UITableView>();
    // On a very short screen the subtraction can go below zero; the height is then held at 0.
    myTableView_->initWithFrame(CGRectMake(0, s(53), W, std::max<CGFloat>(0, tableHeight)),
                                UITableViewStyle::Plain);
    myTableView_->setSeparatorStyle(UITableViewCellSeparatorStyle::None);
    myTableView_->setBackgroundColor(ColorWithHexString("#F5F5F9"));
    myTableView_->setDelegate(Weak<UITableViewDelegate>(self));
    myTableView_->setDataSource(Weak<UITableViewDataSource>(self));
    myTableView_->registerClassForCellReuseIdentifier(ZVNewGroupCell::classInfo(),
                                                      ZVNewGroupCell::kIdentifier);
    view()->addSubview(myTableView_);
}

// Made on first use and then kept, so the same label can return as the footer after a search has
// replaced it.
const Ref<ZVListBottomNumberLa>& ZVChatFriendSearchVc::bottomLa() {
    if (!bottomLa_) {
        bottomLa_ = alloc<ZVListBottomNumberLa>();
        bottomLa_->init();
    }
    return bottomLa_;
}

// Counts the complete list, not the rows shown. Both callers have just set dataAr_ to baseDataAr_,
// so the number matches the table.
void ZVChatFriendSearchVc::showCount() {
    bottomLa()->setText("共" + std::to_string(baseDataAr_.size()) + "条数据");
    myTableView_->setTableFooterView(bottomLa());
}

// Valid once addViews() has created the header view.
const Ref<UITextField>& ZVChatFriendSearchVc::searchField() const {
    return headerView_->textFileld();
}

void ZVChatFriendSearchVc::shearchAtion(const std::string& text) {
    // The clear icon's sentinel has to be caught here, or it would be searched for as ordinary
    // text.
    if (text.empty() || text == kClearSentinel) {
        dataAr_ = baseDataAr_;
        showCount();
        myTableView_->reloadData();
        return;
    }
    // Filters the complete list again on each change instead of narrowing the last result, so
    // deleting a character brings rows back.
    dataAr_ = kits::PinyinSearch::filter(baseDataAr_, cardPickerName, text);
    myTableView_->reloadData();
    // A view of zero size takes the count label away, as its total would not describe the filtered
    // rows.
    auto empty = alloc<UIView>();
    empty->initWithFrame(CGRectZero);
    myTableView_->setTableFooterView(empty);
}

// Sets both lists, so the table shows all records until a search narrows them.
void ZVChatFriendSearchVc::loaded(std::vector<Ref<RXJSONModel>> records) {
    baseDataAr_ = std::move(records);
    dataAr_ = baseDataAr_;
    myTableView_->reloadData();
    showCount();
}

void ZVChatFriendSearchVc::getFriendListData() {
    // The completion keeps the picker until it has run.
    const auto self = me();
    zvside::syncFriendList([self](const Ref<ZVFriendListArarryModel>& merged,
                                  const Ref<VSAResult>& result) {
        // A null list is the failure signal. The message is shown and the lists and the table stay
        // as they were.
        if (!merged) {
            zv::showFailure(result, zv::replyOf<RXJSONResponse>(result), self->view());
            return;
        }
        // The merged vector holds pointers to the friend type. The range constructor converts them
        // one by one to the base type that both modes share; the records themselves are not
        // copied.
        self->loaded(std::vector<Ref<RXJSONModel>>(merged->dataAr.begin(), merged->dataAr.end()));
    });
}

void ZVChatFriendSearchVc::getRroupList() {
    // Held strongly for the same reason as in getFriendListData(), so the view is still there for
    // a failure message.
    const auto self = me();
    zvside::syncGroupList([self](const Ref<ZVGroupListArarryModel>& merged,
                                 const Ref<VSAResult>& result) {
        if (!merged) {
            zv::showFailure(result, zv::replyOf<RXJSONResponse>(result), self->view());
            return;
        }
        self->loaded(std::vector<Ref<RXJSONModel>>(merged->dataAr.begin(), merged->dataAr.end()));
    });
}

// Opens the groups picker on top of this one. Its pick is passed on with kind 1 through this
// screen's own block, so the opener needs one callback for both modes. The weak capture means that
// a pick arriving after this screen has gone is ignored.
void ZVChatFriendSearchVc::tapAction() {
    if (myType != 0) return;
    const Weak<ZVChatFriendSearchVc> weak = me();
    pushFromVC(me(), 1, [weak](int64_t, const Ref<RXJSONModel>& record) {
        auto self = weak.lock();
        if (self && self->block) self->block(1, record);
    });
}

int64_t ZVChatFriendSearchVc::numberOfRowsInSection(UITableView&, int64_t) {
    // Every change to dataAr_ must be followed by reloadData(), since the table keeps the old row
    // count and could otherwise ask for an index past the end.
    return int64_t(dataAr_.size());
}

Ref<UITableViewCell> ZVChatFriendSearchVc::cellForRowAtIndexPath(UITableView& table,
                                                                 const NSIndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<ZVNewGroupCell>(
        table.dequeueReusableCellWithIdentifier(ZVNewGroupCell::kIdentifier));
    // A pick returns at once: the row shows no check mark.
    cell->chooseBu()->setHidden(true);
    const auto& record = dataAr_[size_t(indexPath.row)];
    // The record's real type chooses how the cell is filled, not myType, so the row follows the
    // data.
    if (auto f = std::dynamic_pointer_cast<ZVFriendListModel>(record))
        cell->reloadDataWithModel(f);
    else if (auto g = std::dynamic_pointer_cast<ZVGroupListModel>(record))
        cell->setGroupModel(g);
    return cell;
}

std::optional<CGFloat> ZVChatFriendSearchVc::heightForRowAtIndexPath(UITableView&,
                                                                     const NSIndexPath&) {
    return s(kRowHeight);
}

std::optional<CGFloat> ZVChatFriendSearchVc::heightForHeaderInSection(UITableView&, int64_t) {
    // Height and view have to agree: outside friends mode the height is 0 and
    // viewForHeaderInSection() returns no view.
    return myType == 0 ? s(44) : 0;
}

std::optional<Ref<UIView>> ZVChatFriendSearchVc::viewForHeaderInSection(UITableView& table,
                                                                        int64_t) {
    if (myType != 0) return std::nullopt;
    const CGFloat W = table.frame().size.width;
    auto header = alloc<UIView>();
    header->initWithFrame(CGRectMake(0, 0, W, s(44)));
    header->setBackgroundColor(UIColor::whiteColor());
    auto icon = alloc<UIImageView>();
    icon->initWithFrame(CGRectMake(s(18), s(14), s(17), s(15)));
    icon->setImage(UIImage::imageNamed("add_add_group"));
    header->addSubview(icon);
    auto label = alloc<UILabel>();
    label->initWithFrame(CGRectMake(s(41), 2, s(168), s(42)));
    label->setText("选择佐群");
    label->setFont(UIFont::systemFontOfSize(s(15)));
    label->setTextColor(ColorWithHexString("#333333"));
    header->addSubview(label);
    auto arrow = alloc<UIImageView>();
    arrow->initWithFrame(CGRectMake(W - s(32), s(16), s(12), s(12)));
    arrow->setImage(UIImage::imageNamed("iconfont-platform"));
    header->addSubview(arrow);
    auto line = alloc<UIView>();
    line->initWithFrame(CGRectMake(0, s(44) - 4, W, 1));
    line->setBackgroundColor(ColorWithHexString("#F5F5F9"));
    header->addSubview(line);
    auto tap = alloc<UITapGestureRecognizer>();
    // The recognizer sits on the whole header, so a tap on the icon, the text or the arrow opens
    // the groups.
    tap->initWithTarget(me(), &ZVChatFriendSearchVc::tapAction);
    header->addGestureRecognizer(tap);
    return header;
}

void ZVChatFriendSearchVc::didSelectRowAtIndexPath(UITableView& table,
                                                   const NSIndexPath& indexPath) {
    table.deselectRowAtIndexPath(indexPath, true);
    // Guards the index below, which the vector would not check.
    if (indexPath.row < 0 || size_t(indexPath.row) >= dataAr_.size()) return;
    // A copy of the pointer, not a reference into dataAr_, so the record stays valid if the
    // callback changes the list.
    const auto record = dataAr_[size_t(indexPath.row)];
    // Keep the screen alive through the block: it may close the opener's state.
    const auto self = me();
    if (block) block(myType == 1 ? 1 : 0, record);
    // Read after the callback: if that has already taken this screen off the stack, there is
    // nothing left to pop.
    auto nav = navigationController();
    if (!nav) return;
    if (myType != 1) {
        nav->popViewControllerAnimated(true);
        return;
    }
    // Back to the screen below the friends picker; a short stack goes to its root.
    const auto& stack = nav->viewControllers();
    // With opener, friends and groups on the stack the size is 3 and index 0 is the opener, so
    // both pickers close in one step. With two screens the index would be negative, hence the
    // root.
    if (stack.size() >= 3)
        nav->popToViewController(stack[stack.size() - 3], true);
    else
        nav->popToRootViewControllerAnimated(true);
}
