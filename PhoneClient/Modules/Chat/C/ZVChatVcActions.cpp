// What the user does with the messages of the chat screen: taps, double
// taps and long presses on the list, the long-press menu (copy, forward,
// delete, recall, keep as sticker), recall and resend.
#include "Component/AlertManager/RXAlertManager.h"
#include "Component/HUD/RXHUD.h"
#include "Foundation/NSDate.h"
#include "Kits/ImageBrowser/ImageBrowser.h"
#include "Kits/Logging/LogFacade.h"
#include "PhoneClient/Modules/Chat/C/ZVChatVc.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBMSGConversation.h"
#include "PhoneClient/Modules/Chat/M/Current/KBChatRequests.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBChatBaseMessage.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBConverterModel.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBChatCell/KBChatStateView.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBChatViewModel.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UILongPressGestureRecognizer.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIPasteboard.h"
#include "UIKit/UITableView.h"
#include "UIKit/UITapGestureRecognizer.h"
#include "UIKit/UIWindow.h"
#include "Vessa/Networking/Files/KBFileParams.h"
#include "Vessa/Networking/Files/KBFileRequests.h"
#include "Vessa/Networking/Session/KBAccountGetModel.h"
#include "Vessa/Networking/Session/RXLogonSingleton.h"
#include "app/Base/ZVOpeners.h"
#include "app/Tools/JTWebImageManager.h"
#include "app/Tools/ZVDateTools.h"
#include "ui/Popup/JTPopupView.h"
#include "ui/ZVShowBoxView/ZVShowBoxView.h"

namespace {

// Unpacks a request result into the reply type the caller expects. The any_cast takes a pointer,
// so a value of another type gives nullptr instead of throwing, and it matches only a value held
// exactly as Ref<NSObject>. The dynamic cast then checks the real class. Each miss ends in
// nullptr, so callers need just one test.
template <class T>
Ref<T> actionReply(const Ref<VSAResult>& result) {
    if (!result) return nullptr;
    const auto* value = std::any_cast<Ref<NSObject>>(&result->value());
    return value ? std::dynamic_pointer_cast<T>(*value) : nullptr;
}

// `point` is in the coordinates of `from`, here the table, and is converted into the part's own
// space before it is compared with the part's bounds. A missing or hidden part is never hit, so a
// cell may leave out or hide parts freely.
bool pointInside(const Ref<UIView>& part, CGPoint point, const Ref<UIView>& from) {
    if (!part || part->isHidden()) return false;
    const CGPoint local = part->convertPointFromView(point, from);
    return CGRectContainsPoint(part->bounds(), local);
}

// The session's model wins whenever there is one, even if its user_id is unset, in which case the
// answer is empty. The cached account is read only when there is no session model.
std::string ownUserIdForActions() {
    if (auto me = RXLogonSingleton::shared()->userModel()) return me->user_id.value_or("");
    auto cached = KBAccountGetModel::getData();
    return cached ? cached->user_id.value_or("") : std::string();
}

// The key window if there is one, else the first in the application's list, else nullptr; the
// caller has to test for that.
Ref<UIWindow> firstWindow() {
    auto app = UIApplication::sharedApplication();
    if (auto key = app->keyWindow()) return key;
    return app->windows().empty() ? nullptr : app->windows().front();
}

}  // namespace

// ---- Recognisers ----

void ZVChatVc::setupGestures() {
    // The recognisers take an owning reference as their target, so this must run while the screen
    // is already held by a Ref, not from a constructor.
    auto self = weakFrom(this).lock();
    auto table = tableView();
    longPress_ = alloc<UILongPressGestureRecognizer>();
    longPress_->initWithTarget(self, &ZVChatVc::handleLongPress);
    longPress_->setMinimumPressDuration(0.5);
    table->addGestureRecognizer(longPress_);

    tap_ = alloc<UITapGestureRecognizer>();
    tap_->initWithTarget(self, &ZVChatVc::handleTapAction);
    table->addGestureRecognizer(tap_);

    doubleTap_ = alloc<UITapGestureRecognizer>();
    doubleTap_->initWithTarget(self, &ZVChatVc::handleDoubleTapAction);
    doubleTap_->setNumberOfTapsRequired(2);
    table->addGestureRecognizer(doubleTap_);
    // The single tap fires only once the double tap has failed. Without this, the first tap of a
    // double tap would already open content or close the panel.
    tap_->requireGestureRecognizerToFail(doubleTap_);
}

