/*
 * Runs one chat screen, from opening it for a conversation record or an id to laying out its
 * message table and input bar. pushFromVC settles the conversation and the view model before the
 * push, because loading and appearing read both. Loading builds the views and subscribes to
 * notifications; appearing refreshes the title, the shared chat context and the push registration.
 * Keyboard and panel changes write barBottom_ and barHeight_, from which layoutBar places the bar
 * and the table. Several chat screens can be alive at once, so some handlers check the room or the
 * front position before they act.
 */
#include "PhoneClient/Modules/Chat/C/ZVChatVc.h"

#include <algorithm>

#include "Foundation/NSCharacterSet.h"
#include "Foundation/NSURLPercentEncoding.h"
#include "Kits/Logging/LogFacade.h"
#include "Kits/Observation/ObservationController.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVDetermineFriend.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVFriendListModel.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVGroupListModel.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBChatManager.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBMSGConversation.h"
#include "PhoneClient/Modules/Chat/M/Current/KBChatUtManage.h"
#include "PhoneClient/Modules/Chat/M/Members/KBChatGroupManager.h"
#include "PhoneClient/Modules/Chat/M/Members/ZVGroupItemsDatModel.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBChatBaseMessage.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBChatCell/KBChatCellNibs.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBChatExpressionNotification.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBChatExpressionView.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBChatOtherView.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/QELAudio/QELAudioPlayer/QELAudioPlayer.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/QELAudio/QELAudioRecorder/QELAudioRecorder.h"
#include "modules/money/Model/KBAllowTransRequest.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBChatTextParser.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBChatViewModel.h"
#include "UIKit/Image/UIImage.h"
#include "UIKit/NSValueCGRect.h"
#include "UIKit/Text/UIFont.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIKeyboard.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITabBar.h"
#include "UIKit/UITabBarController.h"
#include "UIKit/UITableView.h"
#include "UIKit/UIWindow.h"
#include "Vessa/Networking/Session/KBAccountGetModel.h"
#include "app/Base/ZVOpeners.h"
#include "modules/groups/Model/ZVGroupItemDataReuqest.h"
#include "ui/Category/UIColorHex.h"
#include "ui/RXUIManage/RXUIManage.h"

namespace {

// Letters, digits, "_" and "-", at least one: what a message table's name
// may hold.
bool isTableNameSafe(const std::string& id) {
    if (id.empty()) return false;
    // The test is on plain ASCII bytes and ignores the locale: "12_a-9" passes, while a space, a
    // quote or any byte of a multi-byte UTF-8 character fails the whole id.
    return std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-';
    });
}

// Gives "" when no account data is stored. privateRoom then returns the target id alone, and
// groupUserLevel looks for a member with an empty id.
std::string ownUserId() {
    auto me = KBAccountGetModel::getData();
    return me ? me->user_id.value_or("") : std::string();
}

// The names the chat screen observes, all removed at release.
constexpr const char* kObservedNames[] = {UIKeyboardWillChangeFrameNotification,
                                          ZVChatVc::kOtherItemNotice,
                                          kKBChatExpressionNotification,
                                          kKBChatMessageClickedNotification,
                                          kKBMNChatOtherItemPushNotification,
                                          ZVChatVc::kRemoveMessageNotice,
                                          ZVChatVc::kVideoDownloadNotice,
                                          ZVChatVc::kResendNotice,
                                          kFriendUpdated};

}  // namespace

// ---- Head view ----

void KBChatVcHeadView::initWithFrame(CGRect frame) {
    UIView::initWithFrame(frame);
    nameLabel = alloc<UILabel>();
    nameLabel->init();
    nameLabel->setFont(UIFont::systemFontOfSize(12));
    nameLabel->setTextColor(ColorWithHexString("#666666"));
    nameLabel->setTextAlignment(NSTextAlignment::Center);
    nameLabel->setBackgroundColor(ColorWithHexString("#E5E5E5"));
    nameLabel->layer()->setCornerRadius(11);
    nameLabel->setClipsToBounds(true);
    nameLabel->setText(kCaption);
    addSubview(nameLabel);
}

