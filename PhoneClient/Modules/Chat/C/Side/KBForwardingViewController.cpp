/*
 * Builds a recipient picker and sends one piece of content to the choice. Ticks in the recent
 * list, the friend picker and the group picker all edit one list of room ids, chatRoomArry_, which
 * the cell ticks, the count on the Next button and the sends all read. With a message or a share
 * dictionary set, Next posts to one room or to a list, and a category is posted at once; with
 * neither, the choice goes to a composer screen. A send takes the sending_ flag before its post
 * and its reply callback gives it back through finishSend, so a second send cannot start in
 * between. The content has to be set before the view loads for the title to match it.
 */
#include "PhoneClient/Modules/Chat/C/Side/KBForwardingViewController.h"

#include <algorithm>
#include <any>
#include <set>

#include "Component/HUD/RXHUD.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVDetermineFriend.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVFriendListModel.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVGroupListModel.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBChatManager.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBMSGConversation.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBChatBaseMessage.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBMsgRequests.h"
#include "PhoneClient/Modules/Chat/M/Send/KBMassSendEnvelope.h"
#include "PhoneClient/Modules/Chat/M/Send/KBMassSendRequests.h"
#include "PhoneClient/Modules/Chat/C/Side/KBChatConversationViewController.h"
#include "PhoneClient/Modules/Chat/C/Side/ZVChooseCategoryVc.h"
#include "PhoneClient/Modules/Chat/C/Side/ZVChooseTagItemCell.h"
#include "UIKit/Text/UIFont.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UITabBar.h"
#include "UIKit/UITabBarController.h"
#include "UIKit/UIWindow.h"
#include "app/Base/ZVOpeners.h"
#include "app/Base/ZVReplies.h"
#include "app/Base/ZVScreenScale.h"
#include "modules/contacts/Model/ZVTagRecords.h"
#include "modules/me/Views/ZVMeSettingCell.h"
#include "ui/Category/UIColorHex.h"
#include "ui/Labels/ZVListLabels.h"
#include "ui/RXUIManage/RXUIManage.h"

using zv::s;

namespace {
// The overview's rule: a one-to-one chat room id is longer than 10
// characters (two user ids), a group id is not.
bool isPrivateRoom(const std::string& room) {
    // Strictly greater, so an id of exactly 10 characters counts as a group and one of 11 as a
    // one-to-one room.
    return room.size() > 10;
}

// The records of a picker's answer, whatever list type it used.
template <class T>
std::vector<Ref<T>> recordsOf(const std::any& value) {
    // The pointer form of any_cast gives null on a type mismatch instead of throwing. A list of
    // exactly T is returned as it is, a list of base records is cast one by one with the misfits
    // dropped, and anything else, an empty any included, gives an empty list.
    std::vector<Ref<T>> out;
    if (const auto* list = std::any_cast<std::vector<Ref<T>>>(&value)) return *list;
    if (const auto* list = std::any_cast<ZVOpeners::Records>(&value))
        for (const auto& r : *list)
            if (auto t = std::dynamic_pointer_cast<T>(r)) out.push_back(t);
    return out;
}

// Widens typed records to the base record list that updataUserArry and updataGroupArry take; those
// two cast each record back to the type they need.
template <class T>
ZVOpeners::Records asRecords(const std::vector<Ref<T>>& list) {
    return ZVOpeners::Records(list.begin(), list.end());
}
}  // namespace

// Gives an owning pointer to this screen for targets, delegates and callbacks. The object must
// already be held by a shared pointer, since shared_from_this fails otherwise.
Ref<KBForwardingViewController> KBForwardingViewController::me() {
    return std::static_pointer_cast<KBForwardingViewController>(
        std::static_pointer_cast<NSObject>(shared_from_this()));
}