// Undoes what the start of a long press sets: scrolling switched off and a cell shown as selected.
// The tap, double tap and long-press handlers run it first, so a highlight left by an earlier
// press goes with the next gesture. Only visible cells are reset.
void ZVChatVc::cleanMenu() {
    auto table = tableView();
    table->setScrollEnabled(true);
    for (const auto& cell : table->visibleCells()) cell->setSelected(false, false);
}

// nullptr has two meanings that a caller can tell apart through `indexPath`: no row lies at the
// point (path empty), or there is a row but its cell is not a KBChatCell (path set).
Ref<KBChatCell> ZVChatVc::messageCellAt(CGPoint point, std::optional<NSIndexPath>* indexPath) {
    auto table = tableView();
    auto path = table->indexPathForRowAtPoint(point);
    if (indexPath) *indexPath = path;
    if (!path) return nullptr;
    return std::dynamic_pointer_cast<KBChatCell>(table->cellForRowAtIndexPath(*path));
}

// Finds the row, then tests its parts in a fixed order: content, avatar, state view. The first hit
// wins and goes to the cell's delegate. A tap in a row that hits none of them closes the keyboard
// or panel.
void ZVChatVc::handleTapAction(UITapGestureRecognizer* recognizer) {
    cleanMenu();
    if (!recognizer || recognizer->state() != UIGestureRecognizerState::Ended) return;
    auto table = tableView();
    const CGPoint point = recognizer->locationInView(table);
    std::optional<NSIndexPath> path;
    auto cell = messageCellAt(point, &path);
    // A tap where the table has no row, such as below the last message, ends here and leaves the
    // keyboard or panel as it is.
    if (!path) return;
    if (cell) {
        auto delegate = cell->delegate.lock();
        if (pointInside(cell->messageContentView, point, table)) {
            // The return stands outside the delegate test, so a tap on a part is used up even when
            // the delegate is gone and does not count as a tap on blank space.
            if (delegate) delegate->messageCellDidTapContent(cell);
            return;
        }
        if (pointInside(cell->avatarImageView, point, table)) {
            if (delegate) delegate->messageCellDidTapAvatar(cell);
            return;
        }
        if (pointInside(cell->messageStateView, point, table)) {
            if (delegate) delegate->messageCellDidTapState(cell);
            return;
        }
    }
    LOG_INFO("点中了cell 的空白部分");
    chatBarShowingViewDidChanged(0);
}

void ZVChatVc::handleDoubleTapAction(UITapGestureRecognizer* recognizer) {
    LOG_INFO("双击消息列表");
    cleanMenu();
    if (!recognizer || recognizer->state() != UIGestureRecognizerState::Ended) return;
    auto table = tableView();
    const CGPoint point = recognizer->locationInView(table);
    auto cell = messageCellAt(point);
    if (cell && pointInside(cell->messageContentView, point, table))
        if (auto delegate = cell->delegate.lock()) delegate->messageCellDidDoubleTapContent(cell);
}

void ZVChatVc::handleLongPress(UILongPressGestureRecognizer* recognizer) {
    if (!recognizer) return;
    auto table = tableView();
    switch (recognizer->state()) {
        case UIGestureRecognizerState::Began: {
            cleanMenu();
            // The list must not scroll while the finger rests on a message. Changed keeps it
            // locked; every other state after Began reaches the default branch, which unlocks it
            // again, so a cancelled press does not leave the list stuck.
            table->setScrollEnabled(false);
            const CGPoint point = recognizer->locationInView(table);
            auto cell = messageCellAt(point);
            if (cell && pointInside(cell->messageContentView, point, table)) {
                // The highlight outlives the press: lifting the finger only restores scrolling,
                // and the cell stays selected until cleanMenu runs.
                cell->setSelected(true, true);
                if (auto delegate = cell->delegate.lock())
                    delegate->messageCellDidLongContent(cell);
            }
            break;
        }
        case UIGestureRecognizerState::Changed:
            break;
        default:
            table->setScrollEnabled(true);
            break;
    }
}

