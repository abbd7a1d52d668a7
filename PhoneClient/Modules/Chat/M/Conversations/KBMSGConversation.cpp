#include "PhoneClient/Modules/Chat/M/Conversations/KBMSGConversation.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>

#include "Core/Archive.h"
#include "Core/MainThreadChecker.h"
#include "Kits/Logging/LogFacade.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBPendingRecalls.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBMsgIdCheck.h"
#include "PhoneClient/Modules/Chat/M/Store/BGRecordBaseColumns.h"
#include "PhoneClient/Modules/Chat/M/Store/BGStore.h"
#include "Vessa/Dispatch/Dispatch.h"
#include "Vessa/Networking/Session/RXLogonSingleton.h"
#include "app/Tools/ZVDateTools.h"

using chat::store::BGQuery;
using chat::store::BGRow;
using chat::store::BGSqlValue;
using chat::store::BGStore;
using chat::store::BGWriteMode;

namespace {

std::shared_ptr<BGStore> store() {
    return BGStore::shared();
}

Ref<KBMsgListItemModel> messageOf(const BGRow& row) {
    return std::dynamic_pointer_cast<KBMsgListItemModel>(row.record);
}

void logRows(const std::vector<BGRow>& rows, const std::string& table) {
    for (const auto& row : rows) {
        auto m = messageOf(row);
        if (!m) continue;
        LOG_DEBUG("message %s isDel %s rowid %lld table %s created %s updated %s",
                  kb_logSafe(m->msg_id.value_or("")).c_str(),
                  kb_logSafe(m->isDel.value_or("")).c_str(), static_cast<long long>(row.rowid),
                  table.c_str(), row.createTime.c_str(), row.updateTime.c_str());
    }
}

}  // namespace

KBMSGConversation::KBMSGConversation() {
    declareStoreLayout();
}

void KBMSGConversation::declareStoreLayout() {
    static std::once_flag once;
    std::call_once(once, [] {
        chat::store::bgDeclareKeys(KBMsgListItemModel::classInfo(),
                                   {{"msg_id"}, {"msg_id", "chatroom"}});
        // The history search looks for messages by the start of their text.
        chat::store::bgDeclarePrefixIndex(KBMsgListItemModel::classInfo(), {"msg"});
        // A message's time is kept as a real number, its frame stamp as text.
        chat::store::bgDeclareColumnKinds(KBMsgListItemModel::classInfo(),
                                          {{"time", FieldKind::Double}});
        chat::store::bgDeclareKeys(classInfo(), {{"chatroom"}, {"loginState", "chatroom"}});
        chat::store::bgDeclareRecordBaseColumns();
        // A conversation's entries are its messages: an entry whose class
        // name is unknown is still read as a message.
        chat::store::bgDeclareExtraColumns(
            classInfo(), {chat::store::bgListEntriesColumn(&KBMsgListItemModel::classInfo())});
    });
}

std::optional<std::string> KBMSGConversation::zvid() const {
    return RXLogonSingleton::shared()->zv_id();
}

std::optional<std::string> KBMSGConversation::timeStr() const {
    // No time reads as 0, as a missing number does everywhere else in the
    // conversation's row: the label of the start of 1970.
    // A stamp outside the integer range (only a broken reply sends one)
    // gets no label: converting it to an integer would be undefined.
    const double ms = time.value_or(0);
    if (std::isnan(ms) || ms <= -1.0 || ms >= 9.2e18) return std::string();
    return kb_formattedStringFromTimeInterval(ms / 1000.0);
}

std::string KBMSGConversation::messageTableName() const {
    return "BG_" + chatroom.value_or("");
}

namespace {
// A copy of `message` with the recall that came before it applied, or
// nullptr when none is waiting for it.
Ref<KBMsgListItemModel> withPendingRecall(const std::string& chatroom,
                                          const KBMsgListItemModel& message) {
    if (!message.msg_id || !KBPendingRecalls::shared().contains(chatroom, *message.msg_id))
        return nullptr;
    auto copy = std::dynamic_pointer_cast<KBMsgListItemModel>(copyByFields(message));
    if (copy) KBPendingRecalls::shared().applyTo(chatroom, *copy);
    return copy;
}
}  // namespace

