/*
 * Shows the cached friends whose is_blacklist is "1" and sends no request of its own.
 * viewWillAppear calls getFriendListData, which filters the cache into dataAr_ and then reloads
 * the table; the table callbacks index straight into dataAr_, so a change to that vector has to be
 * followed by reloadData.
 */
#include "modules/friends/Screens/ZVBlackListVc.h"

#include "UIKit/UINavigationItem.h"
#include "UIKit/UITabBar.h"
#include "UIKit/UITabBarController.h"
#include "app/Base/ZVScreenScale.h"
#include "modules/friends/Screens/ZVFriendsCommon.h"
#include "modules/friends/Screens/ZVUserInforDetailVc.h"
#include "modules/friends/Views/ZVRootListView.h"
#include "ui/Category/UIColorHex.h"
#include "ui/Labels/ZVListLabels.h"

using zv::s;

const Ref<ZVListBottomNumberLa>& ZVBlackListVc::bottomLa() {
    if (!bottomLa_) {
        bottomLa_ = alloc<ZVListBottomNumberLa>();
        bottomLa_->init();
    }
    return bottomLa_;
}

void ZVBlackListVc::viewDidLoad() {
    ZVBasicVc::viewDidLoad();
    navigationItem()->setTitle("通讯录黑名单");
    view()->setBackgroundColor(ColorWithHexString("#F5F5F9"));
    auto self = std::static_pointer_cast<ZVBlackListVc>(
        std::static_pointer_cast<NSObject>(shared_from_this()));
    myTableView_ = alloc<UITableView>();
    // The table starts s(21) down and is shorter by the same amount, so its bottom edge stays at
    // listHeight().
    myTableView_->initWithFrame(
        CGRectMake(0, s(21), zv::screenWidth(), zvfriends::listHeight() - s(21)),
        UITableViewStyle::Plain);
    myTableView_->setBackgroundColor(ColorWithHexString("#F5F5F9"));
    myTableView_->setSeparatorStyle(UITableViewCellSeparatorStyle::None);
    myTableView_->setDelegate(Weak<UITableViewDelegate>(self));
    myTableView_->setDataSource(Weak<UITableViewDataSource>(self));
    myTableView_->registerClassForCellReuseIdentifier(ZVRootListViewCell::classInfo(),
                                                      ZVRootListViewCell::kIdentifier);
    // Zero has to be set here: getFriendListData returns before it reaches the footer when the
    // cache holds no friends.
    bottomLa()->setText("共 0 条数据");
    myTableView_->setTableFooterView(bottomLa());
    view()->addSubview(myTableView_);
}

void ZVBlackListVc::viewWillAppear(bool animated) {
    ZVBasicVc::viewWillAppear(animated);
    // ZVFriendRootVc shows the bar again when it appears.
    if (auto tabs = tabBarController()) tabs->tabBar()->setHidden(true);
    getFriendListData();
}

void ZVBlackListVc::getFriendListData() {
    auto cached = ZVFriendListArarryModel::getData();
    if (!cached || cached->dataAr.empty()) return;
    dataAr_.clear();
    for (const auto& r : cached->dataAr)
        if (r && r->is_blacklist == "1") dataAr_.push_back(r);
    myTableView_->reloadData();
    bottomLa()->setText("共 " + std::to_string(dataAr_.size()) + " 条数据");
    myTableView_->setTableFooterView(bottomLa());
}

int64_t ZVBlackListVc::numberOfRowsInSection(UITableView&, int64_t) {
    return int64_t(dataAr_.size());
}

Ref<UITableViewCell> ZVBlackListVc::cellForRowAtIndexPath(UITableView& table,
                                                          const NSIndexPath& indexPath) {
    // The cast relies on viewDidLoad having registered ZVRootListViewCell under this identifier;
    // the row is in range because numberOfRowsInSection reports dataAr_.size().
    auto cell = std::dynamic_pointer_cast<ZVRootListViewCell>(
        table.dequeueReusableCellWithIdentifier(ZVRootListViewCell::kIdentifier));
    cell->setModel(dataAr_[size_t(indexPath.row)]);
    return cell;
}

std::optional<CGFloat> ZVBlackListVc::heightForRowAtIndexPath(UITableView&, const NSIndexPath&) {
    return s(54);
}

void ZVBlackListVc::didSelectRowAtIndexPath(UITableView& table, const NSIndexPath& indexPath) {
    table.deselectRowAtIndexPath(indexPath, true);
    auto self = std::static_pointer_cast<ZVBlackListVc>(
        std::static_pointer_cast<NSObject>(shared_from_this()));
    // The callback can stay empty: coming back runs viewWillAppear, which reads the cache and
    // filters it again.
    ZVUserInforDetailVc::pushFromVC(self, dataAr_[size_t(indexPath.row)],
                                    [](const std::string&) {});
}