// ---- Cell delegate ----

Ref<KBChatBaseMessage> ZVChatVc::messageOfCell(const Ref<KBChatCell>& cell,
                                               std::optional<NSIndexPath>* indexPath) {
    // A row number is used directly as an index into the view model's messages. The range check
    // covers a table that still shows rows the list no longer has. A cell that is not in the table
    // has no path and gives nullptr.
    if (!cell || !chatViewModel_) return nullptr;
    auto path = tableView()->indexPathForCell(cell);
    if (indexPath) *indexPath = path;
    if (!path || path->row < 0 || size_t(path->row) >= chatViewModel_->messages.size())
        return nullptr;
    return chatViewModel_->messages[size_t(path->row)];
}

void ZVChatVc::messageCellDidTapContent(const Ref<KBChatCell>& cell) {
    std::optional<NSIndexPath> path;
    auto message = messageOfCell(cell, &path);
    if (!message || !path) return;
    auto self = weakFrom(this).lock();
    // Images, red packets and videos also close the keyboard or panel; the other types leave it
    // open. Types without a case, such as text, do nothing on a tap.
    switch (message->type) {
        case KBChatMessageTypeImage:
            browseImageMessageAtIndexPath(*path);
            chatBarShowingViewDidChanged(0);
            break;
        case KBChatMessageTypeNameCard: {
            auto card = KBConverterModel::cofigJson(message->msg);
            if (!card) break;
            // A sendType of 14 opens the detail screen of a person by zv_id; any other value is
            // treated as a group card and uses group_id. An id missing from the card is passed on
            // as an empty string. A body that gives no card opens nothing.
            if (message->sendType == 14)
                ZVOpeners::shared().ZVFrienDetailMangObiect.pushFromVC(
                    self, card->zv_id.value_or(""), JsonValue::object(), 3);
            else
                ZVOpeners::shared().ZVGroupChartDetailVc.pushFromVC(self,
                                                                    card->group_id.value_or(""));
            break;
        }
        case KBChatMessageTypePlan: {
            // The plan record's id is in the body's "playId".
            const auto body = JsonValue::parse(message->msg, nullptr, false);
            // Parsing runs with exceptions off, so a malformed body yields a value that is not an
            // object. The checks build on each other: object first, then the key, then its type. A
            // numeric playId therefore counts as missing, and the screen is asked for with an
            // empty id.
            const std::string playId =
                body.is_object() && body.contains("playId") && body["playId"].is_string()
                    ? body["playId"].get<std::string>()
                    : std::string();
            if (auto screen = ZVOpeners::shared().KBPlanRecordViewController.make(playId))
                if (auto nav = navigationController()) nav->pushViewController(screen, true);
            break;
        }
        case KBChatMessageTypeRedPacket:
            chatBarShowingViewDidChanged(0);
            openRedPacketActionMessage(message);
            break;
        case KBChatMessageTypeTransfer:
            openTransferMessage(message);
            break;
        case KBChatMessageTypeVoice:
            playVoiceMessage(message);
            break;
        case KBChatMessageTypeVideo:
            chatBarShowingViewDidChanged(0);
            playVideoMessage(message);
            break;
        default:
            break;
    }
}

void ZVChatVc::messageCellDidTapAvatar(const Ref<KBChatCell>& cell) {
    auto message = messageOfCell(cell);
    if (!message) return;
    ZVOpeners::shared().ZVFrienDetailMangObiect.pushFromVC(
        weakFrom(this).lock(), message->fromuid,
        JsonValue{{"group_id", chatRoom()}, {"target_id", message->fromuid}}, 2);
}

