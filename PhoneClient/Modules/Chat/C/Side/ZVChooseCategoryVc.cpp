#include "PhoneClient/Modules/Chat/C/Side/ZVChooseCategoryVc.h"

#include <algorithm>

#include "Component/HUD/RXHUD.h"
#include "Kits/PinyinSearch/PinyinSearch.h"
#include "PhoneClient/Modules/Chat/C/Side/ZVChooseTagItemCell.h"
#include "PhoneClient/Modules/Chat/C/Side/ZVContactListSync.h"
#include "UIKit/Text/UIFont.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UITabBar.h"
#include "UIKit/UITabBarController.h"
#include "app/Base/ZVReplies.h"
#include "app/Base/ZVScreenScale.h"
#include "modules/contacts/Model/ZVTagRequests.h"
#include "modules/contacts/Screens/ZVPickerViews.h"
#include "modules/contacts/Screens/ZVUserTagVc.h"
#include "ui/Category/UIColorHex.h"
#include "ui/Labels/ZVListLabels.h"

using zv::s;

namespace {
template <class T>
std::vector<Ref<RXJSONModel>> categoryRecords(const std::vector<Ref<T>>& list) {
    return std::vector<Ref<RXJSONModel>>(list.begin(), list.end());
}
}  // namespace

Ref<ZVChooseCategoryVc> ZVChooseCategoryVc::me() {
    return std::static_pointer_cast<ZVChooseCategoryVc>(
        std::static_pointer_cast<NSObject>(shared_from_this()));
}

void ZVChooseCategoryVc::pushFromVC(const Ref<UIViewController>& from, const JsonValue&,
                                    Block success) {
    auto nav = from ? from->navigationController() : nullptr;
    if (!nav) return;
    auto vc = alloc<ZVChooseCategoryVc>();
    vc->init();
    vc->block = std::move(success);
    nav->pushViewController(vc, true);
}

void ZVChooseCategoryVc::viewDidLoad() {
    ZVBasicVc::viewDidLoad();
    view()->setBackgroundColor(ColorWithHexString("#F5F5F9"));
    navigationItem()->setTitle("选择类别");
    const auto self = me();
    const Weak<ZVChooseCategoryVc> weak = self;
    const CGFloat W = zv::screenWidth(), H = zv::screenHeight();
    const CGFloat N = H >= 812 ? 88 : 64;

    allBut_ = UIButton::buttonWithType(UIButtonType::System);
    allBut_->setTitle("全选", UIControlState::Normal);
    allBut_->setTitle("全选", UIControlState::Selected);
    allBut_->sizeToFit();
    allBut_->addTarget(self, &ZVChooseCategoryVc::allButClicked, UIControlEvents::TouchUpInside);
    auto item = alloc<UIBarButtonItem>();
    item->initWithCustomView(allBut_);
    navigationItem()->setRightBarButtonItem(item);

    headerView_ = alloc<ZVNewGroupHeaderView>();
    headerView_->initWithFrame(CGRectMake(0, 0, W, s(53)));
    headerView_->setTextFilelBlock([weak](const std::string& text) {
        if (auto me = weak.lock()) me->shearchAtion(text);
    });
    auto line = alloc<UIView>();
    line->initWithFrame(CGRectMake(0, s(53) - 2, W, 1));
    line->setBackgroundColor(ColorWithHexString("#F5F5F9"));
    headerView_->addSubview(line);
    view()->addSubview(headerView_);

    CGFloat tableHeight = H - N - s(47) - s(53);
    if (H >= 812) tableHeight -= 12;
    tableHeight = std::max<CGFloat>(0, tableHeight);
    myTableView_ = alloc<UITableView>();
    myTableView_->initWithFrame(CGRectMake(0, s(53), W, tableHeight), UITableViewStyle::Plain);
    myTableView_->setSeparatorStyle(UITableViewCellSeparatorStyle::None);
    myTableView_->setBackgroundColor(ColorWithHexString("#F5F5F9"));
    myTableView_->setDelegate(Weak<UITableViewDelegate>(self));
    myTableView_->setDataSource(Weak<UITableViewDataSource>(self));
    myTableView_->registerClassForCellReuseIdentifier(ZVUserTagCell::classInfo(),
                                                      ZVUserTagCell::kIdentifier);
    myTableView_->registerClassForCellReuseIdentifier(ZVChooseTagItemCell::classInfo(),
                                                      ZVChooseTagItemCell::kIdentifier);
    view()->addSubview(myTableView_);

    bottomView_ = alloc<ZVNewGroupBottomView>();
    bottomView_->initWithFrame(CGRectMake(0, s(53) + tableHeight, W, s(47)));
    bottomView_->setBlock([weak](const std::string&) {
        if (auto me = weak.lock()) me->confirmChoice();
    });
    view()->addSubview(bottomView_);

    getData();
}

