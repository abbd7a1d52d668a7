// The chat screen's message list: the first page from the store with the
// server's refresh, older pages pulled in from the top, pushed messages.
#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "Kits/Logging/LogFacade.h"
#include "PhoneClient/Modules/Chat/C/ZVChatVc.h"
#include "PhoneClient/Modules/Chat/V/VideoView/DGCacheVideoPlayer.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBMSGConversation.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBChatBaseMessage.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBChatinfoData.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBMsgIdCheck.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBMsgRequests.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBChatViewModel.h"
#include "UIKit/UIRefreshControl.h"
#include "UIKit/UITableView.h"
#include "Vessa/Dispatch/Dispatch.h"
#include "app/Tools/ZVDateTools.h"

namespace {

Ref<KBChatBaseMessage> timeLabelFor(double timeMs) {
    return KBChatBaseMessage::cofigText(kb_formattedStringFromTimeInterval(timeMs / 1000));
}

bool isTimeLabel(const Ref<KBChatBaseMessage>& m) {
    return m && m->type == KBChatMessageTypeTime && m->owner == KBChatMessageOwnerSystem &&
           m->msg.empty();
}

}  // namespace

void ZVChatVc::sendMessage(const Ref<KBChatBaseMessage>& message) {
    if (!message || !chatViewModel_) return;
    message->chatRoom = chatRoom();
    auto& list = chatViewModel_->messages;
    if (std::find(list.begin(), list.end(), message) != list.end()) {
        // A resend: the failed bubble is already listed; it sends again in
        // place, under its own uuid.
        message->setSubstate(KBChatMessageSubstateSending);
        message->setState(KBChatMessageStateSending);
        if (chatViewModel_->chatServer) chatViewModel_->chatServer->sendMessage(message);
    } else {
        chatViewModel_->sendMessage(message);
    }
    tableViewReloadData();
}

void ZVChatVc::tableViewReloadData() {
    tableView()->reloadData();
    scrollBottom(false);
}

void ZVChatVc::scrollBottom(bool animated) {
    if (!chatViewModel_ || chatViewModel_->messages.empty()) return;
    auto table = tableView();
    if (table->numberOfRowsInSection(0) <= 0) return;
    // Rows size themselves: the rows that come into view on the way down
    // replace their estimates, so the end is found again until it holds.
    for (int pass = 0; pass < 64; ++pass) {
        table->layoutIfNeeded();
        const CGFloat bottom = std::max<CGFloat>(0, table->maximumContentOffset().y);
        if (std::abs(table->contentOffset().y - bottom) < 0.5) break;
        table->setContentOffset(CGPointMake(table->contentOffset().x, bottom),
                                animated && pass == 0);
        if (animated) break;
    }
}

// ---- Pages ----

void ZVChatVc::setupDownRefresh() {
    control = alloc<UIRefreshControl>();
    control->init();
    if (auto self = weakFrom(this).lock())
        control->addTarget(self, &ZVChatVc::refreshStateChange, UIControlEvents::ValueChanged);
    tableView()->addSubview(control);
    control->beginRefreshing();
    refreshStateChange(control.get());
}

void ZVChatVc::refreshStateChange(UIRefreshControl* refresh) {
    if (!conversation) return;
    const Weak<ZVChatVc> weakSelf = weakFrom(this).lock();
    if (index == 1) {
        conversation->loadMessagesPage(1, kPageSize, [weakSelf](const auto&) {
            Dispatch::ui([weakSelf] {
                auto self = weakSelf.lock();
                if (self && self->conversation)
                    self->cofigMessageModel(self->conversation->messages());
            });
        });
        getMsgList();
    } else if (!olderLoading_) {
        // One older page at a time: a second pull while one is on its way
        // would read the same page again.
        olderLoading_ = true;
        // The store's second page leaves out the first page's oldest row,
        // so a full second page holds one row less.
        const size_t full = index == 2 ? size_t(kPageSize) - 1 : size_t(kPageSize);
        conversation->loadMoreMessagesPage(index, kPageSize, [weakSelf, full](const auto& page) {
            auto self = weakSelf.lock();
            if (!self) return;
            LOG_INFO("刷新");
            self->keepingPlace([&] { self->loadcofigMessageModel(page); });
            // The store has run out: the server may hold older history.
            if (page.size() < full)
                self->getOlderMsgList();
            else
                self->olderLoading_ = false;
        });
    }
    if (refresh) refresh->endRefreshing();
}