void ZVChatVc::messageCellDidTapState(const Ref<KBChatCell>&) {}

void ZVChatVc::messageCellDidDoubleTapContent(const Ref<KBChatCell>& cell) {
    // The list's double tap holds back its single tap, so without this a
    // video tapped twice in quick succession would open nothing. One
    // recognition, one full-screen player.
    auto message = messageOfCell(cell);
    // Goes through the single-tap path, so the video opens exactly as it would on one tap. Other
    // message types ignore a double tap.
    if (message && message->type == KBChatMessageTypeVideo) messageCellDidTapContent(cell);
}

// ---- The long-press menu ----

std::vector<std::string> ZVChatVc::menuEntriesFor(const KBChatBaseMessage& message, double nowMs) {
    // The order of the additions is the order in the menu. A text from someone else gives 复制, 转发,
    // 删除; an image from someone else gives 转发, 删除, 添加到表情; a system row gives an empty list.
    // performMenuEntry compares these very strings, so a changed label must be changed there too.
    std::vector<std::string> entries;
    const uint64_t type = message.type;
    if (type == KBChatMessageTypeText) entries.emplace_back("复制");
    if (type == KBChatMessageTypeText || type == KBChatMessageTypeImage ||
        type == KBChatMessageTypeVideo)
        entries.emplace_back("转发");
    if (type != KBChatMessageTypeSystem) entries.emplace_back("删除");
    // Recall is offered only on the user's own messages, and only while compareOneTimeDay accepts
    // the message's time against `nowMs`. The time is passed in rather than read here, so the
    // result depends on the arguments alone.
    if (type != KBChatMessageTypeSystem && message.owner == KBChatMessageOwnerSelf &&
        compareOneTimeDay(nowMs, message.time))
        entries.emplace_back("撤回");
    if (type == KBChatMessageTypeImage) entries.emplace_back("添加到表情");
    return entries;
}

void ZVChatVc::messageCellDidLongContent(const Ref<KBChatCell>& cell) {
    chatBarShowingViewDidChanged(0);
    std::optional<NSIndexPath> path;
    auto message = messageOfCell(cell, &path);
    if (!message || !path) return;
    // menuEntriesFor wants milliseconds while the date answers in seconds: 1.5 s becomes 1500.
    const auto entries = menuEntriesFor(*message, NSDate::date().timeIntervalSince1970() * 1000.0);
    if (entries.empty()) return;
    auto sheet = alloc<JTPopupView>();
    sheet->initWithTitle("title", entries);
    // An open sheet must not keep the screen alive, hence the weak reference. The message itself
    // is held strongly, so the choice acts on the message that was pressed even if rows have moved
    // meanwhile.
    const Weak<ZVChatVc> weakSelf = weakFrom(this).lock();
    const NSIndexPath indexPath = *path;
    sheet->setButtonPressedBlock([weakSelf, entries, message, indexPath](int64_t index) {
        auto self = weakSelf.lock();
        // The index comes from the sheet; a negative one or one past the last entry is ignored.
        if (!self || index < 0 || size_t(index) >= entries.size()) return;
        self->performMenuEntry(entries[size_t(index)], message, indexPath);
    });
    sheet->show();
}