void KBChatVcHeadView::layoutSubviews() {
    UIView::layoutSubviews();
    // The pill is as wide as its text but not wider than the view, and centred: in a view 320
    // wide, a text of 200 starts at x = 60, and a text of 400 is cut to 320 at x = 0.
    const CGSize natural = nameLabel->sizeThatFits(CGSizeMake(bounds().size.width, kPillHeight));
    const CGFloat width = std::min(natural.width, bounds().size.width);
    nameLabel->setFrame(CGRectMake((bounds().size.width - width) / 2,
                                   (bounds().size.height - kPillHeight) / 2, width, kPillHeight));
}

// Swaps the caption for plain text without the grey pill. The label's width is worked out from its
// text in layoutSubviews, so a new layout has to be requested here.
void KBChatVcHeadView::cofigGroupSendText(const std::string& text) {
    nameLabel->setText(text);
    nameLabel->setBackgroundColor(UIColor::clearColor());
    nameLabel->setTextColor(ColorWithHexString("#666666"));
    setNeedsLayout();
}

// ---- Opening ----

std::string ZVChatVc::privateRoom(const std::string& ownId, const std::string& targetId) {
    // Both sides must arrive at the same room, so the smaller id goes first whoever asks: "1001"
    // and "1002" give "10011002" from either end. The comparison is by text, not by number: "10"
    // sorts before "9", so that pair gives "109". Changing the order would split the two sides
    // into different rooms.
    return targetId < ownId ? targetId + ownId : ownId + targetId;
}

// Accepts exactly two types in requestParams, a Ref<KBMSGConversation> or a std::string. Anything
// else, a const char* included, leaves the conversation null and is refused below. A null record
// takes the same way out.
Ref<ZVChatVc> ZVChatVc::pushFromVC(const Ref<UIViewController>& from, const std::any& requestParams,
                                   std::function<void()> success) {
    auto vc = alloc<ZVChatVc>();
    vc->init();
    Ref<KBMSGConversation> conversation;
    if (const auto* record = std::any_cast<Ref<KBMSGConversation>>(&requestParams)) {
        conversation = *record;
        if (conversation) {
            vc->setTitle(conversation->title.value_or(""));
            vc->foId = conversation->mapping_key.value_or("");
        }
    } else if (const auto* id = std::any_cast<std::string>(&requestParams)) {
        vc->foId = *id;
        std::string room = *id;
        // The length decides the kind of id. Up to 8 characters it is a user id, and the room is
        // built from it and the own id; a longer one is used as the room itself. foId keeps the id
        // as it was passed in either case.
        if (id->size() <= 8) {
            vc->setTitle(*id);
            room = privateRoom(ownUserId(), *id);
        }
        // The room names the chat's message table.
        if (isTableNameSafe(*id) && isTableNameSafe(room)) {
            // Reached only with a checked name, so an unsuitable id never gets as far as this
            // lookup. The title found here replaces the id shown so far, and a conversation
            // without a title leaves it empty.
            conversation = KBMSGConversation::groupConversationWithGroupId(room);
            if (conversation) vc->setTitle(conversation->title.value_or(""));
        }
    }
    // This check also covers a record passed in directly, whose room has not been tested yet. On
    // refusal nothing is pushed and success is not called.
    if (!conversation || !isTableNameSafe(conversation->chatroom.value_or(""))) {
        LOG_WARNING("聊天目标不可用，未打开聊天");
        return nullptr;
    }
    // Set before the push: viewDidLoad and viewWillAppear take the room and the conversation type
    // from here, and the table takes its rows from the view model.
    vc->conversation = conversation;
    vc->setChatViewModel(KBChatTest::initWithRoom(conversation));
    vc->block = std::move(success);
    // Without a navigation controller the screen is not shown, but it is still returned to the
    // caller.
    if (auto nav = from ? from->navigationController() : nullptr) nav->pushViewController(vc, true);
    return vc;
}

std::string ZVChatVc::chatRoom() const {
    return conversation ? conversation->chatroom.value_or("") : std::string();
}

void ZVChatVc::setChatViewModel(const Ref<KBChatViewModel>& model) {
    chatViewModel_ = model;
    if (!model) return;
    // weakFrom(this).lock() needs a shared owner, so this must run after alloc, not from a
    // constructor. The same holds for the other places that hand this screen out as a delegate.
    model->chatController = std::static_pointer_cast<KBChatCellDelegate>(weakFrom(this).lock());
    tableView()->setDataSource(std::static_pointer_cast<UITableViewDataSource>(model));
}