void ZVChooseCategoryVc::viewWillAppear(bool animated) {
    ZVBasicVc::viewWillAppear(animated);
    if (auto tabs = tabBarController()) tabs->tabBar()->setHidden(true);
}

void ZVChooseCategoryVc::viewDidDisappear(bool animated) {
    ZVBasicVc::viewDidDisappear(animated);
    if (!pending_) return;
    // Off the stack now: the opener may push onto it from the block.
    Choice choice = std::move(*pending_);
    pending_.reset();
    const auto self = me();
    if (block) block(choice.kind, choice.items);
}

bool ZVChooseCategoryVc::onStack() {
    auto nav = navigationController();
    if (!nav) return false;
    const auto& stack = nav->viewControllers();
    return std::find(stack.begin(), stack.end(),
                     std::static_pointer_cast<UIViewController>(me())) != stack.end();
}

void ZVChooseCategoryVc::finish(int64_t kind, std::vector<Ref<RXJSONModel>> items) {
    auto nav = navigationController();
    if (!nav) {
        if (block) block(kind, items);
        return;
    }
    pending_ = Choice{kind, std::move(items)};
    nav->popViewControllerAnimated(true);
}

const Ref<ZVListBottomNumberLa>& ZVChooseCategoryVc::bottomLa() {
    if (!bottomLa_) {
        bottomLa_ = alloc<ZVListBottomNumberLa>();
        bottomLa_->init();
    }
    return bottomLa_;
}

void ZVChooseCategoryVc::showFooter() {
    bottomLa()->setText("共" + std::to_string(showDataAr_.size()) + "条数据");
    myTableView_->setTableFooterView(bottomLa());
}

void ZVChooseCategoryVc::showCounter() {
    bottomView_->nameLabel()->setText("已经选择 （" + std::to_string(chooseDataArs().size()) + "/" +
                                      std::to_string(allDataAr_.size()) + ")");
}

void ZVChooseCategoryVc::getData() {
    RXHUD::showLoadingOn(view());
    // The completion keeps the screen until it has run.
    const auto self = me();
    alloc<ZVTagListDataReuqest>()->post(
        JsonValue{{"time", ""}}, [self](const Ref<VSAResult>& result) {
            RXHUD::hideHUDForView(self->view(), true);
            auto reply = zv::replyOf<ZVTagListDataModel>(result);
            if (!zv::succeeded(reply)) {
                zv::showFailure(result, reply, self->view());
                return;
            }
            std::vector<Ref<ZVTagListItemModel>> kept;
            for (const auto& tag : ZVTagListDataModel::stateFilter(reply->dataAr)) {
                // A tag without an id could be ticked but would send to nobody.
                if (!tag || tag->tag_id.value_or("").empty()) continue;
                tag->isSelected = "0";
                kept.push_back(tag);
            }
            self->keySrt_.reset();
            self->allDataAr_ = kept;
            self->showDataAr_ = std::move(kept);
            self->myTableView_->reloadData();
            self->showFooter();
            self->showCounter();
        });
}

void ZVChooseCategoryVc::shearchAtion(const std::string& text) {
    allBut_->setSelected(false);
    if (text.empty() || text == kClearSentinel) {
        showDataAr_ = allDataAr_;
        keySrt_.reset();
    } else {
        showDataAr_ = kits::PinyinSearch::filter(
            allDataAr_,
            [](const Ref<ZVTagListItemModel>& tag) { return tag->tag_name.value_or(""); }, text);
        keySrt_ = text;
    }
    myTableView_->reloadData();
    showFooter();
}

void ZVChooseCategoryVc::allButClicked() {
    allBut_->setSelected(!allBut_->isSelected());
    const char* flag = allBut_->isSelected() ? "1" : "0";
    for (const auto& tag : showDataAr_) tag->isSelected = flag;
    myTableView_->reloadData();
    showCounter();
}

std::vector<Ref<ZVTagListItemModel>> ZVChooseCategoryVc::chooseDataArs() const {
    std::vector<Ref<ZVTagListItemModel>> out;
    for (const auto& tag : allDataAr_)
        if (tag->isSelected == "1") out.push_back(tag);
    return out;
}

void ZVChooseCategoryVc::confirmChoice() {
    if (pending_) return;
    auto chosen = chooseDataArs();
    if (chosen.empty()) {
        zv::toast(kNothingChosen, view());
        return;
    }
    finish(3, categoryRecords(chosen));
}

