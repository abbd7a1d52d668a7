/*
 * Loads and shows the messages of one friend request and sends replies to it. fetch() and a
 * confirmed reply() both end in add(), which turns items into text lines, hands all lines to one
 * thread view and resizes the table's header around it. The view's block leads back to reply(),
 * closing the loop. The key and the other person's name come from callbacks, read when needed, so
 * the owner may fill them in after construction. The object must be owned by a shared pointer
 * before fetch(), add() or reply() is called.
 */
#include "modules/friends/Screens/ZVInviteThread.h"

#include "Component/HUD/RXHUD.h"
#include "Vessa/Networking/Session/KBAccountGetModel.h"
#include "modules/friends/Model/ZVFriendRequests.h"
#include "modules/friends/Screens/ZVFriendsCommon.h"
#include "modules/friends/Views/ZVFriendMsgView.h"
#include "modules/me/Views/ZVMeRootHeadView.h"

namespace {
// Empty when no account is stored or it has no user id.
std::string ownId() {
    auto own = KBAccountGetModel::getData();
    return own ? own->user_id.value_or("") : std::string();
}
}  // namespace

ZVInviteThread::ZVInviteThread(Layout layout, std::function<std::string()> key,
                               std::function<std::string()> otherName)
    : layout_(layout), key_(std::move(key)), otherName_(std::move(otherName)) {}

void ZVInviteThread::fetch(const Ref<ZVMeRootHeadView>& header, const Ref<UITableView>& table) {
    // The screen (through its header and table) stays until the reply ran.
    auto self = shared_from_this();
    alloc<ZVMsgListDataReuqest>()->post(
        JsonValue{{"invited_id", key_()}}, [self, header, table](const Ref<VSAResult>& result) {
            auto reply = zvfriends::replyOf<ZVMsgListDataModels>(result);
            if (!zvfriends::succeeded(reply)) return;
            // Cleared only after a successful reply, so a failed fetch leaves the lines already
            // shown.
            self->lines_.clear();
            self->add(reply->dataAr, header, table);
        });
}

void ZVInviteThread::add(const std::vector<Ref<ZVMsgItemModel>>& items,
                         const Ref<ZVMeRootHeadView>& header, const Ref<UITableView>& table) {
    // The name is read once per call and becomes part of the stored text; a later change of name
    // does not alter earlier lines.
    const std::string mine = ownId(), other = otherName_();
    for (const auto& item : items) {
        if (!item) continue;
        const bool fromMe = item->sender == mine;
        // One item can hold several texts, and each becomes a line of its own.
        for (const auto& text : item->texts())
            lines_.push_back(fromMe ? "我: " + text : other + ": " + text);
    }
    // The view is built on the first call and reused afterwards, so repeated calls do not stack
    // views in the header.
    if (!view_) {
        view_ = alloc<ZVFriendMsgView>();
        view_->init();
        header->setMsgView(view_);
        header->addSubview(view_);
    }
    const double h = view_->reloadViewWithData(lines_);
    // The thread view's own height decides the header's: below tallFrom it is fixed, from tallFrom
    // on it grows with the view.
    CGRect f = header->frame();
    f.size.height =
        h < layout_.tallFrom ? layout_.shortHeight : layout_.base + h + layout_.tallExtra;
    header->setFrame(f);
    CGRect m = view_->frame();
    m.origin.y = layout_.top;
    view_->setFrame(m);
    // The view is held by this object, so a strong capture in its block would form a cycle and
    // neither would be freed.
    const Weak<ZVMeRootHeadView> weakHeader = header;
    const Weak<UITableView> weakTable = table;
    const std::weak_ptr<ZVInviteThread> weakSelf = weak_from_this();
    view_->setBlock([weakSelf, weakHeader, weakTable](const std::string& text) {
        auto self = weakSelf.lock();
        auto h = weakHeader.lock();
        auto t = weakTable.lock();
        // The table's superview serves as the screen for the overlay; once the table has been
        // taken out of it, a reply is ignored.
        if (self && h && t && t->superview()) self->reply(text, t->superview(), h, t);
    });
    // Assigned again, so the list takes the header's new height.
    table->setTableHeaderView(header);
    table->reloadData();
}

void ZVInviteThread::reply(const std::string& text, const Ref<UIView>& screen,
                           const Ref<ZVMeRootHeadView>& header, const Ref<UITableView>& table) {
    RXHUD::showLoadingOn(screen);
    auto self = shared_from_this();
    alloc<ZVReplyMsgReuqest>()->post(
        JsonValue{{"invited_id", key_()}, {"msg", text}},
        [self, text, screen, header, table](const Ref<VSAResult>& result) {
            RXHUD::hideHUDForView(screen, true);
            auto reply = zvfriends::replyOf<RXJSONResponse>(result);
            if (!zvfriends::succeeded(reply)) {
                zvfriends::showFailure(result, reply, screen);
                return;
            }
            const Weak<ZVMeRootHeadView> weakHeader = header;
            const Weak<UITableView> weakTable = table;
            const std::weak_ptr<ZVInviteThread> weakSelf = self;
            // The weak captures let the screen go while the box is open; confirming then adds
            // nothing. The new item is built locally, so the thread is not fetched again.
            zvfriends::promptBox("已发送", "确认", [weakSelf, text, weakHeader, weakTable] {
                auto me = weakSelf.lock();
                auto h = weakHeader.lock();
                auto t = weakTable.lock();
                if (!me || !h || !t) return;
                auto item = alloc<ZVMsgItemModel>();
                item->sender = ownId();
                item->msgs = JsonValue::array({text});
                me->add({item}, h, t);
            });
        });
}