int64_t ZVChatVc::chatMode() const {
    return chatViewModel_ ? chatViewModel_->chatMode : 0;
}

// Builds the table on first use, which may be before the view loads, since setChatViewModel
// already asks for it. A model that is set by then becomes the data source here; a later one is
// attached by setChatViewModel.
const Ref<UITableView>& ZVChatVc::tableView() {
    if (tableView_) return tableView_;
    tableView_ = alloc<UITableView>();
    tableView_->initWithFrame(CGRectZero, UITableViewStyle::Plain);
    tableView_->setDelegate(std::static_pointer_cast<UITableViewDelegate>(weakFrom(this).lock()));
    if (chatViewModel_)
        tableView_->setDataSource(std::static_pointer_cast<UITableViewDataSource>(chatViewModel_));
    tableView_->setSeparatorStyle(UITableViewCellSeparatorStyle::None);
    KBChatCellNibs::registerCells(*tableView_);
    tableView_->setRowHeight(66);
    // Rows size themselves from their content; 250 is just the estimate the table works with until
    // a row has been measured.
    tableView_->setEstimatedRowHeight(250);
    tableView_->setRowHeight(UITableViewAutomaticDimension);
    return tableView_;
}

ZVChatVc::~ZVChatVc() {
    // The member store follows the chat shown last: clear it only while it
    // still holds this chat's members.
    const std::string room = chatRoom();
    auto members = KBChatGroupManager::sharedManager();
    if (members && !room.empty() && members->chatroom() == room) members->clearSql();
    auto center = NSNotificationCenter::defaultCenter();
    // A name newly observed in observeNotifications belongs in kObservedNames too, or it is not
    // removed here. kFriendUpdated is on that list for all chats, though only chats of type 1
    // subscribe to it.
    for (const char* name : kObservedNames) center->removeObserver(this, name, nullptr);
    LOG_INFO("%s释放", room.c_str());
}

// ---- Life cycle ----

void ZVChatVc::viewDidLoad() {
    ZVBasicVc::viewDidLoad();
    // Type 2 is a group: its stored members are loaded first, and loadGroupUser, started from
    // setupUI, later replaces them in group_members and saves them when the server replies.
    if (conversation && conversation->conversationType == 2)
        KBChatGroupManager::sharedManager()->getAllGroupmembersFromDBforChatRoom(chatRoom());
    index = 1;
    // The views come before the layout, because layoutBar returns at once while there is no
    // chatBar. The observers follow both, so their handlers find the bar and the table in place.
    setupUI();
    configLayout();
    observeNotifications();
    atArry.clear();
    setupGestures();
    setupDownRefresh();
    setupVoiceUI();
    ZVFriendListArarryModel::onlyGetFriendListData();
}

void ZVChatVc::observeNotifications() {
    const Weak<ZVChatVc> weakSelf = weakFrom(this).lock();
    auto center = NSNotificationCenter::defaultCenter();
    // Wraps a handler so that it runs only while the screen is alive. The closure holds a weak
    // reference, since a strong one would let the notification center keep the screen from being
    // released.
    auto on = [&](const char* name, std::function<void(ZVChatVc&, const NSNotification&)> fn) {
        center->addObserver(weakSelf, name, nullptr, [weakSelf, fn](const NSNotification& note) {
            if (auto self = weakSelf.lock()) fn(*self, note);
        });
    };
    on(UIKeyboardWillChangeFrameNotification,
       [](ZVChatVc& self, const NSNotification& note) { self.handleKeyboard(note); });
    on(kOtherItemNotice,
       [](ZVChatVc& self, const NSNotification& note) { self.handleOtherItemAction(note); });
    on(kKBChatExpressionNotification,
       [](ZVChatVc& self, const NSNotification& note) { self.handleExpressionChanged(note); });
    on(kKBChatMessageClickedNotification,
       [](ZVChatVc& self, const NSNotification& note) { self.handleMessageClicked(note); });
    on(kKBMNChatOtherItemPushNotification,
       [](ZVChatVc& self, const NSNotification&) { self.handleKeyhiddenKeybord(); });
    on(kRemoveMessageNotice, [](ZVChatVc& self, const NSNotification&) { self.removeMessage(); });
    on(kVideoDownloadNotice,
       [](ZVChatVc& self, const NSNotification&) { self.videoDownloadSuccess(); });
    on(kResendNotice, [](ZVChatVc& self, const NSNotification& note) {
        // A notice whose object is not a chat message gives null here and is ignored.
        auto message = std::dynamic_pointer_cast<KBChatBaseMessage>(note.objectRef());
        // Every chat screen hears the prompt: only the message's own acts.
        if (!message || message->chatRoom != self.chatRoom()) return;
        LOG_INFO("%s", message->description().c_str());
        self.getsendMessage(message);
    });
    if (conversation && conversation->conversationType == 1)
        on(kFriendUpdated,
           [](ZVChatVc& self, const NSNotification& note) { self.friendUpdatedChanged(note); });
}