void ZVChatVc::keepingPlace(const std::function<void()>& change) {
    auto table = tableView();
    const CGFloat oldHeight = table->contentSize().height;
    const CGPoint oldOffset = table->contentOffset();
    change();
    table->reloadData();
    table->layoutIfNeeded();
    // What was on screen stays where it was; the older rows come in above
    // it.
    const CGFloat added = table->contentSize().height - oldHeight;
    table->setContentOffset(CGPointMake(oldOffset.x, oldOffset.y + std::max<CGFloat>(0, added)),
                            false);
}

void ZVChatVc::getOlderMsgList() {
    const int64_t anchor = oldestMsgId_;
    if (!conversation || anchor <= 1) {
        // Nothing listed has an id with anything below it.
        olderLoading_ = false;
        if (control) control->removeFromSuperview();
        return;
    }
    const Weak<ZVChatVc> weakSelf = weakFrom(this).lock();
    const JsonValue params{{"chatroom", chatRoom()}, {"msg_id", std::to_string(anchor)}};
    alloc<KBMsgListGetReuqest>()->post(params, [weakSelf, anchor](const Ref<VSAResult>& result) {
        auto self = weakSelf.lock();
        if (!self) return;
        self->olderLoading_ = false;
        if (!self->conversation || !self->chatViewModel_) return;
        const auto* value = result ? std::any_cast<Ref<NSObject>>(&result->value()) : nullptr;
        auto reply = value ? std::dynamic_pointer_cast<KBMsgListGetModel>(*value) : nullptr;
        if (!reply || reply->s != "1") {
            // The control stays: the next pull asks again from the same
            // place.
            LOG_WARNING("older messages of the chat not loaded");
            return;
        }
        std::unordered_set<std::string> listed;
        for (const auto& m : self->chatViewModel_->messages)
            if (m && !m->msgID.empty()) listed.insert(m->msgID);
        std::vector<Ref<KBMsgListItemModel>> fresh, older;
        bool below = false;
        for (const auto& row : reply->dataAr) {
            if (!row || kb_refusalOf(*row)) continue;
            const std::string id = row->msg_id.value_or("");
            const auto n = kb_messageIdNumber(id);
            // Only what lies below the anchor, each message once.
            if (!n || *n >= anchor) continue;
            below = true;
            self->noteOldest(*row);
            if (listed.count(id)) continue;
            listed.insert(id);
            // A row the store holds already (a deletion on this device, a
            // recall) is shown as stored and not written again.
            if (auto stored = self->conversation->loadMessageWithId(id)) {
                older.push_back(stored);
            } else {
                fresh.push_back(row);
                older.push_back(row);
            }
        }
        if (!below) {
            // The server has no older history: the control goes.
            if (self->control) self->control->removeFromSuperview();
            return;
        }
        if (older.empty()) return;
        if (!fresh.empty())
            self->conversation->storeHistoryAsync(fresh, [](bool allStored) {
                if (!allStored) LOG_ERROR("older messages of the chat not all stored");
            });
        std::stable_sort(older.begin(), older.end(), [](const auto& a, const auto& b) {
            return a->time.value_or(0) < b->time.value_or(0);
        });
        self->keepingPlace([&] { self->prependOlder(older); });
    });
}

void ZVChatVc::getMsgList() {
    if (!conversation) return;
    const Weak<ZVChatVc> weakSelf = weakFrom(this).lock();
    const auto params = KBMsgListGetReuqest::parametersFor(chatRoom(), conversation->msg_id);
    alloc<KBMsgListGetReuqest>()->post(params, [weakSelf](const Ref<VSAResult>& result) {
        auto self = weakSelf.lock();
        if (!self || !self->conversation) return;
        const auto* value = result ? std::any_cast<Ref<NSObject>>(&result->value()) : nullptr;
        auto reply = value ? std::dynamic_pointer_cast<KBMsgListGetModel>(*value) : nullptr;
        if (reply && reply->s == "1" && !reply->dataAr.empty())
            self->conversation->saveDBModelNSArray(reply->dataAr);
        self->rebuildFromLoadedItems();
    });
}

