#include "PhoneClient/Modules/Chat/M/Conversations/KBChatManager.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

#include "Core/Archive.h"
#include "Core/Runtime.h"
#include "Foundation/NSStringUtil.h"
#include "Kits/Logging/LogFacade.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVDetermineFriend.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVFriendListModel.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBChatListSnapshot.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBMSGConversation.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBMsgIdCheck.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBMsgRequests.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBMsgSyncModels.h"
#include "PhoneClient/Modules/Chat/M/Socket/KBMessage.h"
#include "PhoneClient/Modules/Chat/M/Store/BGStore.h"
#include "Vessa/Dispatch/Dispatch.h"
#include "Vessa/Networking/Session/KBAccountGetModel.h"
#include "Vessa/Networking/Session/RXLogonSingleton.h"

using chat::store::BGCondition;
using chat::store::BGQuery;
using chat::store::BGRow;
using chat::store::BGStore;
using chat::store::BGWriteMode;

namespace {

struct SharedChatManager {
    std::mutex mutex;
    Ref<KBChatManager> manager;
};

Ref<KBMSGConversation> asConversation(const RXListItemRef& item) {
    return std::dynamic_pointer_cast<KBMSGConversation>(item);
}

// The own user id from the own profile, "" when it is not known.
std::string ownUserId() {
    auto profile = RXLogonSingleton::shared()->userModel();
    if (!profile) profile = KBAccountGetModel::getData();
    return profile && profile->user_id ? *profile->user_id : std::string();
}

// A time that sorts after every real one: missing, or not a number.
double sortTime(const KBMSGConversation* c) {
    if (!c || !c->time || std::isnan(*c->time)) return -std::numeric_limits<double>::infinity();
    return *c->time;
}

// Whether `incoming` describes an older latest message than `listed`, by
// message id (the service numbers messages in order). Ids that are not the
// service's numbers decide nothing: the incoming row wins, as it always did.
bool isOlderThan(const KBMSGConversation& incoming, const KBMSGConversation& listed) {
    auto in = kb_messageIdNumber(incoming.msg_id.value_or(""));
    auto have = kb_messageIdNumber(listed.msg_id.value_or(""));
    return in && have && *in < *have;
}

// Merges `c` into `items` by chat room: in place of the listed entry, or
// appended. An entry with a newer latest message is kept (an unread reply
// that was overtaken by a later one must not bring back the older message,
// its unread count or its id). True when `c` went in.
bool mergeConversation(RXEditableListModel& list, const Ref<KBMSGConversation>& c) {
    if (auto listed = asConversation(list.isAlreadyInList(c))) {
        if (isOlderThan(*c, *listed)) return false;
        list.replaceItem(c);
    } else {
        list.appendItem(c);
    }
    return true;
}

std::vector<Ref<KBMSGConversation>> conversationsOf(std::vector<BGRow>& rows) {
    std::vector<Ref<KBMSGConversation>> out;
    out.reserve(rows.size());
    for (auto& row : rows) {
        if (auto c = std::dynamic_pointer_cast<KBMSGConversation>(row.record)) {
            out.push_back(std::move(c));
        }
    }
    return out;
}

}  // namespace

KBChatManager::KBChatManager()
    : tableQueue_(dispatch_queue_create("KBChatManager.table", DISPATCH_QUEUE_SERIAL)) {}

Ref<KBChatManager> KBChatManager::sharedManager() {
    auto& s = platform::Runtime::current().slot<SharedChatManager>();
    std::lock_guard<std::mutex> guard(s.mutex);
    if (!s.manager) s.manager = alloc<KBChatManager>();
    return s.manager;
}

std::optional<std::string> KBChatManager::ownAccountNumber() {
    auto session = RXLogonSingleton::shared();
    auto typed = session->zv_id();
    if (!typed || typed->empty()) return std::nullopt;
    // The number typed at sign-in may differ in letter case from the one the
    // server keeps (the login digest upper-cases it); the profile's number is
    // the server's, so it names the table whenever it is the same account.
    auto profile = session->userModel();
    if (!profile) profile = KBAccountGetModel::getData();
    if (profile && profile->zv_id && !profile->zv_id->empty() &&
        uppercase(*profile->zv_id) == uppercase(*typed)) {
        return *profile->zv_id;
    }
    return uppercase(*typed);
}

template <class Fn>
auto KBChatManager::onTableQueue(Fn&& fn) -> decltype(fn()) {
    decltype(fn()) result{};
    dispatch_sync(tableQueue_, [&] { result = fn(); });
    return result;
}