void ZVChatVc::viewWillAppear(bool animated) {
    ZVBasicVc::viewWillAppear(animated);
    if (auto tabs = tabBarController()) tabs->tabBar()->setHidden(true);
    // Runs on each appearance, not just at load, because it also points the shared chat context at
    // this room again after another chat may have changed it.
    updateTitle();
    // A chat shown again must hear its room's pushes again: another chat
    // screen may have taken the registration meanwhile.
    if (auto self = weakFrom(this).lock()) {
        KBMSGRegisteredConversation registered;
        registered.conversationType = conversation ? conversation->conversationType : 1;
        registered.chatroom = chatRoom();
        KBMessage::shared()->addDelegate(std::static_pointer_cast<KBMSGMessageDelegate>(self),
                                         registered);
    }
    // Each appearance starts with the panels closed and the bar at its lowest height.
    handleKeyhiddenKeybord();
}

// Tells whether this screen is the one in use: on top of its navigation stack and in a window.
// Chat screens further down the stack hear the same broadcast notices and would otherwise act on
// taps meant for the front one.
bool ZVChatVc::isFrontChat() {
    auto nav = navigationController();
    auto window = view()->window();
    return nav && window && nav->topViewController() == weakFrom(this).lock();
}

// ---- Views ----

CGFloat ZVChatVc::bottomInset() const {
    return RXUIManage::sharedManager()->safeAreaInset().bottom;
}

void ZVChatVc::setupUI() {
    setHidesBottomBarWhenPushed(true);
    const Weak<ZVChatVc> weakSelf = weakFrom(this).lock();

    addButton_ = UIButton::buttonWithType(UIButtonType::System);
    addButton_->setImage(UIImage::imageNamed("iocn_friend_more"), UIControlState::Normal);
    addButton_->sizeToFit();
    if (auto self = weakSelf.lock())
        addButton_->addTarget(self, &ZVChatVc::addButtonClicked, UIControlEvents::TouchUpInside);
    auto item = alloc<UIBarButtonItem>();
    item->initWithCustomView(addButton_);
    navigationItem()->setRightBarButtonItem(item);

    chatBar = alloc<KBChatBar>();
    chatBar->initWithFrame(CGRectZero);
    view()->addSubview(chatBar);
    chatBar->textView()->setDelegate(
        std::static_pointer_cast<RichTextViewDelegate>(weakFrom(this).lock()));
    chatBar->setDelegate(std::static_pointer_cast<KBChatBarDelegate>(weakFrom(this).lock()));

    const CGFloat width = UIScreen::mainScreen()->bounds().size.width;
    // Neither panel is added to the view. They are kept ready and become the text view's input
    // view when chatBarShowingViewDidChanged gets 2 or 3.
    faceView = alloc<KBChatExpressionView>();
    faceView->initWithFrame(CGRectMake(0, 0, width, KBChatBar::panelHeight(bottomInset())));
    otherView = alloc<KBChatOtherView>();
    otherView->initWithFrame(CGRectMake(0, 0, width, KBChatBar::panelHeight(bottomInset())), false);

    tableView()->setBackgroundColor(ColorWithHexString("#F7F9FB"));
    view()->addSubview(tableView());

    headView = alloc<KBChatVcHeadView>();
    headView->initWithFrame(CGRectMake(0, 0, width, 40));
    tableView()->setTableHeaderView(headView);

    // The money switches, asked once; a money tile asks again while none
    // has arrived.
    loadAllowTrans();
    if (conversation && conversation->conversationType == 2) loadGroupUser();
}

