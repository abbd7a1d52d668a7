/*
 * Shows the cached friends at once and then keeps them in step with the server. getFriendListData
 * sends the time of the cached list, and handleFriendList merges the reply into the cache, saves
 * it and shows the result; fetching_ and fetchAgain_ keep these requests from overlapping. Apart
 * from that, getNnReadMsg counts the waiting friend requests into nuRead_, which reloadNureadView
 * puts on the header and the tab badge. Row taps and the menu open their screens through
 * pushVcWith.
 */
#include "modules/friends/Screens/ZVFriendRootVc.h"

#include <any>

#include "Component/HUD/RXHUD.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSStringUtil.h"
#include "Kits/Logging/LogFacade.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVContactRequests.h"
#include "PhoneClient/Modules/Chat/M/Socket/KBMessageFrames.h"
#include "UIKit/Image/UIImage.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIButton.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UITabBar.h"
#include "UIKit/UITabBarController.h"
#include "UIKit/UITabBarItem.h"
#include "Vessa/Cache/JTCache.h"
#include "Vessa/Cache/JTCacheKeys.h"
#include "Vessa/Dispatch/Dispatch.h"
#include "app/Base/ZVOpeners.h"
#include "app/Base/ZVScreenScale.h"
#include "modules/friends/Model/ZVFriendRequests.h"
#include "modules/friends/Screens/ZVFriendsCommon.h"
#include "ui/Labels/ZVListLabels.h"
#include "ui/Popup/ZVMoreView.h"

namespace {
// Whether the reply's time is older than the cache's: such a reply must not
// undo what a newer one saved.
bool olderThanCache(const Ref<ZVFriendListArarryModel>& reply,
                    const Ref<ZVFriendListArarryModel>& cached) {
    // A list without a time cannot be compared and counts as not older. The times are compared as
    // numbers, since "99" would sort after "100" as text; an equal time is accepted too.
    if (!reply || !cached || !reply->t || !cached->t) return false;
    return integerValue(*reply->t) < integerValue(*cached->t);
}
}  // namespace

Ref<ZVFriendRootVc> ZVFriendRootVc::me() {
    return std::static_pointer_cast<ZVFriendRootVc>(
        std::static_pointer_cast<NSObject>(shared_from_this()));
}

ZVFriendRootVc::~ZVFriendRootVc() {
    NSNotificationCenter::defaultCenter()->removeObserver(this);
}

void ZVFriendRootVc::init() {
    ZVBasicVc::init();
    nuRead_ = 0;
    // The notification centre keeps the blocks, so a strong reference in them would stop the
    // destructor, which removes them, from running.
    const Weak<ZVFriendRootVc> weakSelf = me();
    // On the next turn of the main loop: the tab bar is made inside the
    // launch, before the launch observes token failures, and a refused
    // session must still bring back the login screen.
    Dispatch::async([weakSelf] {
        // This call needs no screen and is made even if it is gone by then; the count does need
        // one.
        ZVFriendListArarryModel::onlyGetFriendListData();
        if (auto self = weakSelf.lock()) self->getNnReadMsg();
    });
    auto center = NSNotificationCenter::defaultCenter();
    // One change refreshes two things: the count here, the list in the next observer. In a burst
    // the list requests are folded together by getFriendListData, while the count is asked for
    // again at each change.
    center->addObserver(weakSelf, kChangeFriends, nullptr, [weakSelf](const NSNotification&) {
        if (auto self = weakSelf.lock()) self->getNnReadMsg();
    });
    center->addObserver(weakSelf, kChangeFriends, nullptr, [weakSelf](const NSNotification&) {
        if (auto self = weakSelf.lock()) self->getFriendListData();
    });
}

void ZVFriendRootVc::viewDidLoad() {
    ZVBasicVc::viewDidLoad();
    navigationItem()->setTitle("佐友");
    const auto self = me();

    moreButton_ = UIButton::buttonWithType(UIButtonType::System);
    moreButton_->setImage(UIImage::imageNamed("iocn_friend_more"), UIControlState::Normal);
    moreButton_->sizeToFit();
    moreButton_->addTarget(self, &ZVFriendRootVc::moreClicked, UIControlEvents::TouchUpInside);
    auto item = alloc<UIBarButtonItem>();
    item->initWithCustomView(moreButton_);
    navigationItem()->setRightBarButtonItem(item);

    headView_ = alloc<ZVRootListHeadView>();
    headView_->initWithTitleAr({"新的佐友", "标签"}, {"icon_adds_friends", "icon_baioq_friends"});
    const Weak<ZVFriendRootVc> weakSelf = self;
    // Index 0 is the search, so the two titles above answer as 1 and 2.
    headView_->setBlock([weakSelf](uint64_t index, uint64_t) {
        auto me = weakSelf.lock();
        if (!me) return;
        if (index == 0) {
            me->pushVcWith(4, nullptr);
        } else if (index == 1) {
            // The count is dropped in advance; on return viewWillAppear redraws the badge from it,
            // and the reply of getNnReadMsg then puts in the current number.
            me->nuRead_ = 0;
            ZVOpeners::shared().ZVAddNewFriendVc.pushFromVC(me, JsonValue(), 0, [] {});
        } else if (index == 2) {
            if (auto tags = ZVOpeners::shared().ZVUserTagVc.make())
                if (auto nav = me->navigationController()) nav->pushViewController(tags, true);
        }
    });

    mainView_ = alloc<ZVRootListView>();
    mainView_->initWithFrame(CGRectMake(0, 0, zv::screenWidth(), zvfriends::tabListHeight()),
                             headView_, 0, [weakSelf](const Ref<RXJSONModel>& record) {
                                 if (auto me = weakSelf.lock()) me->pushVcWith(0, record);
                             });
    mainView_->setRemarksBlock([weakSelf](const Ref<RXJSONModel>& record, const std::string&) {
        if (auto me = weakSelf.lock()) me->pushVcWith(1, record);
    });
    refresh_ = RefreshHeader::headerWithAction([weakSelf] {
        if (auto me = weakSelf.lock()) me->getFriendListData();
    });
    refresh_->attach(mainView_);
    view()->addSubview(mainView_);

    // The indicator stays over the cached rows until handleFriendList hides it; the request itself
    // starts in viewWillAppear, which follows the loading.
    RXHUD::showLoadingOn(view());
    addOldata();
}