void ZVChatVc::performMenuEntry(const std::string& entry, const Ref<KBChatBaseMessage>& message,
                                const NSIndexPath& indexPath) {
    // The entry's text decides the action, and a text that matches no branch does nothing.
    // Deleting is the one action that asks for confirmation first.
    if (entry == "复制") {
        UIPasteboard::generalPasteboard()->setString(message->content);
        RXHUD::showMessage(std::string(kCopied));
    } else if (entry == "添加到表情") {
        addEimagForMessage(message);
    } else if (entry == "转发") {
        if (auto screen = ZVOpeners::shared().KBForwardingViewController.make(message))
            if (auto nav = navigationController()) nav->pushViewController(screen, true);
    } else if (entry == "撤回") {
        msgRecallMessage(message, indexPath);
    } else if (entry == "撤销") {
        MsgRecallByAdminMessage(message, indexPath);
    } else if (entry == "删除") {
        const Weak<ZVChatVc> weakSelf = weakFrom(this).lock();
        auto cancel = alloc<RXAlertAction>();
        cancel->title = "取消";
        auto confirm = alloc<RXAlertAction>();
        confirm->title = "确认";
        // Only the confirm action carries a block, so cancelling changes nothing. If the screen
        // has gone by then, nothing is deleted.
        confirm->block = [weakSelf, message](const Ref<UIAlertAction>&) {
            if (auto self = weakSelf.lock()) self->deleteMessage(message);
        };
        alloc<RXAlertManager>()->alertMessage("", kDeleteTitle, {cancel, confirm});
    }
}

void ZVChatVc::deleteMessage(const Ref<KBChatBaseMessage>& message) {
    if (!chatViewModel_ || !message) return;
    auto& list = chatViewModel_->messages;
    // Looks the message up by identity, not by id or by the row of the press. A message already
    // removed, for instance by a second confirmation, is not found and the call ends without
    // touching the store or the table.
    auto at = std::find(list.begin(), list.end(), message);
    if (at == list.end()) return;
    const int64_t row = at - list.begin();
    // Paths in the numbering before the deletion, which is what the table's batch update expects.
    // With a time label at row 4 and the message at row 5, both going, it holds 4 and 5.
    std::vector<NSIndexPath> rows;
    // The time label above goes only when nothing it dates stays under it:
    // the next row is another time label, or there is none.
    const bool labelAbove = row > 0 && list[size_t(row - 1)]->type == KBChatMessageTypeTime &&
                            list[size_t(row - 1)]->owner == KBChatMessageOwnerSystem;
    const bool nothingBelow =
        size_t(row + 1) >= list.size() || list[size_t(row + 1)]->type == KBChatMessageTypeTime;
    // The stored record is marked as deleted rather than removed. A message without an id, or one
    // the store does not know, only leaves the list. A failed write is logged and the row goes all
    // the same.
    if (conversation && !message->msgID.empty()) {
        if (auto record = conversation->loadMessageWithId(message->msgID)) {
            record->isDel = "1";
            if (!conversation->updateMessage(*record)) LOG_WARNING("删除标记未能写入");
        }
    }
    const bool dropLabel = labelAbove && nothingBelow;
    // olderCount_ counts the rows at the top that came from older pages, so it must drop by each
    // removed row among them. With a count of 10, a message at row 10 and its label at row 9, only
    // the label counts and 9 remain; at rows 9 and 8 both count and 8 remain.
    const size_t removedOlder =
        (size_t(row) < olderCount_ ? 1 : 0) + (dropLabel && size_t(row - 1) < olderCount_ ? 1 : 0);
    // The message goes before its label: erasing the later row first leaves the label's index, row
    // - 1, valid for the lines below.
    list.erase(at);
    // pageItems_ names the rows a rebuild replaces, so whatever leaves the list has to leave this
    // set as well.
    pageItems_.erase(message);
    if (dropLabel) {
        pageItems_.erase(list[size_t(row - 1)]);
        list.erase(list.begin() + (row - 1));
        rows.push_back(NSIndexPath::indexPathForRow(row - 1, 0));
    }
    // The count is unsigned; the min keeps the subtraction from wrapping round below zero.
    olderCount_ -= std::min(olderCount_, removedOlder);
    rows.push_back(NSIndexPath::indexPathForRow(row, 0));
    // No clip plays on past its deletion.
    if (message->type == KBChatMessageTypeVoice) stopPlaying();
    auto table = tableView();
    // The list has already changed at this point, and it must have: when the updates end, the
    // table checks that its new row count equals the old one less the deleted rows.
    table->beginUpdates();
    table->deleteRowsAtIndexPaths(rows, UITableViewRowAnimation::Left);
    table->endUpdates();
}