void KBForwardingViewController::viewDidLoad() {
    ZVBasicVc::viewDidLoad();
    view()->setBackgroundColor(ColorWithHexString("#F5F5F9"));
    navigationItem()->setTitle("选择一个聊天");
    chatRoomArry_.clear();
    zvArry_.clear();
    const auto self = me();
    const CGFloat W = zv::screenWidth(), H = zv::screenHeight();
    // Height taken off for the top bars: 88 on screens at least 812 high, 64 on shorter ones. On a
    // 667 high screen with no bottom inset the tool bar starts at 667 - 64 - 0 - 44 = 559, and the
    // table below is given that same height, so the two meet without overlapping.
    const CGFloat N = H >= 812 ? 88 : 64;
    const CGFloat inset = RXUIManage::sharedManager()->safeAreaInset().bottom;
    const CGFloat barY = H - N - inset - 44;

    toolView_ = alloc<UIView>();
    toolView_->initWithFrame(CGRectMake(0, barY, W, 44));
    toolView_->setBackgroundColor(UIColor::whiteColor());
    view()->addSubview(toolView_);
    lineView_ = alloc<UIView>();
    lineView_->initWithFrame(CGRectMake(0, 0, W, 1));
    lineView_->setBackgroundColor(ColorWithHexString("#EFEFF4"));
    toolView_->addSubview(lineView_);
    leftBtn_ = UIButton::buttonWithType(UIButtonType::Custom);
    leftBtn_->setFrame(CGRectMake(30, 0, W - 30, 44));
    leftBtn_->setTitle(kNext, UIControlState::Normal);
    leftBtn_->setTitleColor(UIColor::blackColor(), UIControlState::Normal);
    leftBtn_->titleLabel()->setFont(UIFont::systemFontOfSize(16));
    leftBtn_->addTarget(self, &KBForwardingViewController::moveButtonAction,
                        UIControlEvents::TouchUpInside);
    toolView_->addSubview(leftBtn_);

    myTableView_ = alloc<UITableView>();
    myTableView_->initWithFrame(CGRectMake(0, 0, W, barY), UITableViewStyle::Plain);
    myTableView_->setBackgroundColor(ColorWithHexString("#F5F5F9"));
    myTableView_->setSeparatorStyle(UITableViewCellSeparatorStyle::None);
    // The table gets weak references to the screen. The screen owns the table, so owning
    // references back would keep both alive for good.
    myTableView_->setDelegate(Weak<UITableViewDelegate>(self));
    myTableView_->setDataSource(Weak<UITableViewDataSource>(self));
    // Both cell classes are registered before any row is asked for, because cellForRowAtIndexPath
    // uses the dequeued cell without a null test.
    myTableView_->registerClassForCellReuseIdentifier(ZVChooseTagItemCell::classInfo(),
                                                      ZVChooseTagItemCell::kIdentifier);
    myTableView_->registerClassForCellReuseIdentifier(ZVMeSettingCell::classInfo(),
                                                      ZVMeSettingCell::kIdentifier);
    bottomLa_ = alloc<ZVListBottomNumberLa>();
    bottomLa_->init();
    bottomLa_->setText("最多显示前20个聊天");
    myTableView_->setTableFooterView(bottomLa_);
    view()->addSubview(myTableView_);

    // A snapshot: the list is not followed while the screen is open.
    for (const auto& item : KBChatManager::sharedManager()->allItems()) {
        // The limit counts conversations kept, not items looked at, so an item of another type
        // does not use up one of the 20 places.
        if (zvArry_.size() >= kRecentMax) break;
        if (auto conversation = std::dynamic_pointer_cast<KBMSGConversation>(item))
            zvArry_.push_back(conversation);
    }

    // The order matters: a share has a dictionary but may have no message, so it first gets the
    // recipient title here and the next line then replaces it with the share title.
    if (!message_) navigationItem()->setTitle("选择收信人");
    if (dic_) navigationItem()->setTitle("选择一个分享");
}

void KBForwardingViewController::viewWillAppear(bool animated) {
    ZVBasicVc::viewWillAppear(animated);
    // Repeated on each appearance, so the tab bar is hidden again after coming back from a pushed
    // screen. The Next bar lies along the bottom edge, where a tab bar would cover it.
    if (auto tabs = tabBarController()) tabs->tabBar()->setHidden(true);
}

int64_t KBForwardingViewController::numberOfRowsInSection(UITableView&, int64_t section) {
    // The 3 fixed rows must match the entries of kRowTitles and the row numbers handled in
    // didSelectRowAtIndexPath.
    return section == 0 ? 3 : int64_t(zvArry_.size());
}