void KBChatManager::saveInBackground(const std::string& table,
                                     const std::vector<Ref<KBMSGConversation>>& items) {
    if (items.empty()) return;
    // Copies: the listed objects go on changing on the main thread while
    // the save runs.
    std::vector<Ref<NSObject>> copies;
    copies.reserve(items.size());
    for (const auto& c : items) {
        if (auto copy = copyByFields(*c)) copies.push_back(std::move(copy));
    }
    // The store is reached on the table queue: at launch it may still be
    // opening, and only that queue waits for it.
    dispatch_async(tableQueue_, [table, copies = std::move(copies)] {
        if (auto store = BGStore::shared())
            store->writeAll(table, copies, BGWriteMode::InsertOrUpdate);
    });
}

void KBChatManager::getAllConversationFromDBComplete(std::function<void()> complete) {
    LOG_INFO("从数据库中加载会话");
    auto self = std::static_pointer_cast<KBChatManager>(shared_from_this());
    auto own = ownAccountNumber();
    if (!own) {
        LOG_ERROR("加载会话失败");
        Dispatch::ui([self, complete = std::move(complete)] {
            self->removeAllItems();
            if (complete) complete();
        });
        return;
    }
    const uint64_t generation = generation_;
    // Merges made from here on are saved behind this read on the table
    // queue, so the rows read will not hold them: they are noted and laid
    // over the loaded rows when the list is replaced.
    const uint64_t mergesBefore = mergeSeq_;
    ++loadsRunning_;
    // On the table queue, behind every save queued before this load.
    // The store is reached there too: at launch it may still be opening,
    // and the list meanwhile shows the kept copy (showListSnapshot).
    dispatch_async(tableQueue_, [self, own, generation, mergesBefore,
                                 complete = std::move(complete)] {
        std::vector<BGRow> rows;
        if (auto store = BGStore::shared())
            rows = store->query(*own, KBMSGConversation::classInfo());
        auto loaded = std::make_shared<std::vector<Ref<KBMSGConversation>>>(conversationsOf(rows));
        Dispatch::ui([self, own, generation, mergesBefore, loaded, complete] {
            // A reset or another sign-in since the read began: these rows
            // belong to a session that is over.
            if (self->generation_ == generation && ownAccountNumber() == own) {
                if (!loaded->empty()) LOG_INFO("获取数据%lu个", (unsigned long)loaded->size());
                std::vector<RXListItemRef> items(loaded->begin(), loaded->end());
                self->setAllItems(std::move(items));
                for (const auto& [seq, merged] : self->mergeLog_)
                    if (seq > mergesBefore) mergeConversation(*self, merged);
                self->sortItemsByDate();
                // The store's rows are the truth: the kept copy follows them.
                self->saveListSnapshot(*own);
            }
            if (--self->loadsRunning_ == 0) self->mergeLog_.clear();
            if (complete) complete();
        });
    });
}

bool KBChatManager::showListSnapshot() {
    if (!allItems().empty()) return false;
    auto own = ownAccountNumber();
    if (!own) return false;
    auto kept = KBChatListSnapshot::load(*own);
    if (kept.empty()) return false;
    setAllItems(std::vector<RXListItemRef>(kept.begin(), kept.end()));
    sortItemsByDate();
    return true;
}

void KBChatManager::saveListSnapshot(const std::string& own) {
    KBChatListSnapshot::save(own, conversations());
}

Ref<KBMSGConversation> KBChatManager::getConversationForChatRoom(const std::string& chatroom) {
    auto own = ownAccountNumber();
    auto store = BGStore::shared();
    if (!own || !store) return nullptr;
    BGQuery q;
    q.where.push_back(BGCondition{"chatroom", chatroom});
    q.limit = 1;
    auto rows = onTableQueue([&] { return store->query(*own, KBMSGConversation::classInfo(), q); });
    auto found = conversationsOf(rows);
    return found.empty() ? nullptr : found.front();
}

namespace {

// Title, pin and mute of the conversation of `chatroom` by the unread
// merge's rules: from the cached group, else the cached friend; a
// one-to-one conversation's title is then the name the user gave the
// friend found by `mappingKey` (the remark), else her own name, or "" for
// someone not in the cache. The open chat titles itself the same way, so
// the row reads the same before and after the chat was opened.
Ref<KBMSGConversation> contactFlagsFor(const std::string& chatroom, const RXText& mappingKey) {
    auto c = KBMSGConversation::conversationWithTarget(chatroom);
    if (c->conversationType == 1) {
        auto peer = ZVDetermineFriend::getFriendInforWith(mappingKey.value_or(""));
        if (!peer)
            c->title = std::string();
        else if (peer->user_alias && !peer->user_alias->empty())
            c->title = peer->user_alias;
        else
            c->title = peer->user_name;
    }
    return c;
}

}  // namespace