void ZVChatVc::browseImageMessageAtIndexPath(const NSIndexPath& indexPath) {
    if (!chatViewModel_ || indexPath.row < 0 ||
        size_t(indexPath.row) >= chatViewModel_->messages.size())
        return;
    const auto tapped = chatViewModel_->messages[size_t(indexPath.row)];
    const auto& list = chatViewModel_->messages;
    std::vector<ImageBrowserItem> items;
    size_t start = 0;
    // The browser pages through the chat's image messages, not just the tapped one. Each picture
    // takes the first source it has: the local file, then the cached image for its file key, then
    // the address for that key, then the bytes held in the message. One with none of these is left
    // out.
    for (const auto& m : chatViewModel_->filterMessageWithType(KBChatMessageTypeImage)) {
        ImageBrowserItem item;
        if (!m->localaddress.empty()) {
            item.filePath = m->localaddress;
        } else if (m->fileKey) {
            if (auto cached = JTWebImageManager::sharedManager()->getImageForKey(*m->fileKey))
                item.image = cached;
            else
                item.url = m->acurl;
        } else if (!m->filedata.empty()) {
            item.image = m->image();
        } else {
            continue;
        }
        // The view on screen that belongs to this picture. Rows scrolled out of sight have none,
        // and viewAtIndex answers nullptr for them.
        const auto at = std::find(list.begin(), list.end(), m);
        if (at != list.end()) item.sourceView = viewAtIndex(at - list.begin());
        // Taken before the push, so `start` counts only the pictures kept. If the first image has
        // no source and the third is tapped, the second gets index 0 and `start` becomes 1.
        if (m == tapped) start = items.size();
        items.push_back(std::move(item));
    }
    if (items.empty()) return;
    auto browser = alloc<ImageBrowser>();
    browser->initWithItems(std::move(items), start);
    browser->setToolbarActions({ImageBrowserAction::Save});
    browser->show(weakFrom(this).lock());
}

Ref<UIView> ZVChatVc::viewAtIndex(int64_t row) {
    auto table = tableView();
    const auto path = NSIndexPath::indexPathForRow(row, 0);
    // Searches the visible cells only, so a row off screen gives nullptr and no cell is made for
    // it.
    for (const auto& cell : table->visibleCells()) {
        auto at = table->indexPathForCell(cell);
        if (at && at->row == row && at->section == 0) return cell->contentView();
    }
    (void)path;
    return nullptr;
}

void ZVChatVc::addEimagForMessage(const Ref<KBChatBaseMessage>& message) {
    RXHUD::showLoadingOn(view());
    JsonValue body = KBFileParams::keepAsSticker(message->fileKey.value_or(""), chatRoom(),
                                                 ownUserIdForActions());
    // A message without a file key sends no file_key field at all, instead of the empty string put
    // in above.
    if (!message->fileKey) body.erase("file_key");
    // A strong reference on purpose here: the reply uses the screen's view without a test, so the
    // screen has to live until the reply has come.
    auto self = weakFrom(this).lock();
    alloc<KBSetFileRequest>()->postNoD(body, [self](const Ref<VSAResult>& result) {
        RXHUD::hideHUDForView(self->view(), true);
        auto reply = actionReply<RXJSONResponse>(result);
        // Only "1" means success. The notice then tells its listeners that the stickers have
        // changed. Otherwise the server's own text is shown, or no text when the reply could not
        // be read.
        if (reply && reply->s == "1") {
            RXHUD::showMessage(std::string(kStickerAdded));
            NSNotificationCenter::defaultCenter()->postNotificationName(kStickersChangedNotice,
                                                                        nullptr);
        } else {
            RXHUD::showMessage(reply ? reply->m : std::nullopt);
        }
    });
}

// ---- Recall ----

