/*
 * Shows one friend's chat settings: a header, switches for mute and top, and a row that clears the
 * chat history. Each appearance synchronises the friend list, saves the merge and looks the friend
 * up again by userId_ to fill model_, which the header and the rows read. A switch writes its flag
 * into model_ at once, posts it and takes it back if the request fails; success also copies the
 * flags to the conversation. updating_ allows one such change at a time. Clearing goes to the
 * server first and deletes local messages after it agrees.
 */
#include "PhoneClient/Modules/Chat/C/Side/ZVChatFriendUserInforVc.h"

#include "Foundation/NSNotificationCenter.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVContactRequests.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVDetermineFriend.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBChatManager.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBMSGConversation.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UITabBar.h"
#include "UIKit/UITabBarController.h"
#include "UIKit/UIWindow.h"
#include "app/Base/ZVOpeners.h"
#include "app/Base/ZVReplies.h"
#include "app/Base/ZVScreenScale.h"
#include "modules/friends/Model/ZVFriendRequests.h"
#include "modules/me/Views/ZVMeRootHeadView.h"
#include "modules/me/Views/ZVPrivateSettingCell.h"
#include "ui/Category/UIColorHex.h"
#include "ui/ZVShowBoxView/ZVShowBoxView.h"

using zv::s;

namespace {
// Posted after the local messages have been deleted; observers must register under exactly this
// string.
constexpr const char* kRemoveMessage = "kRemoveMessage";

// Gives null when there is no application object or it has no window, so callers must check;
// front() on an empty list would be undefined.
Ref<UIWindow> firstWindowOfApp() {
    auto app = UIApplication::existingApplication();
    return app && !app->windows().empty() ? app->windows().front() : nullptr;
}
}  // namespace

// Callable once a Ref owns the screen; the callbacks below turn the result into weak pointers.
Ref<ZVChatFriendUserInforVc> ZVChatFriendUserInforVc::me() {
    return std::static_pointer_cast<ZVChatFriendUserInforVc>(
        std::static_pointer_cast<NSObject>(shared_from_this()));
}

// Returns the screen even when there was no navigation controller to push it on; the caller then
// holds the sole reference shown here.
Ref<ZVChatFriendUserInforVc> ZVChatFriendUserInforVc::pushFromVC(const Ref<UIViewController>& from,
                                                                 const std::string& userId) {
    auto vc = alloc<ZVChatFriendUserInforVc>();
    vc->init();
    // The id is all the screen starts with. model_ is filled later by reloadViews(), so the code
    // that can run earlier checks it for null.
    vc->userId_ = userId;
    if (from && from->navigationController())
        from->navigationController()->pushViewController(vc, true);
    return vc;
}

void ZVChatFriendUserInforVc::viewDidLoad() {
    ZVBasicVc::viewDidLoad();
    navigationItem()->setTitle(kTitle);
    const CGFloat W = zv::screenWidth(), H = zv::screenHeight();
    const auto self = me();

    headView_ = alloc<ZVMeRootHeadView>();
    headView_->initWithFrame(CGRectMake(0, 0, W, s(125)));
    headView_->markLa()->setHidden(true);
    headView_->im()->setHidden(false);
    // This screen owns the header view, so its block must not own the screen in return.
    const Weak<ZVChatFriendUserInforVc> weak = self;
    headView_->setBlock([weak](const std::string&) {
        auto vc = weak.lock();
        // Taps on the header do nothing until a record has been found.
        if (!vc || !vc->model_) return;
        ZVOpeners::shared().ZVUserInforDetailVc.pushFromVC(vc, vc->model_,
                                                           [](const std::string&) {});
    });

    myTableView_ = alloc<UITableView>();
    // The height left below the top part: 812 - 88 = 724, or 667 - 64 = 603. The head view is the
    // table's own header and scrolls with the rows.
    myTableView_->initWithFrame(CGRectMake(0, 0, W, H - (H >= 812 ? 88 : 64)),
                                UITableViewStyle::Plain);
    myTableView_->setSeparatorStyle(UITableViewCellSeparatorStyle::None);
    myTableView_->setDelegate(Weak<UITableViewDelegate>(self));
    myTableView_->setDataSource(Weak<UITableViewDataSource>(self));
    myTableView_->registerClassForCellReuseIdentifier(ZVPrivateSettingCell::classInfo(),
                                                      ZVPrivateSettingCell::kIdentifier);
    myTableView_->setTableHeaderView(headView_);
    view()->addSubview(myTableView_);
}

