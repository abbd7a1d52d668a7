#include "PhoneClient/Modules/Chat/M/Conversations/KBHistoryMarks.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "Core/Runtime.h"
#include "Dispatch/Dispatch.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSDateFormatter.h"
#include "Kits/Logging/LogFacade.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBMsgIdCheck.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBMsgListItemModel.h"
#include "PhoneClient/Modules/Chat/M/Store/BGStore.h"

using chat::store::BGQuery;
using chat::store::BGStore;
using chat::store::BGWriteMode;

namespace {

// The store's own stamp of a row's creation, to the millisecond, local time.
constexpr const char* kStampFormat = "yyyy-MM-dd HH:mm:ss.SSS";
// How far back the recovery of an old store's mark looks for rows stored
// before marks began: rows past it make the walk go deeper, never skip.
constexpr int64_t kRecoveryPage = 200;
constexpr int kRecoveryPages = 50;

struct MarksState {
    std::mutex mutex;
    uint64_t epoch = 1;
    bool open = false;
    uint64_t unreadEpoch = 0;                          // the connection whose unread sync completed
    std::unordered_map<std::string, int64_t> live;     // room -> live mark
    std::unordered_map<std::string, int64_t> stored;   // room -> known stored mark
    std::unordered_map<std::string, int64_t> writing;  // room -> live mark being stored
    std::string startStamp;                            // when this process began storing messages
    std::optional<std::string> since;                  // when marks began in this store
};

MarksState& state() {
    return platform::Runtime::current().slot<MarksState>();
}

std::string stampNow() {
    auto f = alloc<NSDateFormatter>();
    f->setDateFormat(kStampFormat);
    return f->stringFromDate(NSDate::date());
}

std::shared_ptr<BGStore> marksStore() {
    return BGStore::shared();
}

Ref<KBHistoryMarkModel> storedRow(BGStore& db, const std::string& room) {
    if (!db.tableExists(KBHistoryMarkModel::kTable)) return nullptr;
    BGQuery q;
    q.where = {{"chatroom", room}};
    q.limit = 1;
    auto rows = db.query(KBHistoryMarkModel::kTable, KBHistoryMarkModel::classInfo(), q);
    return rows.empty() ? nullptr : std::dynamic_pointer_cast<KBHistoryMarkModel>(rows[0].record);
}

bool writeRow(BGStore& db, const std::string& room, const std::string& mark) {
    auto row = alloc<KBHistoryMarkModel>();
    row->chatroom = room;
    row->mark = mark;
    return db.save(KBHistoryMarkModel::kTable, row.get());
}

// When marks began in this store: the row with the empty room, made now
// (stamped with this process's start) when the store has none.
std::optional<std::string> sinceOf(BGStore& db, const std::string& startStamp) {
    if (auto row = storedRow(db, "")) return row->mark.value_or("");
    const std::string stamp = startStamp.empty() ? stampNow() : startStamp;
    if (!writeRow(db, "", stamp)) return std::nullopt;
    return stamp;
}

// The newest id among the room's rows stored before `since`: in a store
// written before marks existed, the old walk's own notion of where history
// was whole.
int64_t recoveredMark(BGStore& db, const std::string& room, const std::string& since) {
    const std::string table = "BG_" + room;
    if (!db.tableExists(table)) return 0;
    std::optional<int64_t> before;
    for (int page = 0; page < kRecoveryPages; ++page) {
        auto rows = db.pageBefore(table, KBMsgListItemModel::classInfo(), before, kRecoveryPage);
        int64_t best = 0;
        bool foundOld = false;
        for (const auto& row : rows) {
            before = row.rowid;
            if (row.createTime >= since) continue;
            auto m = std::dynamic_pointer_cast<KBMsgListItemModel>(row.record);
            if (!m || !m->msg_id) continue;
            foundOld = true;
            if (auto id = kb_messageIdNumber(*m->msg_id)) best = std::max(best, *id);
        }
        if (foundOld || int64_t(rows.size()) < kRecoveryPage) return best;
    }
    return 0;
}

}  // namespace

void KBHistoryMarkModel::declareStoreKeys() {
    static std::once_flag once;
    std::call_once(once, [] { chat::store::bgDeclareKeys(classInfo(), {{"chatroom"}, {}}); });
}

void KBHistoryMarks::prepare() {
    KBHistoryMarkModel::declareStoreKeys();
    auto& s = state();
    {
        std::lock_guard guard(s.mutex);
        if (s.startStamp.empty()) s.startStamp = stampNow();
        if (s.since) return;
    }
    auto db = marksStore();
    if (!db) return;
    std::string start;
    {
        std::lock_guard guard(s.mutex);
        start = s.startStamp;
    }
    auto since = sinceOf(*db, start);
    std::lock_guard guard(s.mutex);
    s.since = since;
}

namespace {
// Preparations on their way, process-wide and never destroyed, so a wait at
// the program's end outlives the runtime the preparations use.
const dispatch_group_t& preparations() {
    static const auto* group = new dispatch_group_t(dispatch_group_create());
    return *group;
}
}  // namespace

void KBHistoryMarks::prepareAsync() {
    KBHistoryMarkModel::declareStoreKeys();
    auto& s = state();
    {
        std::lock_guard guard(s.mutex);
        if (s.startStamp.empty()) s.startStamp = stampNow();
        if (s.since) return;
    }
    dispatch_group_async(preparations(),
                         dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0),
                         [] { prepare(); });
}

