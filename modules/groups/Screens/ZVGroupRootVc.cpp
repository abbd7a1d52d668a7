/*
 * Feeds the groups tab from the cached list, the server's list and a notice counter. init starts
 * the counting and the observing; viewDidLoad builds the views and fills them from the cache; each
 * viewWillAppear then asks the server. The reply passes through handleList, which merges it with
 * the cached records, shows the result and saves it. Leaving a group runs through a confirmation
 * box and a request, and its success ends in the same list fetch. Callbacks hold the controller
 * weakly, so a reply that comes after it is gone does nothing.
 */
#include "modules/groups/Screens/ZVGroupRootVc.h"

#include <any>

#include "Component/HUD/RXHUD.h"
#include "Foundation/NSNotificationCenter.h"
#include "PhoneClient/Modules/Chat/C/ZVChatVcOpening.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVContactRequests.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVDetermineFriend.h"
#include "PhoneClient/Modules/Chat/M/Socket/KBMessage.h"
#include "UIKit/Image/UIImage.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIButton.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UITabBar.h"
#include "UIKit/UITabBarController.h"
#include "UIKit/UITabBarItem.h"
#include "Vessa/Dispatch/Dispatch.h"
#include "app/Base/ZVOpeners.h"
#include "app/Base/ZVScreenScale.h"
#include "modules/friends/Screens/ZVFriendsCommon.h"
#include "modules/groups/Model/ZVGroupRequests.h"
#include "modules/groups/Screens/ZVGroupBadges.h"
#include "ui/Labels/ZVListLabels.h"
#include "ui/ZVShowBoxView/ZVShowBoxView.h"

// shared_from_this gives a pointer to a base type, so the cast goes by way of NSObject down to
// this class. A shared pointer must already own the object: usable from init on, but not in the
// destructor.
Ref<ZVGroupRootVc> ZVGroupRootVc::me() {
    return std::static_pointer_cast<ZVGroupRootVc>(
        std::static_pointer_cast<NSObject>(shared_from_this()));
}

// Passes the plain `this`, since no shared pointer to the object can be had any more at this
// point.
ZVGroupRootVc::~ZVGroupRootVc() {
    NSNotificationCenter::defaultCenter()->removeObserver(this);
}

void ZVGroupRootVc::init() {
    ZVBasicVc::init();
    const Weak<ZVGroupRootVc> weakSelf = me();
    counter_ = std::make_unique<ZVGroupUnreadCounter>(ZVGroupUnreadCounter::noticeFetch());
    // The number handed over is ignored: reloadNureadView reads it back through nuRead(), so both
    // badges draw from the counter alone.
    counter_->onCount = [weakSelf](long) {
        if (auto self = weakSelf.lock()) self->reloadNureadView();
    };
    // On the next turn of the main loop: the tab bar is made inside the
    // launch, before the launch observes token failures, and a refused
    // session must still bring back the login screen.
    Dispatch::async([weakSelf] {
        // These two calls run even if the controller has gone by then; only the count needs it
        // alive.
        ZVGroupListArarryModel::onlyGetGroupData();
        ZVDetermineFriend::cleaWebImage();
        if (auto self = weakSelf.lock()) self->getUnReadNumber();
    });
    // Within this class a group event refreshes the count only. The list itself is fetched on
    // appearing, on a pull and after a successful leave.
    NSNotificationCenter::defaultCenter()->addObserver(weakSelf, kChangeGroup, nullptr,
                                                       [weakSelf](const NSNotification&) {
                                                           if (auto self = weakSelf.lock())
                                                               self->getUnReadNumber();
                                                       });
}