void ZVChatFriendUserInforVc::viewWillAppear(bool animated) {
    ZVBasicVc::viewWillAppear(animated);
    if (auto tabs = tabBarController()) tabs->tabBar()->setHidden(true);
    // Runs on each appearance and not just on load, so returning from the detail screen fetches
    // the data again.
    getDataList();
}

void ZVChatFriendUserInforVc::getDataList() {
    const Weak<ZVChatFriendUserInforVc> weak = me();
    alloc<ZVFriendListReuqest>()->post(
        ZVFriendListArarryModel::synchronisationBody(), [weak](const Ref<VSAResult>& result) {
            auto reply = zv::replyOf<ZVFriendListArarryModel>(result);
            if (zv::succeeded(reply)) {
                // The cache is kept up to date even when the screen has gone.
                auto cached = ZVFriendListArarryModel::getData();
                // The reply is merged into the cached list instead of replacing it; with no cache
                // the merge starts from an empty list. The result is saved before reloadViews()
                // looks the friend up.
                reply->dataAr = ZVFriendListArarryModel::modelArarryWith(
                    cached ? cached->dataAr : std::vector<Ref<ZVFriendListModel>>{}, reply->dataAr);
                reply->saveData();
            }
            auto self = weak.lock();
            if (!self) return;
            // On failure the cache was not touched, and the rows keep what they showed before.
            if (!zv::succeeded(reply)) {
                zv::showFailure(result, reply, self->view());
                return;
            }
            self->reloadViews();
        });
}

void ZVChatFriendUserInforVc::reloadViews() {
    // An unknown id leaves model_ and the rows unchanged and just shows the message.
    auto record = ZVDetermineFriend::getFriendInforWith(userId_);
    if (!record) {
        zv::toast(kNoFriend, view());
        return;
    }
    // A change still on its way keeps the record it changed: the switch
    // shows that record's flags until the reply decides them.
    if (!updating_) model_ = record;
    // model_ is set here in both cases: it was assigned just above, or updating_ is true, which
    // takes a change made on an existing record.
    const std::string alias = model_->user_alias.value_or("");
    // An alias that is missing or empty gives way to the user name, which feeds both the name
    // label and the head label.
    chengHeaderWith(model_->user_id.value_or(""),
                    alias.empty() ? model_->user_name.value_or("") : alias,
                    model_->zv_id.value_or(""));
    myTableView_->reloadData();
}

void ZVChatFriendUserInforVc::chengHeaderWith(const std::string& userId,
                                              const std::string& userName,
                                              const std::string& zvId) {
    headView_->headLabel()->relaodDataWith(userName, userId);
    headView_->nameLabel()->setText(userName);
    CGRect frame = headView_->nameLabel()->frame();
    // Moves the name vertically and keeps the x position and size it already had.
    frame.origin.y = s(22);
    headView_->nameLabel()->setFrame(frame);
    headView_->detailsLabel()->setText(std::string("佐维号: ") + zvId);
    headView_->markLa()->setHidden(true);
    headView_->im()->setHidden(false);
}

int64_t ZVChatFriendUserInforVc::numberOfRowsInSection(UITableView&, int64_t section) {
    // Section 0 has mute as row 0 and top as row 1. cellForRowAtIndexPath() and switchChanged()
    // both choose the flag by this row number, so the order must stay the same in both.
    return section == 0 ? 2 : 1;
}