void ZVFriendRootVc::viewWillAppear(bool animated) {
    ZVBasicVc::viewWillAppear(animated);
    if (auto tabs = tabBarController()) tabs->tabBar()->setHidden(false);
    getFriendListData();
    // No push announces a waiting request: ask each time the tab shows.
    getNnReadMsg();
    // Draws the count known so far, as the reply to the request above comes later.
    reloadNureadView();
}

const Ref<ZVListBottomNumberLa>& ZVFriendRootVc::bottomLa() {
    if (!bottomLa_) {
        bottomLa_ = alloc<ZVListBottomNumberLa>();
        bottomLa_->init();
    }
    return bottomLa_;
}

void ZVFriendRootVc::addOldata() {
    auto cached = ZVFriendListArarryModel::getData();
    if (!cached || !mainView_) return;
    mainView_->reloadViewDataWith({cached->dataAr.begin(), cached->dataAr.end()});
}

void ZVFriendRootVc::getFriendListData() {
    // One request runs at a time, and calls made meanwhile leave a single mark: three calls during
    // a running fetch lead to one more fetch, not three. handleFriendList must therefore clear
    // fetching_ on success and failure alike, or the list would stop updating.
    if (fetching_) {
        fetchAgain_ = true;
        return;
    }
    fetching_ = true;
    auto cached = cachedList();
    JsonValue params = JsonValue::object();
    // Without a cached time the body stays an empty object.
    if (cached && cached->t) {
        params["time"] = *cached->t;
        myMo_ = cached;
    }
    // Held strongly, unlike in getNnReadMsg: the reply is still merged and saved to the cache if
    // the screen has been dropped meanwhile.
    const auto self = me();
    alloc<ZVFriendListReuqest>()->post(
        params, [self](const Ref<VSAResult>& result) { self->handleFriendList(result); });
}

void ZVFriendRootVc::handleFriendList(const Ref<VSAResult>& result) {
    fetching_ = false;
    // A reply before the view loaded builds it first, as its loading would.
    view();
    RXHUD::hideHUDForView(view(), true);
    auto reply = zvfriends::replyOf<ZVFriendListArarryModel>(result);
    if (zvfriends::succeeded(reply)) {
        // Read the cache again: another fetch may have saved meanwhile.
        auto cached = cachedList();
        if (olderThanCache(reply, cached)) {
            LOG_INFO("friends: an older list reply left the cache as it was");
        } else {
            // The reply turns into the full list: its records are merged with the cached ones, and
            // its own time is saved with them, to be sent by the next fetch. In the other branch
            // myMo_ stays as it was and is shown again below.
            reply->dataAr = ZVFriendListArarryModel::modelArarryWith(
                cached ? cached->dataAr : std::vector<Ref<ZVFriendListModel>>{}, reply->dataAr);
            myMo_ = reply;
            myMo_->saveData();
        }
        // Blocked friends and those with status "0" are left out of the view but not of the cache,
        // from which ZVBlackListVc reads the blocked ones. Of 120 records with 3 blocked and 2
        // others of status "0", 115 are shown and counted in the footer.
        std::vector<Ref<ZVFriendListModel>> shown;
        if (myMo_)
            for (const auto& r : myMo_->dataAr)
                if (r && r->is_blacklist != "1" && r->status != "0") shown.push_back(r);
        showFriends(shown);
    } else {
        zvfriends::showFailure(result, reply, view());
    }
    // The mark is cleared before the new fetch so that calls during it can set it again. Returning
    // here leaves the refresh header turning until the last fetch of the series ends.
    if (fetchAgain_) {
        fetchAgain_ = false;
        getFriendListData();
        return;
    }
    if (refresh_) refresh_->endRefreshing();
}