void ZVGroupRootVc::viewDidLoad() {
    ZVBasicVc::viewDidLoad();
    const auto self = me();
    const Weak<ZVGroupRootVc> weakSelf = self;

    addButton_ = UIButton::buttonWithType(UIButtonType::Custom);
    addButton_->setImage(UIImage::imageNamed("icon_add_groups"), UIControlState::Normal);
    addButton_->sizeToFit();
    addButton_->addTarget(self, &ZVGroupRootVc::naButtonClicked, UIControlEvents::TouchUpInside);
    auto item = alloc<UIBarButtonItem>();
    item->initWithCustomView(addButton_);
    navigationItem()->setRightBarButtonItem(item);

    headView_ = alloc<ZVRootListHeadView>();
    headView_->initWithTitleAr({"群通知"}, {"icon_niote_group"});
    // Index 0 is the search box and 1 the single entry row. The head's own numbering for badges
    // differs, see reloadNureadView.
    headView_->setBlock([weakSelf](uint64_t index, uint64_t) {
        auto me = weakSelf.lock();
        if (!me) return;
        if (index == 0) {
            if (auto search = ZVOpeners::shared().ZVMainSearchVc.make())
                if (auto nav = me->navigationController()) nav->pushViewController(search, true);
        } else if (index == 1) {
            // The badges clear when the tab shows again.
            if (me->counter_) me->counter_->clear();
            ZVOpeners::shared().ZVAddNewFriendVc.pushFromVC(me, JsonValue(), 1, [] {});
        }
    });

    mainView_ = alloc<ZVRootListView>();
    mainView_->initWithFrame(CGRectMake(0, 0, zv::screenWidth(), zvfriends::tabListHeight()),
                             headView_, 1, [weakSelf](const Ref<RXJSONModel>& record) {
                                 auto me = weakSelf.lock();
                                 auto group = std::dynamic_pointer_cast<ZVGroupListModel>(record);
                                 // A record of another type fails the cast and one without an id
                                 // has no chat to open; both taps are dropped before the id is
                                 // dereferenced.
                                 if (!me || !group || !group->group_id) return;
                                 ZVChatVcOpening::pushFromVC()(me, std::any(*group->group_id),
                                                               [] {});
                             });
    mainView_->setRemarksBlock([weakSelf](const Ref<RXJSONModel>&, const std::string& groupId) {
        if (auto me = weakSelf.lock()) me->deleteMsgListWith(groupId);
    });
    refresh_ = RefreshHeader::headerWithAction([weakSelf] {
        if (auto me = weakSelf.lock()) me->getListData();
    });
    refresh_->attach(mainView_);
    view()->addSubview(mainView_);

    // The spinner stays until handleList hides it; the request it waits for is sent by
    // viewWillAppear, which follows the load.
    RXHUD::showLoadingOn(view());
    addOldData();
}

void ZVGroupRootVc::viewWillAppear(bool animated) {
    ZVBasicVc::viewWillAppear(animated);
    navigationItem()->setTitle("佐群");
    if (auto tabs = tabBarController()) tabs->tabBar()->setHidden(false);
    getListData();
    reloadNureadView();
}

// Made on first use, so a caller gets a label even before the first reply. It joins the list as
// its footer only in handleList.
const Ref<ZVListBottomNumberLa>& ZVGroupRootVc::bottomLa() {
    if (!bottomLa_) {
        bottomLa_ = alloc<ZVListBottomNumberLa>();
        bottomLa_->init();
    }
    return bottomLa_;
}

// Fills the list while the first reply is awaited. myMo_ is left unset here, so it stays null
// until a fetch succeeds; restoreRow allows for that.
void ZVGroupRootVc::addOldData() {
    auto cached = ZVGroupListArarryModel::getData();
    if (!cached || !mainView_) return;
    mainView_->reloadViewDataWith({cached->dataAr.begin(), cached->dataAr.end()});
}

void ZVGroupRootVc::getListData() {
    auto old = ZVGroupListArarryModel::getData();
    // Sends the time stored with the cached list, or "" when there is no cache or it holds no
    // time.
    const JsonValue params{{"time", old && old->t ? *old->t : ""}};
    const Weak<ZVGroupRootVc> weakSelf = me();
    alloc<ZVGroupListReuqest>()->post(params, [weakSelf](const Ref<VSAResult>& result) {
        if (auto self = weakSelf.lock()) self->handleList(result);
    });
}

void ZVGroupRootVc::handleList(const Ref<VSAResult>& result) {
    // Asking for the view loads it if that has not happened yet, and viewDidLoad makes mainView_,
    // which is used below without a null check.
    view();
    RXHUD::hideHUDForView(view(), true);
    if (refresh_) refresh_->endRefreshing();
    auto reply = zvfriends::replyOf<ZVGroupListArarryModel>(result);
    if (!zvfriends::succeeded(reply)) {
        // The spinner and the pull header have ended by now; the rows on screen and the cache stay
        // as they were.
        zvfriends::showFailure(result, reply, view());
        return;
    }
    // Merged into the cache as it is now: another sync may have saved meanwhile.
    auto cached = ZVGroupListArarryModel::getData();
    // The merged rows are put into the reply object itself, so when saveData runs, its other
    // fields, the time `t` among them, are those of this reply.
    reply->dataAr = ZVGroupListArarryModel::modelArarryWith(
        cached ? cached->dataAr : std::vector<Ref<ZVGroupListModel>>{}, reply->dataAr);
    myMo_ = reply;
    mainView_->reloadViewDataWith({myMo_->dataAr.begin(), myMo_->dataAr.end()});
    // Counts the merged rows, not just those the reply brought: 10 rows after the merge read
    // "10个佐群".
    bottomLa()->setText(std::to_string(myMo_->dataAr.size()) + "个佐群");
    mainView_->setTableFooterView(bottomLa());
    myMo_->saveData();
}