Ref<UITableViewCell> KBForwardingViewController::cellForRowAtIndexPath(
    UITableView& table, const NSIndexPath& indexPath) {
    if (indexPath.section == 0) {
        auto cell = std::dynamic_pointer_cast<ZVMeSettingCell>(
            table.dequeueReusableCellWithIdentifier(ZVMeSettingCell::kIdentifier));
        // The clamp keeps the index within the three titles even for a row out of range.
        cell->titelLabel()->setText(kRowTitles[std::clamp<int64_t>(indexPath.row, 0, 2)]);
        return cell;
    }
    auto cell = std::dynamic_pointer_cast<ZVChooseTagItemCell>(
        table.dequeueReusableCellWithIdentifier(ZVChooseTagItemCell::kIdentifier));
    const auto& conversation = zvArry_[size_t(indexPath.row)];
    cell->setDelegate(std::weak_ptr<KBExpressionCellDelegate>(me()));
    // A reused cell still holds the path of the row it showed before. actionIndexPath looks the
    // chat up by row, so a stale path would tick or untick the wrong one.
    cell->setIndex(indexPath);
    cell->msgModel(conversation);
    // Set on every showing: a reused cell never keeps another chat's tick.
    cell->chooseBu()->setSelected(isChatRoomArryForChatRoom(conversation->chatroom.value_or("")));
    return cell;
}

std::optional<CGFloat> KBForwardingViewController::heightForRowAtIndexPath(
    UITableView&, const NSIndexPath& indexPath) {
    return indexPath.section == 0 ? s(45) : s(ZVChooseTagItemCell::kRowHeight);
}

std::optional<CGFloat> KBForwardingViewController::heightForHeaderInSection(UITableView&,
                                                                            int64_t section) {
    // Must agree with viewForHeaderInSection, which gives no view for section 0 and one of height
    // s(26) for the recent chats.
    return section == 0 ? 0 : s(26);
}

std::optional<Ref<UIView>> KBForwardingViewController::viewForHeaderInSection(UITableView& table,
                                                                              int64_t section) {
    if (section == 0) return std::nullopt;
    auto header = alloc<UIView>();
    header->initWithFrame(CGRectMake(0, 0, table.frame().size.width, s(26)));
    header->setBackgroundColor(ColorWithHexString("#F5F5F9"));
    auto label = alloc<UILabel>();
    label->initWithFrame(CGRectMake(s(15), 2, s(168), s(20)));
    label->setFont(UIFont::systemFontOfSize(s(15)));
    label->setTextColor(ColorWithHexString("#333333"));
    label->setText("最近聊天");
    header->addSubview(label);
    return header;
}

void KBForwardingViewController::didSelectRowAtIndexPath(UITableView& table,
                                                         const NSIndexPath& indexPath) {
    table.deselectRowAtIndexPath(indexPath, true);
    if (indexPath.section == 1) {
        // A tap on the row is passed to the cell's own button handler, so chatRoomArry_ is not
        // changed here. The table has no cell for a row that is off screen; the cast then gives
        // null and nothing happens.
        if (auto cell = std::dynamic_pointer_cast<ZVChooseTagItemCell>(
                table.cellForRowAtIndexPath(indexPath)))
            cell->handleButtonAction();
        return;
    }
    if (indexPath.row == 0) openPicker(9);
    if (indexPath.row == 1) openPicker(10);
    if (indexPath.row == 2) openCategory();
}

void KBForwardingViewController::openCategory() {
    // Held weakly, so an answer that comes after this screen has gone is dropped instead of
    // keeping the screen alive.
    const Weak<KBForwardingViewController> weak = me();
    ZVChooseCategoryVc::pushFromVC(
        me(), JsonValue(), [weak](int64_t kind, const std::vector<Ref<RXJSONModel>>& items) {
            if (auto self = weak.lock()) self->categoryChosen(kind, items);
        });
}