void ZVChooseCategoryVc::returnFriendAr() {
    if (loading_ || pending_) return;
    loading_ = true;
    RXHUD::showLoadingOn(view());
    const Weak<ZVChooseCategoryVc> weak = me();
    zvside::syncFriendList(
        [weak](const Ref<ZVFriendListArarryModel>& merged, const Ref<VSAResult>& result) {
            auto self = weak.lock();
            if (!self) return;
            self->loading_ = false;
            RXHUD::hideHUDForView(self->view(), true);
            if (!merged) {
                zv::showFailure(result, zv::replyOf<RXJSONResponse>(result), self->view());
                return;
            }
            // Left by its back button meanwhile: nobody waits for a choice.
            if (!self->onStack()) return;
            self->finish(1, categoryRecords(merged->dataAr));
        });
}

void ZVChooseCategoryVc::returnGropuAr() {
    if (loading_ || pending_) return;
    loading_ = true;
    RXHUD::showLoadingOn(view());
    const Weak<ZVChooseCategoryVc> weak = me();
    zvside::syncGroupList(
        [weak](const Ref<ZVGroupListArarryModel>& merged, const Ref<VSAResult>& result) {
            auto self = weak.lock();
            if (!self) return;
            self->loading_ = false;
            RXHUD::hideHUDForView(self->view(), true);
            if (!merged) {
                zv::showFailure(result, zv::replyOf<RXJSONResponse>(result), self->view());
                return;
            }
            if (!self->onStack()) return;
            self->finish(2, categoryRecords(merged->dataAr));
        });
}

void ZVChooseCategoryVc::scrollViewWillBeginDragging(UIScrollView&) {
    view()->endEditing(true);
}

int64_t ZVChooseCategoryVc::numberOfRowsInSection(UITableView&, int64_t section) {
    if (section == 0) return keySrt_ && !keySrt_->empty() ? 0 : 2;
    return int64_t(showDataAr_.size());
}

Ref<UITableViewCell> ZVChooseCategoryVc::cellForRowAtIndexPath(UITableView& table,
                                                               const NSIndexPath& indexPath) {
    if (indexPath.section == 0) {
        auto cell = std::dynamic_pointer_cast<ZVUserTagCell>(
            table.dequeueReusableCellWithIdentifier(ZVUserTagCell::kIdentifier));
        const auto& title = cell->titleLabel();
        title->setText(kRowTitles[std::clamp<int64_t>(indexPath.row, 0, 1)]);
        // The tag list's row is taller: centre the title in this one.
        CGRect frame = title->frame();
        frame.origin.y = (s(45) - frame.size.height) / 2;
        title->setFrame(frame);
        CGRect line = cell->lienVi()->frame();
        line.origin.y = s(43);
        cell->lienVi()->setFrame(line);
        cell->imageVi()->setHidden(true);
        return cell;
    }
    auto cell = std::dynamic_pointer_cast<ZVChooseTagItemCell>(
        table.dequeueReusableCellWithIdentifier(ZVChooseTagItemCell::kIdentifier));
    cell->setIndex(indexPath);
    if (indexPath.row >= 0 && size_t(indexPath.row) < showDataAr_.size())
        cell->tagModel(showDataAr_[size_t(indexPath.row)]);
    return cell;
}

std::optional<CGFloat> ZVChooseCategoryVc::heightForRowAtIndexPath(UITableView&,
                                                                   const NSIndexPath& indexPath) {
    return indexPath.section == 0 ? s(45) : s(ZVChooseTagItemCell::kRowHeight);
}

std::optional<CGFloat> ZVChooseCategoryVc::heightForHeaderInSection(UITableView&, int64_t section) {
    return section == 0 ? 0 : s(26);
}

std::optional<Ref<UIView>> ZVChooseCategoryVc::viewForHeaderInSection(UITableView& table,
                                                                      int64_t section) {
    if (section == 0) return std::nullopt;
    auto header = alloc<UIView>();
    header->initWithFrame(CGRectMake(0, 0, table.frame().size.width, s(26)));
    header->setBackgroundColor(ColorWithHexString("#F5F5F9"));
    auto label = alloc<UILabel>();
    label->initWithFrame(CGRectMake(s(15), 2, s(168), s(20)));
    label->setFont(UIFont::systemFontOfSize(s(15)));
    label->setTextColor(ColorWithHexString("#333333"));
    label->setText("标签");
    header->addSubview(label);
    return header;
}

void ZVChooseCategoryVc::didSelectRowAtIndexPath(UITableView& table, const NSIndexPath& indexPath) {
    table.deselectRowAtIndexPath(indexPath, true);
    if (indexPath.section == 0) {
        if (indexPath.row == 0) returnFriendAr();
        if (indexPath.row == 1) returnGropuAr();
        return;
    }
    if (indexPath.row < 0 || size_t(indexPath.row) >= showDataAr_.size()) return;
    const auto& tag = showDataAr_[size_t(indexPath.row)];
    tag->isSelected = tag->isSelected == "1" ? "0" : "1";
    table.reloadRowsAtIndexPaths({indexPath}, UITableViewRowAnimation::None);
    showCounter();
}