void ZVGroupRootVc::getUnReadNumber() {
    if (counter_) counter_->recount();
}

// Draws the count in both places. It is called on every appearance as well as from onCount,
// because the counter's clear() sets zero without calling onCount.
void ZVGroupRootVc::reloadNureadView() {
    const int64_t count = nuRead();
    // Item 0 is the first entry row, "群通知"; the same row reports its taps as index 1, after the
    // search box.
    if (headView_) headView_->numberItme(0, count);
    auto nav = navigationController();
    if (!nav) return;
    const std::string badge = zvGroupTabBadge(static_cast<long>(count));
    // The badge belongs to the navigation controller's tab item. An empty text becomes nullopt,
    // which takes the badge away instead of showing one without a number.
    nav->tabBarItem()->setBadgeValue(badge.empty() ? std::nullopt
                                                   : std::optional<std::string>(badge));
}

void ZVGroupRootVc::deleteMsgListWith(const std::string& groupId) {
    if (groupId.empty()) return;
    auto box = alloc<ZVShowBoxView>();
    box->initWithDetail("退出或解散该群", "取消", "确认");
    const Weak<ZVGroupRootVc> weakSelf = me();
    box->setBlock([weakSelf, groupId](const std::string& choice) {
        auto self = weakSelf.lock();
        if (!self) return;
        // "1" is the confirming button. Any other answer puts the row back, without a request.
        if (choice != "1") {
            self->restoreRow(groupId);
            return;
        }
        // One leave at a time: a second confirmation while one is out sends nothing.
        if (self->leaving_) return;
        self->leaving_ = true;
        // Nothing is saved before the server agreed: a refusal must leave
        // the list and the cache as they were.
        alloc<ZVGroupLeaveReuqest>()->post(
            JsonValue{{"group_id", groupId}}, [weakSelf, groupId](const Ref<VSAResult>& result) {
                auto self = weakSelf.lock();
                if (!self) return;
                // Cleared before the reply is judged, so that after a refusal the user can try
                // again.
                self->leaving_ = false;
                auto reply = zvfriends::replyOf<RXJSONResponse>(result);
                if (zvfriends::succeeded(reply)) {
                    // The row is not removed by hand: the fetch brings what the server holds now,
                    // and handleList merges, shows and saves it.
                    self->getListData();
                    return;
                }
                RXHUD::hideHUDForView(self->view(), true);
                self->restoreRow(groupId);
                zvfriends::showFailure(result, reply, self->view());
            });
    });
    zvfriends::addToFirstWindow(box);
}

void ZVGroupRootVc::restoreRow(const std::string& groupId) {
    if (!mainView_) return;
    std::vector<Ref<RXJSONModel>> rows;
    // Sets status "1" on the records the list view holds. The loop below does the same for the
    // source model, whose records may be different objects. A record without an id never matches,
    // because an empty optional is unequal to any string.
    for (const auto& [key, records] : mainView_->dataDics())
        for (const auto& r : records) {
            auto group = std::dynamic_pointer_cast<ZVGroupListModel>(r);
            if (group && group->group_id == groupId) group->status = "1";
        }
    // The list shows what it held, the restored row included.
    const auto source = myMo_ ? myMo_ : ZVGroupListArarryModel::getData();
    // Before the first successful fetch the cache stands in for myMo_. With neither, the view's
    // own records, changed above, are simply drawn again.
    if (source) {
        for (const auto& g : source->dataAr)
            if (g && g->group_id == groupId) g->status = "1";
        mainView_->reloadViewDataWith({source->dataAr.begin(), source->dataAr.end()});
    } else {
        mainView_->reloadData();
    }
}

void ZVGroupRootVc::naButtonClicked() {
    ZVOpeners::shared().ZVCreatZvGroupVc.pushFromVC(me(), JsonValue(), 2);
}