bool KBMSGConversation::insertMessage(const KBMsgListItemModel& message) {
    auto s = store();
    if (!s) return false;
    // A recall that came before its message is applied as the row is made.
    if (auto recalled = withPendingRecall(chatroom.value_or(""), message))
        return s->insert(messageTableName(), recalled.get());
    return s->insert(messageTableName(), &message);
}

void KBMSGConversation::insertMessageAsync(Ref<KBMsgListItemModel> message,
                                           std::function<void(bool)> completion) {
    if (!message) {
        if (completion) completion(false);
        return;
    }
    if (auto recalled = withPendingRecall(chatroom.value_or(""), *message))
        message = std::move(recalled);
    // A frame that comes while the store still opens (at launch) is kept in
    // order rather than holding up the run loop until the open ends.
    BGStore::writeSharedAsync(messageTableName(), std::move(message), BGWriteMode::Insert,
                              std::move(completion));
}

bool KBMSGConversation::updateMessage(const KBMsgListItemModel& message) {
    auto s = store();
    return s && s->save(messageTableName(), &message);
}

Ref<KBMsgListItemModel> KBMSGConversation::loadMessageWithId(const std::string& msgId) {
    auto s = store();
    if (!s) return nullptr;
    BGQuery q;
    q.where = {{"msg_id", msgId}};
    q.limit = 1;
    auto rows = s->query(messageTableName(), KBMsgListItemModel::classInfo(), q);
    return rows.empty() ? nullptr : messageOf(rows.front());
}

bool KBMSGConversation::deleteMessageWithId(const std::string& msgId) {
    auto s = store();
    return s && s->remove(messageTableName(), {{"msg_id", msgId}});
}

bool KBMSGConversation::deleteAllMessages() {
    auto s = store();
    return s && s->dropTable(messageTableName());
}

void KBMSGConversation::deletToKBMSGConversationDb() {
    if (!deleteAllMessages()) LOG_ERROR("messages of %s not deleted", messageTableName().c_str());
}

Ref<KBMsgListItemModel> KBMSGConversation::latestMessageFromOthers() {
    auto s = store();
    if (!s) return nullptr;
    auto rows = s->pageBefore(messageTableName(), KBMsgListItemModel::classInfo(), std::nullopt, 1);
    return rows.empty() ? nullptr : messageOf(rows.front());
}

// Paging walks the message table by the messages' time, newest first (rows
// of the same time by SQLite's row id, the order of insertion), and
// remembers where the oldest row it has handed out stands. A further page
// reads only rows below that mark, so messages pushed while the user pages
// back (they are newer) never shift a page: nothing is repeated and nothing
// is skipped. Older history stored later (a page fetched from the server)
// still takes its place by time, so the first page is always the newest.
//
// The page sizes are those of offset paging in which each further page
// re-reads the previous page's oldest row and then drops it: page 1 holds
// the L newest rows, page 2 the next L - 1 rows, every page after that the
// next L rows. For 50 rows and L = 22 that is 22, 21 and 7.
void KBMSGConversation::loadMessagesPage(int32_t page, int32_t limit, PageBlock block) {
    removeAllItems();
    auto s = store();
    auto self = std::static_pointer_cast<KBMSGConversation>(shared_from_this());
    // allItems, lastModel and the paging anchor are also touched on the
    // main thread (history rows, further pages): the page is laid in there.
    auto finish = [self, block](std::vector<BGRow> rows) {
        Dispatch::ui([self, block, rows = std::move(rows)] {
            (void)MainThreadChecker::requireMain(  // reported; the work goes on
                "KBMSGConversation.loadMessagesPage");
            // History rows stored while the read ran may be listed already.
            for (const auto& row : rows) {
                auto m = messageOf(row);
                if (m && !self->isAlreadyInList(m)) self->appendItem(m);
            }
            if (!rows.empty()) {
                self->lastModel = messageOf(rows.back());
                self->markOldest(rows.back());
            }
            self->sortItemsByDate();
            if (block) block(self->messages());
        });
    };
    if (!s || page < 1 || limit < 1) {
        finish({});
        return;
    }
    std::string table = messageTableName();
    auto done = [finish, table](std::vector<BGRow> rows) {
        logRows(rows, table);
        finish(std::move(rows));
    };
    if (page == 1) {
        s->pageBeforeByAsync(table, KBMsgListItemModel::classInfo(), "time", std::nullopt, limit,
                             done);
        return;
    }
    BGQuery q;
    q.descending = true;  // by row id
    q.limit = limit;
    q.offset = int64_t(page) - 1;
    s->queryAsync(table, KBMsgListItemModel::classInfo(), q, done);
}