bool KBChatManager::retakeContactFlags() {
    std::vector<Ref<KBMSGConversation>> changed;
    for (const auto& c : conversations()) {
        auto flags = contactFlagsFor(c->chatroom.value_or(""), c->mapping_key);
        if (c->title == flags->title && c->is_top == flags->is_top &&
            c->is_mute == flags->is_mute) {
            continue;
        }
        c->title = flags->title;
        c->is_top = flags->is_top;
        c->is_mute = flags->is_mute;
        changed.push_back(c);
    }
    if (changed.empty()) return false;
    if (auto own = ownAccountNumber()) {
        for (auto& c : changed) c->loginState = *own;
        saveInBackground(*own, changed);
        sortItemsByDate();
        saveListSnapshot(*own);
        return true;
    }
    sortItemsByDate();
    return true;
}

Ref<KBMSGConversation> KBChatManager::getForData(const KBUnreadListData& row) {
    auto c = contactFlagsFor(row.chatroom.value_or(""), row.mapping_key);
    c->chatroom = row.chatroom;
    c->unread = row.unread;
    c->msg_id = row.msg_id;
    c->sender = row.sender;
    c->msg = row.msg;
    c->time = row.time;
    c->ref_g = row.ref_g;
    c->is_at = row.is_at;
    c->mapping_key = row.mapping_key;
    c->name = row.name;
    c->uuid = row.uuid;
    c->role = row.role;
    c->msg_type = row.msg_type;
    c->msg_ver = row.msg_ver;
    return c;
}

void KBChatManager::saveDBModelNSArray(const std::vector<Ref<KBUnreadListData>>& rows) {
    if (rows.empty()) return;
    std::vector<Ref<KBMSGConversation>> collected;
    for (const auto& row : rows) {
        if (!row) continue;
        // Mass sends carry uuids beginning with "skip"; they open no chat.
        if (row->uuid && hasPrefix(*row->uuid, "skip")) continue;
        collected.push_back(getForData(*row));
    }
    // Only what wins against the listed entry is listed and stored: a reply
    // that arrives after a newer one leaves the newer rows in place.
    std::vector<Ref<KBMSGConversation>> merged;
    for (auto& c : collected) {
        if (!mergeConversation(*this, c)) {
            LOG_INFO("未读列表 ---- 已有更新的消息，忽略 chatroom=%s msg_id=%s",
                     kb_logSafe(c->chatroom.value_or("")).c_str(),
                     kb_logSafe(c->msg_id.value_or("")).c_str());
            continue;
        }
        merged.push_back(c);
        if (loadsRunning_ > 0) mergeLog_.emplace_back(++mergeSeq_, c);
    }
    if (auto own = ownAccountNumber()) {
        for (auto& c : merged) c->loginState = *own;
        saveInBackground(*own, merged);
        sortItemsByDate();
        if (!merged.empty()) saveListSnapshot(*own);
        return;
    }
    LOG_WARNING("未登录，会话未保存");
    sortItemsByDate();
}

bool KBChatManager::updateConversation(const Ref<KBMSGConversation>& conversation) {
    if (!conversation || !isAlreadyInList(conversation)) return false;
    replaceItem(conversation);
    auto own = ownAccountNumber();
    auto store = BGStore::shared();
    if (!own || !store) return false;
    // The row is found by (loginState, chatroom): a conversation made
    // elsewhere carries no owner yet.
    conversation->loginState = *own;
    saveListSnapshot(*own);
    return onTableQueue([&] { return store->save(*own, conversation.get()); });
}

bool KBChatManager::deleteConversation(const Ref<KBMSGConversation>& conversation) {
    if (!conversation || !isAlreadyInList(conversation)) return false;
    auto own = ownAccountNumber();
    auto store = BGStore::shared();
    if (!own || !store) return false;
    const std::string chatroom = conversation->chatroom.value_or("");
    const bool removed = onTableQueue([&] {
        return store->remove(*own, {BGCondition{"chatroom", chatroom}});
    });
    if (removed) {
        // The caller takes it off the list; the kept copy must not bring
        // it back at the next launch.
        auto rest = conversations();
        std::erase_if(rest, [&](const auto& c) { return c->chatroom == chatroom; });
        KBChatListSnapshot::save(*own, rest);
    }
    return removed;
}

void KBChatManager::updateAllConversation() {
    sortItemsByDate();
}