void KBForwardingViewController::categoryChosen(int64_t kind,
                                                const std::vector<Ref<RXJSONModel>>& items) {
    // With no content to send, the category becomes the composer's type. This path comes before
    // the conflict test below, so chats already ticked do not block it, and they are not passed
    // on.
    if (!message_ && !dic_) {
        // The composer writes the message for the whole category.
        auto composer = alloc<KBChatConversationViewController>();
        composer->init();
        composer->type = uint64_t(kind);
        if (kind == 3)
            for (const auto& r : items)
                if (auto tag = std::dynamic_pointer_cast<ZVTagListItemModel>(r)) {
                    // Ids and titles are pushed in pairs, with an empty string for a missing
                    // value, so that entry i of one list always belongs to entry i of the other.
                    composer->chatRoomArry.push_back(tag->tag_id.value_or(""));
                    composer->titleArry.push_back(tag->tag_name.value_or(""));
                }
        if (auto nav = navigationController()) nav->pushViewController(composer, true);
        return;
    }
    if (sending_) return;
    // A category and single chats cannot go out in one request, so the category is refused while
    // any chat is chosen; the user has to clear the ticks first.
    if (!chatRoomArry_.empty()) {
        RXHUD::showMessageBttom(kCategoryConflict, view());
        return;
    }
    // Kinds 1 and 2 need no items. Any other kind is taken as a tag choice, and an empty one sends
    // nothing.
    if (kind == 1 || kind == 2)
        msgSendAllType(kind);
    else if (!items.empty())
        msgSendByTagIDsArry(items);
}

void KBForwardingViewController::openPicker(int64_t mode) {
    // Both branches give a vector of strings, but with different contents: mode 9 passes the user
    // ids behind the one-to-one rooms, the other mode passes the room ids as they stand,
    // one-to-one rooms included.
    std::any chosen = mode == 9 ? getUserIdArry() : chatRoomArry_;
    const Weak<KBForwardingViewController> weak = me();
    ZVOpeners::shared().ZVFriendDeleteVc.pushFromVC(
        me(), chosen, mode, [weak, mode](const std::any& value) {
            auto self = weak.lock();
            if (!self) return;
            if (mode == 9)
                self->updataUserArry(asRecords(recordsOf<ZVFriendListModel>(value)));
            else
                self->updataGroupArry(asRecords(recordsOf<ZVGroupListModel>(value)));
            // chageLeft comes first because it removes duplicates and renews the count; the reload
            // then redraws the ticks of recent chats that the picker added or removed.
            self->chageLeft();
            self->myTableView_->reloadData();
        });
}

void KBForwardingViewController::updataUserArry(const std::vector<Ref<RXJSONModel>>& records) {
    auto manager = KBChatManager::sharedManager();
    // Only the one-to-one rooms are replaced; groups keep their place and the new rooms go to the
    // end. With a group G and a room P chosen, an answer holding only the friend of room Q leaves
    // G, Q, and an empty answer leaves G. Duplicates are not removed here; openPicker calls
    // chageLeft afterwards.
    std::erase_if(chatRoomArry_, isPrivateRoom);
    for (const auto& r : records)
        if (auto f = std::dynamic_pointer_cast<ZVFriendListModel>(r); f && f->user_id)
            chatRoomArry_.push_back(manager->getChatRoomForUserID(*f->user_id));
}

void KBForwardingViewController::updataGroupArry(const std::vector<Ref<RXJSONModel>>& records) {
    // The mirror of updataUserArry: the groups are dropped and refilled, the one-to-one rooms
    // stay.
    std::erase_if(chatRoomArry_, [](const std::string& room) { return !isPrivateRoom(room); });
    for (const auto& r : records)
        if (auto g = std::dynamic_pointer_cast<ZVGroupListModel>(r); g && g->group_id)
            chatRoomArry_.push_back(*g->group_id);
}

std::vector<std::string> KBForwardingViewController::getUserIdArry() const {
    std::vector<std::string> out;
    auto manager = KBChatManager::sharedManager();
    for (const auto& room : chatRoomArry_)
        if (isPrivateRoom(room))
            if (auto peer = manager->getUserIdForChatRoom(room); !peer.empty()) out.push_back(peer);
    return out;
}

// Gives exactly one title for each room, in the order of chatRoomArry_. The composer receives both
// lists, so a room must never be skipped here, even when no name is found.
std::vector<std::string> KBForwardingViewController::getTitleArry() const {
    std::vector<std::string> out;
    auto manager = KBChatManager::sharedManager();
    for (const auto& room : chatRoomArry_) {
        std::string name;
        if (isPrivateRoom(room)) {
            const std::string peer = manager->getUserIdForChatRoom(room);
            if (auto f = peer.empty() ? nullptr : ZVDetermineFriend::getFriendInforWith(peer))
                name = f->nikeName();
        } else if (auto g = ZVDetermineFriend::getGroupInforWith(room)) {
            name = g->group_name.value_or("");
        }
        // Every recipient is named: the conversation's title, else the id.
        if (name.empty())
            if (auto c = manager->getConversationForChatRoom(room)) name = c->title.value_or("");
        out.push_back(name.empty() ? room : name);
    }
    return out;
}