void KBMSGConversation::loadMoreMessagesPage(int32_t page, int32_t limit, PageBlock block) {
    removeAllItems();
    auto s = store();
    auto self = std::static_pointer_cast<KBMSGConversation>(shared_from_this());
    const int64_t want = page == 2 ? int64_t(limit) - 1 : int64_t(limit);
    auto finish = [self, block, want](std::vector<BGRow> rows) {
        Dispatch::ui([self, block, want, rows = std::move(rows)] {
            (void)MainThreadChecker::requireMain(  // reported; the work goes on
                "KBMSGConversation.loadMoreMessagesPage");
            for (const auto& row : rows) {
                if (auto m = messageOf(row)) self->allItems().push_back(m);
            }
            if (!rows.empty()) {
                self->markOldest(rows.back());
                if (int64_t(rows.size()) == want) self->lastModel = messageOf(rows.back());
            }
            self->sortItemsByDate();
            if (block) block(self->messages());
        });
    };
    if (!s || page < 2 || want < 1) {
        finish({});
        return;
    }
    std::string table = messageTableName();
    auto done = [finish, table](std::vector<BGRow> rows) {
        logRows(rows, table);
        finish(std::move(rows));
    };
    if (oldestRowid_ > 0) {
        s->pageBeforeByAsync(table, KBMsgListItemModel::classInfo(), "time",
                             chat::store::BGPageMark{oldestTime_, oldestRowid_}, want, done);
        return;
    }
    // No page read yet: start where the first pages would have ended.
    BGQuery q;
    q.descending = true;
    q.limit = want;
    q.offset = (int64_t(page) - 1) * limit - (page == 2 ? 0 : 1);
    s->queryAsync(table, KBMsgListItemModel::classInfo(), q, done);
}

void KBMSGConversation::markOldest(const chat::store::BGRow& row) {
    auto m = messageOf(row);
    oldestRowid_ = row.rowid;
    // As the store orders them: a missing time counts as 0.
    oldestTime_ = m && m->time ? *m->time : 0.0;
}

std::vector<Ref<NSObject>> KBMSGConversation::historyRecords(
    const std::vector<Ref<KBMsgListItemModel>>& rows) const {
    std::string stamp = timeStr().value_or("");
    std::vector<Ref<NSObject>> records;
    records.reserve(rows.size());
    for (const auto& row : rows) {
        if (!row) continue;
        row->chatroom = chatroom;
        row->temptimestr = stamp;
        KBPendingRecalls::shared().applyTo(chatroom.value_or(""), *row);
        records.push_back(row);
    }
    return records;
}