void ZVChatVc::configLayout() {
    // Both values must be set before layoutBar, which computes the frames from them.
    barHeight_ = KBChatBar::kMinHeight;
    barBottom_ = bottomInset();
    layoutBar();
}

void ZVChatVc::layoutBar() {
    if (!isViewLoaded() || !chatBar) return;
    const CGRect bounds = view()->bounds();
    // Counted up from the lower edge: with a view 800 high, a bottom offset of 34 and a bar of 50,
    // the bar starts at 716 and the table fills 0 to 716. If the keyboard and the bar need more
    // than the view has, barTop goes negative and the table height is held at 0.
    const CGFloat barTop = bounds.size.height - barBottom_ - barHeight_;
    chatBar->setFrame(CGRectMake(0, barTop, bounds.size.width, barHeight_));
    auto table = tableView();
    // A list shown to its end stays at its end when the bar moves or grows.
    const bool atEnd = table->contentOffset().y >= table->maximumContentOffset().y - 1;
    const CGRect frame = CGRectMake(0, 0, bounds.size.width, std::max<CGFloat>(0, barTop));
    // Layout passes come often, and an unchanged frame must not scroll the list again.
    if (CGRectEqualToRect(frame, table->frame())) return;
    // atEnd had to be read before this line, because a new table height changes the maximum offset
    // it is compared with.
    table->setFrame(frame);
    if (atEnd) scrollBottom(false);
}

void ZVChatVc::viewDidLayoutSubviews() {
    ZVBasicVc::viewDidLayoutSubviews();
    // The bar's height and bottom offset survive between passes, so a resized view gets the same
    // arrangement in its new bounds.
    layoutBar();
}

// Fills the shared context with this chat's mode, room and name, then sets the title and decides
// whether the details button shows. It needs addButton_, so setupUI must have run.
void ZVChatVc::updateTitle() {
    auto context = KBChatUtManage::shared();
    context->setChatMode(chatMode());
    context->setChatRoom(chatRoom());
    if (chatMode() == KBChatModePrivate) {
        friendModel = ZVDetermineFriend::getFriendInforWith(foId);
        // The button opens the friend's details, so it is hidden for someone who is not found as a
        // friend and for a blacklisted one.
        addButton_->setHidden(!friendModel || friendModel->is_blacklist.value_or("") == "1");
        context->setName(friendModel ? friendModel->user_name.value_or("") : std::string());
        const Weak<ZVChatVc> weakSelf = weakFrom(this).lock();
        ZVDetermineFriend::getNameOrAliasWithUserId(foId, [weakSelf](const std::string& name) {
            auto self = weakSelf.lock();
            // The callback may find the screen gone, and an empty name must not wipe the title
            // already shown.
            if (!self || name.empty()) return;
            self->setTitle(name);
            // The context follows the chat in front.
            if (KBChatUtManage::shared()->chatRoom() == self->chatRoom())
                KBChatUtManage::shared()->setName(name);
            if (self->conversation) {
                // The name is also written to the conversation and stored, so the saved
                // conversation carries the same title as this screen.
                self->conversation->title = name;
                if (!KBChatManager::sharedManager()->updateConversation(self->conversation))
                    LOG_WARNING("会话标题未能保存");
            }
        });
    } else {
        // The context's room was set to this chat's room a few lines above, so this looks up the
        // group on screen. An unknown group, or one with status "0", gets no details button.
        groupmodel = ZVDetermineFriend::getGroupInforWith(context->chatRoom());
        addButton_->setHidden(!groupmodel || groupmodel->status.value_or("") == "0");
        context->setName("群友");
        setTitle(groupmodel ? groupmodel->group_name.value_or("") : std::string());
    }
}

void ZVChatVc::addButtonClicked() {
    auto self = weakFrom(this).lock();
    auto& openers = ZVOpeners::shared();
    // A group is identified by its room, a private chat by foId, since its room joins two user
    // ids.
    if (chatMode() == KBChatModeGroup) {
        openers.ZVGroupMaterialVc.pushFromVC(self, chatRoom(), 1, [] {});
    } else {
        openers.ZVChatFriendUserInforVc.pushFromVC(self, foId);
    }
}