void ZVChatVc::pagingStep(size_t count, size_t full) {
    // A shorter page is the store's last; the control stays until the
    // server has no older history either.
    if (count >= full) ++index;
}

void ZVChatVc::convertInto(const std::vector<Ref<KBMsgListItemModel>>& records,
                           std::vector<Ref<KBChatBaseMessage>>& out, bool firstAlwaysLabelled) {
    const KBChatRoomInfo room{chatRoom(), conversation ? conversation->conversationType : 1};
    const KBMsgListItemModel* previous = nullptr;
    for (const auto& record : records) {
        if (!record) continue;
        noteOldest(*record);
        const KBMsgListItemModel* prior = previous;
        previous = record.get();
        if (record->isDel.value_or("") == "1") continue;
        const double time = record->time.value_or(0);
        bool label = false;
        if (!prior) {
            label = firstAlwaysLabelled || out.empty() || compareOneDay(time, out.back()->time);
        } else {
            label = compareOneDay(time, prior->time.value_or(0));
        }
        if (label) out.push_back(timeLabelFor(time));
        if (auto message = KBChatinfoData::cofigMessageForModel(*record, room)) {
            out.push_back(message);
        } else if (out.size() > 1 && isTimeLabel(out.back())) {
            out.pop_back();
        }
    }
}

void ZVChatVc::cofigMessageModel(const std::vector<Ref<KBMsgListItemModel>>& records) {
    pagingStep(records.size(), size_t(kPageSize));
    // The first page is in: a pull asks for what lies before it, from the
    // store and then from the server, even after a short page.
    index = std::max(index, 2);
    rebuildFromLoadedItems();
}

void ZVChatVc::rebuildFromLoadedItems() {
    if (!chatViewModel_ || !conversation) return;
    auto& list = chatViewModel_->messages;
    // The list is built again from the loaded items whichever reply comes
    // last, so each message shows once: the older pages above them stay, and
    // what arrived or was sent since stays below unless the loaded items
    // hold it now.
    const size_t older = std::min(olderCount_, list.size());
    std::vector<Ref<KBChatBaseMessage>> rebuilt(list.begin(), list.begin() + ptrdiff_t(older));
    std::vector<Ref<KBChatBaseMessage>> live;
    for (size_t i = older; i < list.size(); ++i)
        if (!pageItems_.count(list[i])) live.push_back(list[i]);

    std::vector<Ref<KBChatBaseMessage>> page;
    if (!rebuilt.empty()) page.push_back(rebuilt.back());
    convertInto(conversation->messages(), page, rebuilt.empty());
    if (!rebuilt.empty()) page.erase(page.begin());

    pageItems_.clear();
    std::unordered_set<std::string> ids, uuids;
    for (const auto& m : page) {
        pageItems_.insert(m);
        if (!m->msgID.empty()) ids.insert(m->msgID);
        if (!m->uuid.empty()) uuids.insert(m->uuid);
        rebuilt.push_back(m);
    }
    for (const auto& m : live) {
        if ((!m->msgID.empty() && ids.count(m->msgID)) ||
            (!m->uuid.empty() && uuids.count(m->uuid)))
            continue;
        rebuilt.push_back(m);
    }
    list = std::move(rebuilt);
    tableViewReloadData();
}

void ZVChatVc::loadcofigMessageModel(const std::vector<Ref<KBMsgListItemModel>>& records) {
    // The store's second page leaves out the first page's oldest row, so a
    // full second page holds one row less. A shorter page is the store's
    // last; the control stays for the server's older history.
    pagingStep(records.size(), index == 2 ? size_t(kPageSize) - 1 : size_t(kPageSize));
    prependOlder(records);
}

void ZVChatVc::prependOlder(const std::vector<Ref<KBMsgListItemModel>>& records) {
    if (!chatViewModel_) return;
    auto& list = chatViewModel_->messages;
    // A message listed already (history the server's refresh brought in
    // while the page was read) is not listed a second time.
    std::unordered_set<std::string> listed;
    for (const auto& m : list)
        if (m && !m->msgID.empty()) listed.insert(m->msgID);
    std::vector<Ref<KBMsgListItemModel>> fresh;
    for (const auto& record : records) {
        if (!record) continue;
        noteOldest(*record);
        const std::string id = record->msg_id.value_or("");
        if (!id.empty() && listed.count(id)) continue;
        fresh.push_back(record);
    }
    std::vector<Ref<KBChatBaseMessage>> older;
    convertInto(fresh, older, true);
    list.insert(list.begin(), older.begin(), older.end());
    olderCount_ += older.size();
}