void KBChatManager::sortItemsByDate() {
    auto& items = allItems();
    std::stable_sort(items.begin(), items.end(),
                     [](const RXListItemRef& a, const RXListItemRef& b) {
                         auto* x = dynamic_cast<const KBMSGConversation*>(a.get());
                         auto* y = dynamic_cast<const KBMSGConversation*>(b.get());
                         // Pinned is "1" alone: a "0" (a group's) and a
                         // missing flag (a stranger's) are the same unpinned.
                         const bool topX = x && x->is_top == "1";
                         const bool topY = y && y->is_top == "1";
                         if (topX != topY) return topX;
                         return sortTime(x) > sortTime(y);
                     });
}

std::optional<std::string> KBChatManager::getNumber() const {
    if (allItems().empty()) return std::nullopt;
    int64_t sum = 0;
    for (const auto& item : allItems()) {
        auto* c = dynamic_cast<const KBMSGConversation*>(item.get());
        if (c && c->unread) sum += intValue(*c->unread);
    }
    if (sum == 0) return std::nullopt;
    if (sum > 99) return std::string("99+");
    return std::to_string(sum);
}

void KBChatManager::readConversation(const Ref<KBMSGConversation>& conversation) {
    if (!conversation) return;
    JsonValue params{{"chatroom", conversation->chatroom.value_or("")},
                     {"msg_id", conversation->msg_id.value_or("")}};
    alloc<KBMsgReadReuqest>()->post(params, [](const Ref<VSAResult>&) {});
}

std::string KBChatManager::getChatRoomForUserID(const std::string& userId) const {
    const std::string own = ownUserId();
    return userId < own ? userId + own : own + userId;
}

std::string KBChatManager::getUserIdForChatRoom(const std::string& chatroom) const {
    const std::string own = ownUserId();
    if (own.empty()) return {};
    // A one-to-one room is the two ids joined, so the own id is its exact
    // prefix or suffix. Cutting it anywhere else (the old split at every
    // occurrence) answered "" for a short peer id written first, such as
    // "3" of "35" with own id "5", and could cut an own id met inside the
    // peer's; here both rooms of a pair give the peer back.
    if (hasPrefix(chatroom, own)) return chatroom.substr(own.size());
    if (hasSuffix(chatroom, own)) return chatroom.substr(0, chatroom.size() - own.size());
    return {};
}

void KBChatManager::addConversation(const Ref<KBMSGConversation>& conversation) {
    if (!conversation || isAlreadyInList(conversation)) return;
    auto& items = allItems();
    auto first = items.empty() ? nullptr : asConversation(items.front());
    const size_t at = first && first->is_top == "1" ? 1 : 0;
    items.insert(items.begin() + std::ptrdiff_t(std::min(at, items.size())), conversation);
    auto own = ownAccountNumber();
    auto store = BGStore::shared();
    if (!own || !store) return;
    conversation->loginState = *own;
    onTableQueue([&] { return store->insert(*own, conversation.get()); });
}

void KBChatManager::reloadConversationModelToTop(const Ref<KBMSGConversation>& conversation) {
    if (!conversation) return;
    const auto& items = allItems();
    if (!items.empty() && items.front() && items.front()->uniqueID() == conversation->uniqueID()) {
        return;
    }
    addItem(conversation);
}

void KBChatManager::addConversationModel(const Ref<KBMSGConversation>& conversation) {
    if (!conversation || !conversation->chatroom) return;
    allConversationModels_[*conversation->chatroom] = conversation;
}

void KBChatManager::removeConversationModel(const Ref<KBMSGConversation>& conversation) {
    if (!conversation || !conversation->chatroom) return;
    allConversationModels_.erase(*conversation->chatroom);
}

Ref<KBMSGConversation> KBChatManager::conversationModelForConversationId(
    const std::string& chatroom) const {
    auto it = allConversationModels_.find(chatroom);
    return it == allConversationModels_.end() ? nullptr : it->second;
}

void KBChatManager::deletToKBMSGConversationDb() {
    auto own = ownAccountNumber();
    auto store = BGStore::shared();
    if (!own || !store) return;
    onTableQueue([&] { return store->dropTable(*own); });
}

void KBChatManager::clearSql() {
    RXLogonSingleton::shared()->setZv_id(std::string());
    KBMessage::shared()->webSocketClose();
    removeAllItems();
    // The search's reading connection goes with the account: while it stays
    // open the store's last close leaves its write-ahead log behind.
    readers_.clear();
    readersPath_.clear();
    ++generation_;
}

std::vector<Ref<KBMSGConversation>> KBChatManager::conversations() const {
    std::vector<Ref<KBMSGConversation>> out;
    out.reserve(allItems().size());
    for (const auto& item : allItems()) {
        if (auto c = asConversation(item)) out.push_back(std::move(c));
    }
    return out;
}