Ref<UITableViewCell> ZVChatFriendUserInforVc::cellForRowAtIndexPath(UITableView& table,
                                                                    const NSIndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<ZVPrivateSettingCell>(
        table.dequeueReusableCellWithIdentifier(ZVPrivateSettingCell::kIdentifier));
    const int64_t row = indexPath.row;
    if (indexPath.section == 1) {
        cell->titelLabel()->setText(kClearTitle);
        cell->mySwitch()->setHidden(true);
        // Cells are reused, so one that showed a switch row may still carry that row's block;
        // clearing it keeps this row from changing a setting.
        cell->setBlock({});
        return cell;
    }
    cell->titelLabel()->setText(row == 0 ? kMuteTitle : kTopTitle);
    cell->mySwitch()->setHidden(false);
    std::string flag;
    // A missing flag reads as "0" and a missing record as an empty text; both leave the switch
    // off, since just "1" turns it on.
    if (model_) flag = (row == 0 ? model_->is_mute : model_->is_top).value_or("0");
    cell->mySwitch()->setOn(flag == "1");
    // Locked while a request is running and unlocked by the reload that follows its reply.
    cell->mySwitch()->setUserInteractionEnabled(!updating_);
    const Weak<ZVChatFriendUserInforVc> weak = me();
    // The row number is captured because the cell does not pass it; the weak pointer avoids a
    // cycle through table, cell and block.
    cell->setBlock([weak, row](const std::string& value) {
        if (auto self = weak.lock()) self->switchChanged(row, value);
    });
    return cell;
}

std::optional<CGFloat> ZVChatFriendUserInforVc::heightForHeaderInSection(UITableView&,
                                                                         int64_t section) {
    return section == 0 ? 0 : 24;
}

std::optional<Ref<UIView>> ZVChatFriendUserInforVc::viewForHeaderInSection(UITableView&,
                                                                           int64_t section) {
    if (section == 0) return std::nullopt;
    auto v = alloc<UIView>();
    v->initWithFrame(CGRectMake(0, 0, zv::screenWidth(), 21));
    v->setBackgroundColor(ColorWithHexString("#F5F5F9"));
    return v;
}

void ZVChatFriendUserInforVc::didSelectRowAtIndexPath(UITableView& table,
                                                      const NSIndexPath& indexPath) {
    table.deselectRowAtIndexPath(indexPath, true);
    // Without a record there is no user id to find the chat room with, so the row stays inactive.
    if (indexPath.section == 1 && model_) showClearBox();
}

void ZVChatFriendUserInforVc::switchChanged(int64_t row, const std::string& value) {
    if (updating_) {
        // Not in effect: a change is on its way.
        myTableView_->reloadData();
        return;
    }
    if (!model_) {
        zv::toast(kNoFriend, view());
        myTableView_->reloadData();  // the switch shows the flag in effect again
        return;
    }
    // A reference into the record, so the assignment below changes model_ itself. That has to
    // happen before chengUserSetting(), which builds the request from model_. For example, is_mute
    // "0" with value "1" sends "1", and a failed reply puts "0" back.
    RXText& flag = row == 0 ? model_->is_mute : model_->is_top;
    // Copies the optional as a whole, so a flag that was absent becomes absent again on undo, not
    // "0".
    const RXText before = flag;
    flag = value;
    const Weak<ZVFriendListModel> record = model_;
    chengUserSetting([record, row, before] {
        if (auto r = record.lock()) (row == 0 ? r->is_mute : r->is_top) = before;
    });
}