namespace {

// What a recall's reply does: the toast, and on success the message turns
// into a notice in its row.
void finishRecall(const Weak<ZVChatVc>& weakSelf, const Ref<KBChatBaseMessage>& message,
                  const NSIndexPath& indexPath, const Ref<VSAResult>& result, const char* doneToast,
                  const std::string& notice) {
    // If the screen has closed before the reply, nothing is shown and the message object keeps its
    // old content.
    auto self = weakSelf.lock();
    if (!self) return;
    RXHUD::hideHUDForView(self->view(), true);
    auto reply = actionReply<RXJSONResponse>(result);
    // A missing or unreadable reply is handled like a refusal: the message stays as it was, and
    // the toast has the server's text or is empty.
    if (!reply || reply->s != "1") {
        RXHUD::showMessageBttom(reply ? reply->m.value_or("") : "", self->view());
        return;
    }
    RXHUD::showMessageBttom(doneToast, self->view());
    // The same object is changed in place, so whoever holds it sees the notice. As a system row it
    // gets no long-press menu any more, and since its type is not the time type, deleteMessage
    // does not take it for a time label.
    message->owner = KBChatMessageOwnerSystem;
    message->type = KBChatMessageTypeSystem;
    message->content = notice;
    self->replaceItem(message);
    self->tableView()->reloadRowsAtIndexPaths({indexPath}, UITableViewRowAnimation::None);
}

}  // namespace

void ZVChatVc::msgRecallMessage(const Ref<KBChatBaseMessage>& message,
                                const NSIndexPath& indexPath) {
    // The reply holds the screen weakly, so a slow answer does not keep a closed chat alive, but
    // holds the message strongly, because finishRecall rewrites it.
    const Weak<ZVChatVc> weakSelf = weakFrom(this);
    alloc<KBMsgRecall>()->post(KBMsgRecall::envelopeFor(chatRoom(), message->msgID),
                               [weakSelf, message, indexPath](const Ref<VSAResult>& result) {
                                   finishRecall(weakSelf, message, indexPath, result, kRecalled,
                                                kRecalledNotice);
                               });
}

void ZVChatVc::MsgRecallByAdminMessage(const Ref<KBChatBaseMessage>& message,
                                       const NSIndexPath& indexPath) {
    const Weak<ZVChatVc> weakSelf = weakFrom(this);
    // Unlike the user's own recall, this request also carries the sender's id. The notice is put
    // together when the reply arrives and names the sender by nickname: 小明 gives “你”撤销了“小明”的消息.
    alloc<KBMsgRecallByAdmin>()->post(
        KBMsgRecallByAdmin::envelopeFor(chatRoom(), message->msgID, message->fromuid),
        [weakSelf, message, indexPath](const Ref<VSAResult>& result) {
            finishRecall(weakSelf, message, indexPath, result, kRevoked,
                         " “你”撤销了“" + message->nickname + "”的消息");
        });
}

// ---- Resend ----

void ZVChatVc::messageAngSend(const Ref<KBChatCell>& cell) {
    // The keyboard or panel closes whatever the message's state. The prompt follows only for a
    // failed message, so one that is not marked failed cannot be sent again from here.
    chatBarShowingViewDidChanged(0);
    auto message = messageOfCell(cell);
    if (message && message->state() == KBChatMessageStateFailed) angSendMessageStateFailed(message);
}

void ZVChatVc::angSendMessageStateFailed(const Ref<KBChatBaseMessage>& message) {
    auto box = alloc<ZVShowBoxView>();
    box->initWithTitle(std::optional<std::string>(kResendTitle), std::optional<std::string>("取消"),
                       std::optional<std::string>("重发"));
    // The box does not send anything itself. Choosing the right-hand button posts the message as
    // the notice's object, and the chat screen of its room takes it from there. The block holds
    // the message but not this screen.
    box->setBlock([message](const std::string& choice) {
        if (choice != ZVShowBoxView::kRight) return;
        NSNotificationCenter::defaultCenter()->postNotificationName(
            kResendNotice, NotificationObject{std::static_pointer_cast<NSObject>(message)});
    });
    // The box goes on the window rather than on this screen's view, so it also lies over the
    // navigation bar. With no window there is no prompt.
    if (auto window = firstWindow()) window->addSubview(box);
}