void KBForwardingViewController::reconfigure() {
    // Keeps the first of each id and the order of the rest: A, B, A becomes A, B. The set is
    // captured by reference because the algorithm may copy the predicate, and all copies have to
    // share what was seen.
    std::set<std::string> seen;
    std::erase_if(chatRoomArry_,
                  [&](const std::string& room) { return !seen.insert(room).second; });
}

// Duplicates go before the count is taken, so the number on the button is the number of different
// chats: two chats give "下一步(2)", none gives the plain title.
void KBForwardingViewController::chageLeft() {
    reconfigure();
    std::string title = kNext;
    if (!chatRoomArry_.empty()) title += "(" + std::to_string(chatRoomArry_.size()) + ")";
    leftBtn_->setTitle(title, UIControlState::Normal);
}

bool KBForwardingViewController::isChatRoomArryForChatRoom(const std::string& chatroom) const {
    return std::find(chatRoomArry_.begin(), chatRoomArry_.end(), chatroom) != chatRoomArry_.end();
}

void KBForwardingViewController::actionIndexPath(const NSIndexPath& indexPath, bool isSelect) {
    // Only rows of the recent list can be ticked. The sign is tested before the cast to size_t,
    // which would turn a negative row into a huge one.
    if (indexPath.section != 1 || indexPath.row < 0 || size_t(indexPath.row) >= zvArry_.size())
        return;
    const std::string room = zvArry_[size_t(indexPath.row)]->chatroom.value_or("");
    if (room.empty()) return;
    if (isSelect)
        chatRoomArry_.push_back(room);
    else
        std::erase(chatRoomArry_, room);
    chageLeft();
}

std::optional<JsonValue> KBForwardingViewController::content() {
    std::optional<JsonValue> c;
    // A share dictionary wins over a message when both are set. The toast for missing content is
    // shown here, so callers just return on nullopt.
    if (dic_)
        c = KBShareContent(*dic_);
    else if (message_)
        c = KBSendContent(*message_);
    if (!c) RXHUD::showMessageBttom(kNotForwardable, view());
    return c;
}

void KBForwardingViewController::moveButtonAction() {
    if (sending_) return;
    // Composer mode: the rooms and their titles are handed over and nothing is posted from here.
    // Duplicates are removed first, so that both lists are built from the same final choice.
    if (!message_ && !dic_) {
        if (chatRoomArry_.empty()) return;
        reconfigure();
        // The composer writes the message for the chosen chats.
        auto composer = alloc<KBChatConversationViewController>();
        composer->init();
        composer->type = 4;
        composer->chatRoomArry = chatRoomArry_;
        composer->titleArry = getTitleArry();
        if (auto nav = navigationController()) nav->pushViewController(composer, true);
        return;
    }
    if (chatRoomArry_.empty()) {
        RXHUD::showMessageBttom(kChooseOne, view());
        return;
    }
    // The size test below picks the kind of send, so it must count different rooms: the same room
    // twice has to go out as a single send, not as a list of two.
    reconfigure();
    auto c = content();
    if (!c) return;
    if (chatRoomArry_.size() > 1) {
        // SendByList takes no content and builds its own, because it can also be called directly.
        SendByList();
        return;
    }
    sendSingle(*c, chatRoomArry_.front());
}

// Called first in each reply callback, before the result is looked at, so that a failed send also
// removes the overlay and lets the user try again.
void KBForwardingViewController::finishSend() {
    sending_ = false;
    RXHUD::hideHUDForView(view(), true);
}

// Does not test sending_ itself; moveButtonAction has done so, and has made sure that there is
// content and exactly one room.
void KBForwardingViewController::sendSingle(const JsonValue& content, const std::string& room) {
    sending_ = true;
    RXHUD::showLoadingOn(view());
    KBSendBody body = KBSingleSendBody(content, room, KBSendStamp::next());
    // The completion keeps the screen until it has run.
    const auto self = me();
    alloc<KBMsgSendReuqest>()->post(body.body, [self](const Ref<VSAResult>& result) {
        self->finishSend();
        auto reply = zv::replyOf<RXJSONResponse>(result);
        if (!zv::succeeded(reply)) {
            // A failure without a text shows nothing. Either way the screen stays open with the
            // choice unchanged, so Next can be pressed again.
            if (auto text = zv::failureText(result, reply)) RXHUD::showMessage(*text);
            return;
        }
        RXHUD::showMessage(std::string(kSingleSent));
        if (auto nav = self->navigationController()) nav->popViewControllerAnimated(true);
    });
}