// Sends the current settings of model_ and calls undo if the server does not accept them. model_
// must not be null, and no other change may be running.
void ZVChatFriendUserInforVc::chengUserSetting(std::function<void()> undo) {
    JsonValue body = JsonValue::object();
    // Both flags and the alias are sent, not just the one that changed; fields without a value are
    // left out.
    if (model_->is_mute) body["is_mute"] = *model_->is_mute;
    if (model_->is_top) body["is_top"] = *model_->is_top;
    if (model_->user_id) body["user_id"] = *model_->user_id;
    if (model_->user_alias) body["user_alias"] = *model_->user_alias;
    // Set before the reload, because the cells read it to lock their switches.
    updating_ = true;
    myTableView_->reloadData();
    const Weak<ZVChatFriendUserInforVc> weak = me();
    // undo holds the record weakly. This strong reference in the completion keeps it alive, so the
    // old flag can be restored even after the screen has closed.
    const Ref<ZVFriendListModel> record = model_;
    alloc<ZVUpDateFriendInforRequest>()->post(
        body, [weak, record, undo = std::move(undo)](const Ref<VSAResult>& result) {
            auto reply = zv::replyOf<RXJSONResponse>(result);
            auto self = weak.lock();
            if (!zv::succeeded(reply)) {
                // Runs before the check for the screen: the record may be used elsewhere and must
                // not keep a value the server refused.
                undo();
                if (!self) return;
                self->updating_ = false;
                self->myTableView_->reloadData();
                zv::showFailure(result, reply, self->view());
                return;
            }
            if (!self) return;
            // Cleared before the reload, or the switches would be drawn locked again.
            self->updating_ = false;
            // model_ is still the record that was changed, because reloadViews() does not replace
            // it while updating_ is true.
            self->applyToConversation();
            self->myTableView_->reloadData();
        });
}

void ZVChatFriendUserInforVc::applyToConversation() {
    auto manager = KBChatManager::sharedManager();
    const std::string room = manager->getChatRoomForUserID(model_->user_id.value_or(""));
    auto conversation = manager->getConversationForChatRoom(room);
    // A friend without a conversation has nothing to bring up to date.
    if (!conversation) return;
    conversation->is_mute = model_->is_mute;
    conversation->is_top = model_->is_top;
    const std::string alias = model_->user_alias.value_or("");
    // An empty alias keeps the present title instead of blanking it.
    if (!alias.empty()) conversation->title = alias;
    (void)manager->updateConversation(conversation);
    // These two calls run whatever updateConversation() returned.
    manager->replaceItem(conversation);
    manager->updateAllConversation();
}

void ZVChatFriendUserInforVc::showClearBox() {
    auto box = alloc<ZVShowBoxView>();
    box->initWithTitle(std::string(kClearPrompt), std::string("取消"), std::string("确认"));
    const Weak<ZVChatFriendUserInforVc> weak = me();
    box->setBlock([weak](const std::string& button) {
        // Only the confirm button goes on; any other answer leaves the history alone.
        if (button != ZVShowBoxView::kRight) return;
        if (auto self = weak.lock()) self->clearHistory();
    });
    // Added to the window, not to this view, so the box also covers the navigation bar. Without a
    // window no question appears and nothing is cleared.
    if (auto window = firstWindowOfApp()) window->addSubview(box);
}

void ZVChatFriendUserInforVc::clearHistory() {
    if (!model_) return;
    // Worked out now and captured by value, so the completion can delete the local messages
    // without the screen or its record.
    const std::string room =
        KBChatManager::sharedManager()->getChatRoomForUserID(model_->user_id.value_or(""));
    const Weak<ZVChatFriendUserInforVc> weak = me();
    alloc<ZVGroupListDeleteReuqest>()->post(
        JsonValue{{"chatrooms", JsonValue::array({room})}},
        [weak, room](const Ref<VSAResult>& result) {
            auto reply = zv::replyOf<RXJSONResponse>(result);
            auto self = weak.lock();
            if (!zv::succeeded(reply)) {
                // The server keeps the history, so the device keeps it too.
                if (self) zv::showFailure(result, reply, self->view());
                return;
            }
            // Reached after the server has agreed, and carried out even if the screen has closed
            // meanwhile.
            auto conversation = KBMSGConversation::groupConversationWithGroupId(room);
            // A conversation that is not found counts as a failed clear, just like a failed
            // deletion; in both cases no notification is sent.
            if (!conversation || !conversation->deleteAllMessages()) {
                if (self) zv::toast(kClearFailed, self->view());
                return;
            }
            // Carries no object, so observers learn that messages were removed but not from which
            // room.
            NSNotificationCenter::defaultCenter()->postNotificationName(kRemoveMessage, nullptr);
        });
}