void KBHistoryMarks::waitForPreparations() {
    dispatch_group_wait(preparations(), DISPATCH_TIME_FOREVER);
}

int64_t KBHistoryMarks::markFor(const std::string& chatroom) {
    if (chatroom.empty()) return 0;
    prepare();
    auto& s = state();
    std::optional<std::string> since;
    {
        std::lock_guard guard(s.mutex);
        if (auto it = s.stored.find(chatroom); it != s.stored.end()) {
            auto live = s.live.find(chatroom);
            return live == s.live.end() ? it->second : std::max(it->second, live->second);
        }
        since = s.since;
    }
    auto db = marksStore();
    if (!db) return 0;
    int64_t mark = 0;
    if (auto row = storedRow(*db, chatroom)) {
        mark = kb_messageIdNumber(row->mark.value_or("")).value_or(0);
    } else if (since) {
        mark = recoveredMark(*db, chatroom, *since);
        // Kept, so rows stored from now on never count as recovered.
        if (!writeRow(*db, chatroom, std::to_string(mark)))
            LOG_WARNING("history mark not stored chatroom=%s", kb_logSafe(chatroom).c_str());
    }
    std::lock_guard guard(s.mutex);
    auto& known = s.stored[chatroom];
    known = std::max(known, mark);
    auto live = s.live.find(chatroom);
    return live == s.live.end() ? known : std::max(known, live->second);
}

void KBHistoryMarks::connectionChanged(bool open) {
    auto& s = state();
    std::lock_guard guard(s.mutex);
    ++s.epoch;
    s.open = open;
    // What a live room had received up to the gap stays whole; only what
    // comes after it may be missing.
    for (const auto& [room, mark] : s.live) {
        auto& known = s.stored[room];
        known = std::max(known, mark);
    }
    s.live.clear();
}

uint64_t KBHistoryMarks::unreadSyncStarting() {
    auto& s = state();
    std::lock_guard guard(s.mutex);
    return s.open ? s.epoch : 0;
}

void KBHistoryMarks::unreadSynced(uint64_t token) {
    auto& s = state();
    std::lock_guard guard(s.mutex);
    if (token != 0 && s.open && token == s.epoch) s.unreadEpoch = token;
}

KBHistoryMarks::Walk KBHistoryMarks::walkStarting(const std::string& chatroom, int64_t top) {
    Walk walk;
    walk.chatroom = chatroom;
    walk.top = top;
    walk.mark = markFor(chatroom);
    auto& s = state();
    std::lock_guard guard(s.mutex);
    walk.epoch = s.epoch;
    walk.mayGoLive = s.open && s.unreadEpoch == s.epoch;
    return walk;
}

void KBHistoryMarks::walkCompleted(const Walk& walk, int64_t newestSeen) {
    if (walk.chatroom.empty()) return;
    const int64_t mark = std::max({walk.mark, walk.top, newestSeen});
    auto& s = state();
    {
        std::lock_guard guard(s.mutex);
        auto& known = s.stored[walk.chatroom];
        known = std::max(known, mark);
        if (walk.mayGoLive && s.open && s.epoch == walk.epoch) {
            auto& live = s.live[walk.chatroom];
            live = std::max(live, mark);
        }
    }
    auto db = marksStore();
    if (!db || !writeRow(*db, walk.chatroom, std::to_string(mark)))
        LOG_WARNING("history mark not stored chatroom=%s", kb_logSafe(walk.chatroom).c_str());
}

namespace {

// Stores a live room's mark behind the rows it covers: queued after them on
// the store's queue, it commits with them or after them, never before. One
// write per room is on its way at a time; what the mark gained meanwhile
// goes in the next.
void storeLiveMark(const std::string& chatroom, int64_t mark) {
    auto db = marksStore();
    if (!db) return;
    auto row = alloc<KBHistoryMarkModel>();
    row->chatroom = chatroom;
    row->mark = std::to_string(mark);
    db->writeAsync(KBHistoryMarkModel::kTable, row, BGWriteMode::InsertOrUpdate,
                   [chatroom, mark](bool stored) {
                       auto& s = state();
                       std::optional<int64_t> next;
                       {
                           std::lock_guard guard(s.mutex);
                           if (stored) {
                               auto& known = s.stored[chatroom];
                               known = std::max(known, mark);
                           }
                           auto live = s.live.find(chatroom);
                           if (live != s.live.end() && live->second > mark) {
                               s.writing[chatroom] = live->second;
                               next = live->second;
                           } else {
                               s.writing.erase(chatroom);
                           }
                       }
                       if (next) storeLiveMark(chatroom, *next);
                   });
}

}  // namespace

void KBHistoryMarks::received(const std::string& chatroom, int64_t id) {
    auto& s = state();
    std::optional<int64_t> write;
    {
        std::lock_guard guard(s.mutex);
        if (!s.open) return;
        auto it = s.live.find(chatroom);
        if (it == s.live.end() || id <= it->second) return;
        it->second = id;
        if (!s.writing.count(chatroom)) {
            s.writing[chatroom] = id;
            write = id;
        }
    }
    // Kept with the room, so a kill costs the next walk no more than the
    // messages it missed.
    if (write) storeLiveMark(chatroom, *write);
}

bool KBHistoryMarks::isLive(const std::string& chatroom) {
    auto& s = state();
    std::lock_guard guard(s.mutex);
    return s.open && s.live.count(chatroom) > 0;
}