Ref<ZVFriendListArarryModel> ZVFriendRootVc::cachedList() {
    // Decoding thousands of cached friends is the dearest step of a reply;
    // a burst of changes asks for the list again and again in between two
    // saves. The store stamps each write of the key, so the last decode is
    // reused while the stamp (read before the value: a write in between only
    // makes the next call decode again) and the signed-in store stay the same.
    auto cache = JTCache::sharedCache();
    const void* store = cache ? cache->myCache().get() : nullptr;
    const uint64_t stamp = cache ? cache->generation(JTCacheKeys::kFriendDataKey) : 0;
    // A stamp of 0, which a missing cache also gives, forces a decode. The store pointer is
    // compared and not followed. Callers share the object returned here, so a change to it shows
    // up in later calls until the next decode.
    if (decoded_ && stamp != 0 && stamp == decodedAt_ && store == decodedStore_) return decoded_;
    decoded_ = ZVFriendListArarryModel::getData();
    decodedAt_ = stamp;
    decodedStore_ = store;
    return decoded_;
}

void ZVFriendRootVc::showFriends(const std::vector<Ref<ZVFriendListModel>>& shown) {
    // mainView_ exists by now because handleFriendList calls view() first.
    mainView_->reloadViewDataWith({shown.begin(), shown.end()});
    bottomLa()->setText(std::to_string(shown.size()) + "位佐友");
    mainView_->setTableFooterView(bottomLa());
}

void ZVFriendRootVc::getNnReadMsg() {
    const Weak<ZVFriendRootVc> weakSelf = me();
    alloc<ZVNewFriendListReuqset>()->post(
        ZVNewFriendListModel::synchronisationBody(), [weakSelf](const Ref<VSAResult>& result) {
            auto self = weakSelf.lock();
            if (!self) return;
            auto reply = zvfriends::replyOf<ZVNewFriendListModel>(result);
            if (!zvfriends::succeeded(reply)) return;
            // The badge number is the count of records in this reply; a failed request leaves the
            // former number standing.
            self->nuRead_ = int64_t(reply->dataAr.size());
            self->reloadNureadView();
        });
}

void ZVFriendRootVc::reloadNureadView() {
    // The count asked for in init may arrive before the view loads, when there is no header yet;
    // the badge can be set regardless.
    if (headView_) headView_->numberItme(0, nuRead_);
    auto nav = navigationController();
    if (!nav) return;
    // An unset value takes the badge off. 1 to 99 appear as digits, and 100 becomes "99+".
    std::optional<std::string> badge;
    if (nuRead_ >= 1) badge = nuRead_ < 100 ? std::to_string(nuRead_) : std::string("99+");
    nav->tabBarItem()->setBadgeValue(badge);
}

void ZVFriendRootVc::pushVcWith(uint64_t kind, const Ref<RXJSONModel>& record) {
    auto& openers = ZVOpeners::shared();
    const auto self = me();
    // Kinds: 0 a friend's detail, 1 his remark, 2 deleting in bulk, 3 adding by number, 4 the
    // search. Kinds 0 and 1 use the record, the others ignore it, and an unknown kind does
    // nothing.
    switch (kind) {
        case 0:
            openers.ZVUserInforDetailVc.pushFromVC(
                self, std::dynamic_pointer_cast<ZVFriendListModel>(record),
                [](const std::string&) {});
            break;
        case 1: {
            auto person = std::dynamic_pointer_cast<ZVFriendListModel>(record);
            if (!person) return;
            // The block holds the record itself, so the new remark lands in the same object the
            // list was given, without a save here.
            openers.ZVSettingTagRemarksVc.pushFromVC(
                self, {}, person->user_alias.value_or(""), person->user_id.value_or(""), 1,
                [person](const std::string& remark, const ZVOpeners::Records&) {
                    person->user_alias = remark;
                });
            break;
        }
        case 2:
            // Hands over the whole list, blocked friends included, as a
            // Ref<ZVFriendListArarryModel> that the receiver must cast back to.
            openers.ZVFriendDeleteVc.pushFromVC(self, std::any(myMo_), 0, [](const std::any&) {});
            break;
        case 3:
            openers.ZVCreatZvGroupVc.pushFromVC(self, JsonValue(), 1);
            break;
        case 4:
            // This opener makes the screen without pushing it, so the push is done here; no screen
            // or no navigation controller means nothing opens.
            if (auto search = openers.ZVMainSearchVc.make())
                if (auto nav = navigationController()) nav->pushViewController(search, true);
            break;
        default:
            break;
    }
}

void ZVFriendRootVc::moreClicked() {
    auto menu = alloc<ZVMoreView>();
    const Weak<ZVFriendRootVc> weakSelf = me();
    menu->initWithDataArrary({"添加佐友", "批量删除好友"},
                             [weakSelf](int32_t index, const Ref<NSObject>&) {
                                 auto self = weakSelf.lock();
                                 if (!self) return;
                                 // The menu's order decides the kind: the first entry is 3, the
                                 // other is 2, so a third entry would need its own case.
                                 self->pushVcWith(index == 0 ? 3 : 2, nullptr);
                             });
    zvfriends::addToFirstWindow(menu);
}