void ZVChatVc::noteOldest(const KBMsgListItemModel& record) {
    const auto n = kb_messageIdNumber(record.msg_id.value_or(""));
    if (n && *n > 0 && (oldestMsgId_ == 0 || *n < oldestMsgId_)) oldestMsgId_ = *n;
}

// ---- Pushed messages ----

void ZVChatVc::onReceiveMessage(const Ref<NSObject>& object) {
    auto message = std::dynamic_pointer_cast<KBChatBaseMessage>(object);
    if (!message || !chatViewModel_) return;
    auto& list = chatViewModel_->messages;
    if (auto existing = isAlreadyInList(message)) {
        const auto at = std::find(list.begin(), list.end(), existing);
        const int64_t row = at - list.begin();
        *at = message;
        pageItems_.erase(existing);
        tableView()->reloadRowsAtIndexPaths({NSIndexPath::indexPathForRow(row, 0)},
                                            UITableViewRowAnimation::None);
        return;
    }
    // The server's echo of a message sent from here takes the local copy's
    // place, wherever it stands (a second message may have been sent
    // before the first came back).
    auto table = tableView();
    const int64_t shown = table->numberOfRowsInSection(0);
    if (!message->uuid.empty()) {
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
            if ((*it)->owner == KBChatMessageOwnerSelf && (*it)->uuid == message->uuid) {
                pageItems_.erase(*it);
                *it = message;
                if (shown != int64_t(list.size())) {
                    // The table was not in step with the list: read it all
                    // again.
                    tableViewReloadData();
                    return;
                }
                // Only the echoed row is drawn again; the others keep their
                // cells.
                const int64_t row = int64_t(list.rend() - it) - 1;
                table->reloadRowsAtIndexPaths({NSIndexPath::indexPathForRow(row, 0)},
                                              UITableViewRowAnimation::None);
                if (row == shown - 1) scrollBottom(false);
                return;
            }
        }
    }
    // Only the new row is added: the rows already shown keep their cells
    // and what they drew, so a burst of pushes redraws one bubble each.
    list.push_back(message);
    if (message->type == KBChatMessageTypeVideo) downloadVideo(message);
    if (shown != int64_t(list.size()) - 1) {
        // The table was not in step with the list: read it all again.
        tableViewReloadData();
        return;
    }
    table->insertRowsAtIndexPaths({NSIndexPath::indexPathForRow(shown, 0)},
                                  UITableViewRowAnimation::None);
    scrollBottom(false);
}

void ZVChatVc::removeMessage() {
    if (!chatViewModel_) return;
    chatViewModel_->messages.clear();
    pageItems_.clear();
    olderCount_ = 0;
    oldestMsgId_ = 0;
    tableView()->reloadData();
}

void ZVChatVc::downloadVideo(const Ref<KBChatBaseMessage>& message) {
    // Fetched into the cache ahead of a tap, without playing.
    if (!message || !message->fileKey || message->fileKey->empty() || message->acurl.empty())
        return;
    DGCacheVideoPlayer::shareInstance()->precacheUrl(message->acurl, *message->fileKey);
}

void ZVChatVc::videoDownloadSuccess() {
    tableViewReloadData();
}

Ref<KBChatBaseMessage> ZVChatVc::isAlreadyInList(const Ref<KBChatBaseMessage>& message) const {
    if (!message || message->msgID.empty() || !chatViewModel_) return nullptr;
    for (const auto& m : chatViewModel_->messages)
        if (m && m->msgID == message->msgID) return m;
    return nullptr;
}

void ZVChatVc::replaceItem(const Ref<KBChatBaseMessage>& message) {
    if (!message || !chatViewModel_) return;
    auto& list = chatViewModel_->messages;
    if (auto existing = isAlreadyInList(message)) {
        auto at = std::find(list.begin(), list.end(), existing);
        *at = message;
    } else {
        list.insert(list.begin(), message);
    }
}