void ZVChatVc::friendUpdatedChanged(const NSNotification& note) {
    const JsonValue* object = note.objectJson();
    if (!object || !object->is_object() || !friendModel) return;
    const auto userId = object->find("user_id");
    // The notice goes out for whichever friend changed, so one without a text user_id, or with
    // another friend's, is ignored. For the friend of this chat, status "0" hides the button, and
    // another or no status shows it.
    if (userId == object->end() || !userId->is_string() ||
        userId->get<std::string>() != friendModel->user_id.value_or(""))
        return;
    const auto status = object->find("status");
    const bool gone =
        status != object->end() && status->is_string() && status->get<std::string>() == "0";
    addButton_->setHidden(gone);
}

void ZVChatVc::loadGroupUser() {
    const Weak<ZVChatVc> weakSelf = weakFrom(this).lock();
    // Copied for the closure, so the reply is saved under the room that was asked for.
    const std::string room = chatRoom();
    alloc<ZVGroupItemDataReuqest>()->post(
        JsonValue{{"group_id", room}}, [weakSelf, room](const Ref<VSAResult>& result) {
            auto self = weakSelf.lock();
            // The pointer form of any_cast yields null for another type instead of throwing, so a
            // failed or unexpected reply ends at the check below and the members loaded so far
            // stay.
            const auto* value = result ? std::any_cast<Ref<NSObject>>(&result->value()) : nullptr;
            auto reply = value ? std::dynamic_pointer_cast<ZVGroupItemDataModel>(*value) : nullptr;
            if (!self || !reply || reply->s != "1") return;
            self->group_members = reply->group_members;
            KBChatGroupManager::sharedManager()->saveDBModelNSArray(reply->group_members, room);
            self->groupUserLevel();
        });
}

void ZVChatVc::groupUserLevel() {
    // hostType keeps its earlier value when the own id is not among the members.
    if (auto role = groupUserLevelForUserId(ownUserId())) hostType = role;
}

std::optional<std::string> ZVChatVc::groupUserLevelForUserId(const std::string& userId) const {
    // The first match wins. A member without a role gives "", while nullopt means the user is not
    // in the list.
    for (const auto& m : group_members)
        if (m && m->user_id.value_or("") == userId) return m->role.value_or("");
    return std::nullopt;
}

// ---- Keyboard and panels ----

void ZVChatVc::handleKeyboard(const NSNotification& note) {
    const JsonValue& info = note.userInfo;
    std::optional<CGRect> end;
    double duration = 0;
    if (info.is_object()) {
        if (auto it = info.find(UIKeyboardFrameEndUserInfoKey); it != info.end())
            end = NSValueCGRectValue(*it);
        if (auto it = info.find(UIKeyboardAnimationDurationUserInfoKey);
            it != info.end() && it->is_number())
            duration = it->get<double>();
    }
    // A notice without a readable end frame counts as height 0, the same as no keyboard.
    const CGFloat height = end ? end->size.height : 0;
    const Weak<ZVChatVc> weakSelf = weakFrom(this).lock();
    auto change = [weakSelf, height] {
        auto self = weakSelf.lock();
        if (!self) return;
        self->barBottom_ = KBChatBar::bottomOffsetForKeyboard(height, self->bottomInset());
        self->layoutBar();
    };
    // The change runs with the keyboard's own duration so that the bar moves along with it; with
    // no duration given it is applied at once.
    if (duration > 0)
        UIView::animateWithDuration(duration, change, [](bool) {});
    else
        change();
    // Pending layout is finished first, so that scrollBottom works with the table's final height.
    view()->layoutIfNeeded();
    scrollBottom(false);
}