void KBMSGConversation::mergeHistory(const std::vector<Ref<KBMsgListItemModel>>& rows) {
    const size_t before = std::as_const(*this).allItems().size();
    for (const auto& row : rows) {
        if (!row) continue;
        if (!isAlreadyInList(row)) appendItem(row);
    }
    // The same order as sortItemsByDate; while the entries before the page
    // are in order (as that sort leaves them), only the page is sorted and
    // merged in, so a catch-up of many pages stays linear per page.
    auto timeOf = [](const RXListItemRef& item) {
        auto* m = dynamic_cast<const KBMsgListItemModel*>(item.get());
        return m && m->time ? *m->time : 0.0;
    };
    auto earlier = [&](const RXListItemRef& a, const RXListItemRef& b) {
        return timeOf(a) < timeOf(b);
    };
    auto& items = allItems();
    const auto middle = items.begin() + std::ptrdiff_t(std::min(before, items.size()));
    if (!std::is_sorted(items.begin(), middle, earlier)) {
        std::stable_sort(items.begin(), items.end(), earlier);
        return;
    }
    // The new entries by time, each time read once.
    std::vector<std::pair<double, RXListItemRef>> added;
    added.reserve(size_t(items.end() - middle));
    for (auto it = middle; it != items.end(); ++it) added.emplace_back(timeOf(*it), *it);
    std::stable_sort(added.begin(), added.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < added.size(); ++i) *(middle + std::ptrdiff_t(i)) = added[i].second;
    std::inplace_merge(items.begin(), middle, items.end(), earlier);
}

void KBMSGConversation::saveDBModelNSArray(const std::vector<Ref<KBMsgListItemModel>>& rows) {
    // allItems belongs to the main thread (the page completions fill it
    // there); a call from elsewhere is reported, not dropped, so no history
    // row is lost.
    (void)MainThreadChecker::requireMain(  // reported; the work goes on
        "KBMSGConversation.saveDBModelNSArray");
    auto records = historyRecords(rows);
    if (auto s = store()) {
        // One transaction; a row the store refuses does not stop the rest.
        auto results = s->writeAll(messageTableName(), records, BGWriteMode::InsertOrUpdate);
        size_t failed = size_t(std::count(results.begin(), results.end(), false));
        if (failed) LOG_ERROR("saving history rows: %zu of %zu refused", failed, results.size());
    }
    mergeHistory(rows);
}

void KBMSGConversation::saveDBModelNSArrayAsync(const std::vector<Ref<KBMsgListItemModel>>& rows,
                                                std::function<void(bool allStored)> done) {
    auto self = std::static_pointer_cast<KBMSGConversation>(shared_from_this());
    storeHistoryAsync(rows, [self, rows, done = std::move(done)](bool allStored) {
        self->mergeHistory(rows);
        if (done) done(allStored);
    });
}

void KBMSGConversation::storeHistoryAsync(const std::vector<Ref<KBMsgListItemModel>>& rows,
                                          std::function<void(bool allStored)> done) {
    (void)MainThreadChecker::requireMain(  // reported; the work goes on
        "KBMSGConversation.storeHistoryAsync");
    auto records = historyRecords(rows);
    auto s = store();
    if (!s) {
        if (done) done(false);
        return;
    }
    s->writeAllAsync(
        messageTableName(), std::move(records), BGWriteMode::InsertOrUpdate,
        [done = std::move(done)](std::vector<bool> results) mutable {
            const size_t failed = size_t(std::count(results.begin(), results.end(), false));
            if (failed)
                LOG_ERROR("saving history rows: %zu of %zu refused", failed, results.size());
            Dispatch::ui([done = std::move(done), failed] {
                if (done) done(failed == 0);
            });
        });
}

void KBMSGConversation::sortItemsByDate() {
    auto timeOf = [](const RXListItemRef& item) {
        auto* m = dynamic_cast<const KBMsgListItemModel*>(item.get());
        return m && m->time ? *m->time : 0.0;
    };
    std::stable_sort(
        allItems().begin(), allItems().end(),
        [&](const RXListItemRef& a, const RXListItemRef& b) { return timeOf(a) < timeOf(b); });
}

std::vector<Ref<KBMsgListItemModel>> KBMSGConversation::messages() const {
    std::vector<Ref<KBMsgListItemModel>> out;
    out.reserve(allItems().size());
    for (const auto& item : allItems()) {
        if (auto m = std::dynamic_pointer_cast<KBMsgListItemModel>(item)) out.push_back(m);
    }
    return out;
}