void KBForwardingViewController::SendByList() {
    if (sending_) return;
    auto c = content();
    if (!c) return;
    // Set only after the early returns above. Taken sooner, a refused message would leave the flag
    // set with no reply to clear it, and further sends would be blocked.
    sending_ = true;
    RXHUD::showLoadingOn(view());
    KBSendBody body =
        KBMassSendEnvelope(*c, {KBMassSendKind::ByList, chatRoomArry_, 0}, KBSendStamp::next());
    // An owning capture, unlike the weak one for the pickers: the reply still has to end the send
    // and close the screen.
    const auto self = me();
    alloc<KBMsgSendByList>()->post(body.body, [self](const Ref<VSAResult>& result) {
        self->finishSend();
        auto reply = zv::replyOf<RXJSONResponse>(result);
        if (!zv::succeeded(reply)) {
            if (auto text = zv::failureText(result, reply)) RXHUD::showMessage(*text);
            return;
        }
        RXHUD::showMessage(std::string(kListSent));
        if (auto nav = self->navigationController()) nav->popViewControllerAnimated(true);
    });
}

void KBForwardingViewController::showSentAndClose(const char* text) {
    // On the window: this screen's own view leaves with the pop and would
    // take the text with it, and the screen below may have a tab bar over
    // its bottom edge.
    Ref<UIView> host = view()->window();
    // The window is looked up before the pop, while the view is still attached to it. If the view
    // has no window, the text falls back to the view itself.
    RXHUD::showMessageBttom(text, host ? host : view());
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

void KBForwardingViewController::msgSendAllType(int64_t kind) {
    if (sending_) return;
    auto c = content();
    if (!c) return;
    sending_ = true;
    RXHUD::showLoadingOn(view());
    // The envelope names its recipients in one of two ways: here the id list is empty and kind
    // says who is meant, while the list and tag sends pass ids and a kind of 0.
    KBSendBody body = KBMassSendEnvelope(*c, {KBMassSendKind::All, {}, kind}, KBSendStamp::next());
    const auto self = me();
    alloc<KBMsgSendAll>()->post(body.body, [self, kind](const Ref<VSAResult>& result) {
        self->finishSend();
        auto reply = zv::replyOf<RXJSONResponse>(result);
        if (!zv::succeeded(reply)) {
            if (auto text = zv::failureText(result, reply)) RXHUD::showMessage(*text);
            return;
        }
        // Kind 1 reports all friends; any other value reports all groups.
        self->showSentAndClose(kind == 1 ? kAllFriendsSent : kAllGroupsSent);
    });
}

void KBForwardingViewController::msgSendByTagIDsArry(const std::vector<Ref<RXJSONModel>>& tags) {
    if (sending_) return;
    // Records that are not tags, or that have no id, are skipped. If none is left the method
    // returns before content is built, so there is no toast, no overlay and no request.
    std::vector<std::string> ids;
    for (const auto& r : tags)
        if (auto tag = std::dynamic_pointer_cast<ZVTagListItemModel>(r);
            tag && !tag->tag_id.value_or("").empty())
            ids.push_back(*tag->tag_id);
    if (ids.empty()) return;
    auto c = content();
    if (!c) return;
    sending_ = true;
    RXHUD::showLoadingOn(view());
    KBSendBody body =
        KBMassSendEnvelope(*c, {KBMassSendKind::ByTagIDs, ids, 0}, KBSendStamp::next());
    const auto self = me();
    alloc<KBMsgSendByTagIDs>()->post(body.body, [self](const Ref<VSAResult>& result) {
        self->finishSend();
        auto reply = zv::replyOf<RXJSONResponse>(result);
        if (!zv::succeeded(reply)) {
            if (auto text = zv::failureText(result, reply))
                RXHUD::showMessageBttom(*text, self->view());
            return;
        }
        self->showSentAndClose(kTagsSent);
    });
}