// Switches what is shown under the bar: 0 and 1 close everything, 2 shows the expressions, 3 the
// other panel, 4 the system keyboard. Other values are only remembered in showingViewType.
void ZVChatVc::chatBarShowingViewDidChanged(uint64_t showingView) {
    showingViewType = showingView;
    auto text = chatBar ? chatBar->textView() : nullptr;
    if (!text) return;
    switch (showingView) {
        case 0:
        case 1:
            view()->endEditing(true);
            text->resignFirstResponder();
            // With nothing below it the bar rests on the safe area and returns to its lowest
            // height, even if the text in it has several lines.
            barBottom_ = bottomInset();
            barHeight_ = KBChatBar::kMinHeight;
            layoutBar();
            break;
        case 2:
        case 3:
            // The panel takes the keyboard's place as the input view. The reload makes the swap
            // visible when the text view is already being edited, and becomeFirstResponder brings
            // the panel up when it is not.
            text->setInputView(showingView == 2 ? Ref<UIView>(faceView) : Ref<UIView>(otherView));
            text->setExtraAccessoryViewHeight(KBChatBar::panelHeight(bottomInset()));
            text->reloadInputViews();
            text->becomeFirstResponder();
            break;
        case 4: {
            // Going back to typing restores the height the current text needs, since closing a
            // panel had reduced the bar to its minimum.
            barHeight_ =
                KBChatBar::heightForTextHeight(text->sizeThatFits(text->bounds().size).height);
            text->setScrollEnabled(KBChatBar::scrollsAtHeight(barHeight_));
            layoutBar();
            // The length is unsigned, so an empty text needs its own 0: subtracting 1 would wrap
            // to a huge position.
            const uint64_t length = text->attributedText().length();
            text->setSelectedRange(NSRange{length > 0 ? length - 1 : 0, 0});
            // Without an input view of its own the text view gets the system keyboard back.
            text->setInputView(nullptr);
            text->reloadInputViews();
            text->becomeFirstResponder();
            break;
        }
        default:
            break;
    }
}

void ZVChatVc::handleKeyhiddenKeybord() {
    chatBarShowingViewDidChanged(0);
}

void ZVChatVc::handleExpressionChanged(const NSNotification& note) {
    if (!isFrontChat()) return;
    const auto read = KBReadChatExpression(note);
    if (!read) return;
    const std::string& value = read->value;
    auto text = chatBar->textView();
    switch (read->type) {
        case 0:
            text->insertText(value);
            // Keeps the inserted expression in sight by scrolling to the last character: a length
            // of 5 gives location 4, length 1.
            text->scrollRangeToVisible(NSRange{
                text->attributedText().length() > 0 ? text->attributedText().length() - 1 : 0, 1});
            break;
        case 1:
            sendKBChatExpressionGIFkey(value);
            break;
        case 2:
            text->deleteBackward();
            break;
        case 3:
            // The panel's send key is passed on as a typed newline, so it takes the same path as
            // the return key of the keyboard.
            shouldChangeTextInRange(*text, NSRange{0, 0}, "\n");
            break;
        default:
            break;
    }
}

void ZVChatVc::handleMessageClicked(const NSNotification& note) {
    if (!isFrontChat()) return;
    // The link is read from the notice's user info; if that is not an object, or the entry is
    // missing or not text, nothing opens.
    const JsonValue& info = note.userInfo;
    if (!info.is_object()) return;
    auto it = info.find(kKBChatMessageClickedNotificationTextKey);
    if (it == info.end() || !it->is_string()) return;
    const std::string link = it->get<std::string>();
    // Only web links open, whatever else a message holds.
    if (!KBChatTextParser::isWebLink(link)) {
        LOG_WARNING("不是网页链接，未打开");
        return;
    }
    // A link in a message may hold characters a URL cannot, such as Chinese text; these are
    // escaped first, a space becoming "%20". If no URL can be made from the result, nothing is
    // opened.
    auto encoded = stringByAddingPercentEncodingWithAllowedCharacters(
        link, NSCharacterSet::URLQueryAllowedCharacterSet());
    auto url = encoded ? NSURL::URLWithString(*encoded) : std::nullopt;
    if (url) UIApplication::sharedApplication()->openURL(*url);
    LOG_INFO(" you  clicked message :%s", info.dump().c_str());
}

// ---- Table delegate ----

void ZVChatVc::didSelectRowAtIndexPath(UITableView& table, const NSIndexPath& indexPath) {
    table.deselectRowAtIndexPath(indexPath, true);
}

void ZVChatVc::scrollViewWillBeginDragging(UIScrollView& scrollView) {
    if (showingViewType == 0) return;
    // The text view is a scroll view with this screen as its delegate, so scrolling a long draft
    // arrives here too and must not close the keyboard. Dragging the message table does close it.
    if (chatBar && &scrollView == chatBar->textView().get()) return;
    LOG_INFO("can end editing");
    chatBarShowingViewDidChanged(0);
}
