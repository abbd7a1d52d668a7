#include "PhoneClient/Modules/Chat/M/Store/BGStore.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <list>
#include <map>
#include <memory>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "Core/MainThread.h"
#include "Core/Runtime.h"
#include "Dispatch/Dispatch.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSDateFormatter.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSURLPercentEncoding.h"
#include "Kits/Logging/LogFacade.h"
#include "PhoneClient/Modules/Chat/M/Store/BGRecordBaseColumns.h"
#include "PhoneClient/Modules/Chat/M/Store/BGSearchIndex.h"

namespace chat::store {
namespace {

constexpr const char* kStoreTimeFormat = "yyyy-MM-dd HH:mm:ss.SSS";
constexpr const char* kStoreSecondFormat = "yyyy-MM-dd HH:mm:ss";
// The database holds every message: the owner's alone.
constexpr mode_t kDatabaseFileMode = 0600;
constexpr size_t kMaxStatementsPerTable = 32;
// Prepared statements kept over all tables. With a table per chat room an
// account that touches every room would otherwise keep thousands of them
// (a few hundred kilobytes each with a large schema); past the bound the
// tables used longest ago give theirs up.
constexpr size_t kMaxCachedStatements = 512;

std::mutex& keysMutex() {
    static std::mutex m;
    return m;
}
std::map<const ClassInfo*, BGKeys>& keysRegistry() {
    static std::map<const ClassInfo*, BGKeys> r;
    return r;
}
std::map<const ClassInfo*, std::vector<std::string>>& prefixIndexRegistry() {
    static std::map<const ClassInfo*, std::vector<std::string>> r;
    return r;
}

bool isIdentifier(std::string_view s) {
    if (s.empty() || s.size() > 64) return false;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        bool digit = c >= '0' && c <= '9';
        if (!alpha && !(digit && i > 0)) return false;
    }
    return true;
}

// Identifiers reaching SQL text are validated first; quoting is the second
// guard (a validated name holds no double quote).
std::string sqlName(std::string_view name) {
    return "\"" + std::string(name) + "\"";
}
std::string column(std::string_view field) {
    return sqlName("BG_" + std::string(field));
}

thread_local const void* tCurrentStore = nullptr;

// Creates the database file for the owner alone before SQLite opens it:
// SQLite would make it 0644 less the umask and gives its -wal and -shm
// files the database's own mode. Files an earlier version left readable by
// others are closed too. Best effort: SQLite reports what really fails.
void prepareOwnerOnlyFiles(const std::string& path) {
    if (path == ":memory:" || path.rfind("file:", 0) == 0) return;
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, kDatabaseFileMode);
    if (fd < 0) return;
    ::fchmod(fd, kDatabaseFileMode);
    ::close(fd);
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        std::string side = path + suffix;
        struct stat st {};
        if (::stat(side.c_str(), &st) == 0 && (st.st_mode & 0077)) {
            ::chmod(side.c_str(), kDatabaseFileMode);
        }
    }
}

}  // namespace

void bgDeclarePrefixIndex(const ClassInfo& cls, std::vector<std::string> fields) {
    {
        std::lock_guard lock(keysMutex());
        prefixIndexRegistry()[&cls] = std::move(fields);
    }
    bgLayoutChanged();
}

std::vector<std::string> bgPrefixIndexFor(const ClassInfo& cls) {
    std::lock_guard lock(keysMutex());
    for (const ClassInfo* c = &cls; c; c = c->superclass()) {
        auto it = prefixIndexRegistry().find(c);
        if (it != prefixIndexRegistry().end()) return it->second;
    }
    return {};
}

void bgDeclareKeys(const ClassInfo& cls, BGKeys keys) {
    {
        std::lock_guard lock(keysMutex());
        keysRegistry()[&cls] = std::move(keys);
    }
    bgLayoutChanged();
}

BGKeys bgKeysFor(const ClassInfo& cls) {
    std::lock_guard lock(keysMutex());
    for (const ClassInfo* c = &cls; c; c = c->superclass()) {
        auto it = keysRegistry().find(c);
        if (it != keysRegistry().end()) return it->second;
    }
    return {};
}

// The change observers of one store. Shared with the blocks queued on the
// main queue, so a delivery that runs after the store has gone finds them.
struct BGStore::Observers {
    struct Entry {
        uint64_t id = 0;
        std::weak_ptr<const void> owner;
        ChangeBlock block;
    };
    std::mutex mutex;
    std::map<std::string, std::map<std::string, Entry>> byTable;  // table -> identifier -> entry
    std::atomic<size_t> count{0};
    uint64_t nextId = 0;

    // Queues, for each change, the blocks of the table's observers on the
    // main queue; registrations whose owner has gone are dropped here and at
    // delivery.
    static void announce(const std::shared_ptr<Observers>& self,
                         std::vector<std::pair<std::string, BGChange>> changes) {
        if (changes.empty() || self->count.load() == 0) return;
        struct Delivery {
            std::string table, identifier;
            uint64_t id;
            std::weak_ptr<const void> owner;
            ChangeBlock block;
            BGChange change;
        };
        std::vector<Delivery> deliveries;
        {
            std::lock_guard lock(self->mutex);
            for (auto& [table, change] : changes) {
                auto it = self->byTable.find(table);
                if (it == self->byTable.end()) continue;
                for (auto e = it->second.begin(); e != it->second.end();) {
                    if (e->second.owner.expired()) {
                        e = it->second.erase(e);
                        --self->count;
                        continue;
                    }
                    deliveries.push_back(
                        {table, e->first, e->second.id, e->second.owner, e->second.block, change});
                    ++e;
                }
                if (it->second.empty()) self->byTable.erase(it);
            }
        }
        if (deliveries.empty()) return;
        dispatch_async(dispatch_get_main_queue(), [self, deliveries = std::move(deliveries)] {
            for (const auto& d : deliveries) {
                auto owner = d.owner.lock();
                if (!owner) {
                    self->remove(d.table, d.identifier, d.id);
                    continue;
                }
                // Removed or replaced since the change: not for this block.
                if (!self->stands(d.table, d.identifier, d.id)) continue;
                d.block(d.change);
            }
        });
    }

    bool stands(const std::string& table, const std::string& identifier, uint64_t id) {
        std::lock_guard lock(mutex);
        auto it = byTable.find(table);
        if (it == byTable.end()) return false;
        auto e = it->second.find(identifier);
        return e != it->second.end() && e->second.id == id;
    }

    // Removes the registration; only the one numbered `id` unless id is 0.
    void remove(const std::string& table, const std::string& identifier, uint64_t id = 0) {
        std::lock_guard lock(mutex);
        auto it = byTable.find(table);
        if (it == byTable.end()) return;
        auto e = it->second.find(identifier);
        if (e == it->second.end() || (id && e->second.id != id)) return;
        it->second.erase(e);
        --count;
        if (it->second.empty()) byTable.erase(it);
    }
};

struct BGStore::Impl {
    sqlite3* db = nullptr;
    std::string path;
    dispatch_queue_t dbQueue;
    // One statement at a time on the connection. A synchronous call runs on
    // its caller's thread when no asynchronous read is waiting (sparing a
    // thread hop per call), else on dbQueue behind the reads queued before
    // it, so calls keep their order either way.
    std::mutex connection;
    std::atomic<int> queued{0};
    // A setting made before the connection's first statement (see
    // openConnection).
    const char* deferredPragma = nullptr;
    dispatch_queue_t workerQueue;
    // Formatters are heap objects; the references keep their uses short.
    Ref<NSDateFormatter> datesObject = alloc<NSDateFormatter>();
    Ref<NSDateFormatter> wholeSecondsObject = alloc<NSDateFormatter>();
    NSDateFormatter& dates = *datesObject;                // used holding `connection` only
    NSDateFormatter& wholeSeconds = *wholeSecondsObject;  // the stamp's first part
    std::map<std::string, std::map<std::string, sqlite3_stmt*>> statements;  // table -> sql -> stmt
    std::map<std::string, std::set<std::string>> knownColumns;               // table -> columns
    // Every table of the file, read from the schema once: with a table per
    // chat room, asking the schema about each room's first write costs a
    // scan of thousands of entries. Set aside (read again when next asked)
    // whenever a change of tables may have been undone or is not followed.
    std::optional<std::unordered_set<std::string>> tableNames;
    // table -> largest "BG_bg_id" stored. Every write goes through this
    // store's queue, so the figure read once stays right until a delete.
    std::map<std::string, int64_t> maxBgId;
    // The one search index over every table's searched columns (see
    // BGSearchIndex.h), kept by this connection's writes.
    std::unique_ptr<BGSearchIndex> search;

    std::shared_ptr<Observers> observers = std::make_shared<Observers>();
    // Changes made by the statement running now, announced once committed
    // (or dropped with a rollback); those of the open burst wait for its
    // commit. Used holding `connection` only.
    std::vector<std::pair<std::string, BGChange>> opChanges;
    std::vector<std::pair<std::string, BGChange>> burstChanges;

    void announceChanges() { Observers::announce(observers, std::exchange(opChanges, {})); }

    // The columns of each record class, worked out once per layout
    // generation (the declarations are made at start-up).
    struct ClassColumns {
        uint64_t generation = 0;
        std::vector<BGColumn> columns;
    };
    std::unordered_map<const ClassInfo*, ClassColumns> columnsByClass;

    // The write plan of a table for the class last written into it: the
    // table has been checked against the class's columns, and one INSERT
    // of every column is prepared (a nil field binds NULL, which is what a
    // left-out column holds, as no column has a default). Dropped with the
    // table's statements whenever its columns may change.
    struct InsertPlan {
        const ClassInfo* cls = nullptr;
        uint64_t generation = 0;
        sqlite3_stmt* insert = nullptr;
    };
    std::unordered_map<std::string, InsertPlan> insertPlans;
    // The statements kept (of `statements` and the insert plans), and the
    // tables that have some, most recently used first ("" is never
    // listed: its statements serve every table and stay).
    size_t cachedStatements = 0;
    std::list<std::string> tableUse;
    std::unordered_map<std::string, std::list<std::string>::iterator> tableUseAt;

    void touchTable(const std::string& table) {
        if (table.empty()) return;
        if (auto at = tableUseAt.find(table); at != tableUseAt.end()) {
            tableUse.splice(tableUse.begin(), tableUse, at->second);
            return;
        }
        tableUse.push_front(table);
        tableUseAt.emplace(table, tableUse.begin());
    }

    // Between operations only (no statement is in use then): finalizes the
    // statements of the tables used longest ago while over the bound.
    void trimStatements() {
        while (cachedStatements > kMaxCachedStatements && !tableUse.empty()) {
            const std::string table = tableUse.back();
            forgetStatements(table);
        }
    }

    // The stamp's text up to the second, kept for the current second: the
    // date formatter is costly and every row of a burst needs the stamp.
    int64_t stampSecond = std::numeric_limits<int64_t>::min();
    std::string stampPrefix;

    // Queued writes (writeAsync) that come faster than they are stored
    // share one transaction, each row under its own savepoint, so a refused
    // row takes back only itself. The burst is committed when no queued
    // write waits behind the current one, after kMaxBurstRows rows, or
    // before any other call runs on the connection; only then does each
    // write hear its own answer, so a write reported stored is committed.
    struct BurstAnswer {
        std::function<void(bool)> completion;
        bool stored = false;
    };
    static constexpr size_t kMaxBurstRows = 256;
    std::atomic<int> queuedWrites{0};
    bool burstOpen = false;
    std::vector<BurstAnswer> burstAnswers;
    std::set<std::string> burstTables;

    ~Impl() {
        finishBurst();
        for (auto& [table, byText] : statements) {
            for (auto& [sql, stmt] : byText) sqlite3_finalize(stmt);
        }
        for (auto& [table, plan] : insertPlans) sqlite3_finalize(plan.insert);
        search.reset();
        if (db) sqlite3_close_v2(db);
    }

    const std::vector<BGColumn>& columnsOf(const ClassInfo& cls) {
        const uint64_t generation = bgLayoutGeneration();
        auto& entry = columnsByClass[&cls];
        if (entry.generation != generation) {
            entry.columns = bgColumnsFor(cls);
            entry.generation = generation;
        }
        return entry.columns;
    }

    void logFailure(const char* what, const std::string& table) {
        LOG_ERROR("BGStore %s failed on table %s: %s", what, table.c_str(), sqlite3_errmsg(db));
    }

    bool exec(const char* sql) {
        char* err = nullptr;
        int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
        if (rc != SQLITE_OK) {
            LOG_ERROR("BGStore statement failed: %s", err ? err : "?");
            sqlite3_free(err);
            return false;
        }
        return true;
    }

    // A prepared statement kept per table; reset and unbound before use.
    // With `quietWhenMissing`, a table that does not exist is no failure.
    sqlite3_stmt* prepare(const std::string& table, const std::string& sql,
                          bool quietWhenMissing = false) {
        if (deferredPragma) exec(std::exchange(deferredPragma, nullptr));
        touchTable(table);
        auto& byText = statements[table];
        auto it = byText.find(sql);
        if (it != byText.end()) {
            sqlite3_reset(it->second);
            sqlite3_clear_bindings(it->second);
            return it->second;
        }
        if (byText.size() >= kMaxStatementsPerTable) {
            // Only the cache is full: the table's write plan stays.
            for (auto& [text, old] : byText) sqlite3_finalize(old);
            cachedStatements -= byText.size();
            byText.clear();
        }
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), int(sql.size()), &stmt, nullptr) != SQLITE_OK) {
            if (!quietWhenMissing || !isMissingTableError()) logFailure("prepare", table);
            sqlite3_finalize(stmt);
            return nullptr;
        }
        statements[table][sql] = stmt;
        ++cachedStatements;
        return stmt;
    }

    // Runs one statement without bindings or rows, prepared once.
    bool step(const char* sql) {
        sqlite3_stmt* stmt = prepare("", sql);
        if (!stmt) return false;
        const int rc = sqlite3_step(stmt);
        sqlite3_reset(stmt);
        return rc == SQLITE_DONE;
    }

    void answer(std::function<void(bool)> completion, bool stored) {
        if (!completion) return;
        dispatch_async(workerQueue,
                       [completion = std::move(completion), stored] { completion(stored); });
    }

    // Ends the open burst: commits it, then answers each of its writes,
    // every one false when the commit failed (its rows are gone).
    void finishBurst() {
        if (!burstOpen) return;
        burstOpen = false;
        const bool committed = step("COMMIT");
        if (!committed) {
            LOG_ERROR("BGStore could not commit %zu queued writes: %s", burstAnswers.size(),
                      sqlite3_errmsg(db));
            if (!sqlite3_get_autocommit(db)) exec("ROLLBACK");
            for (const auto& table : burstTables) forgetTable(table);
        }
        auto changes = std::exchange(burstChanges, {});
        if (committed) Observers::announce(observers, std::move(changes));
        settleBurst(committed);
    }

    void settleBurst(bool committed) {
        burstTables.clear();
        auto answers = std::exchange(burstAnswers, {});
        for (auto& a : answers) answer(std::move(a.completion), committed && a.stored);
    }

    // One queued write, joining the open burst or opening one.
    void writeQueued(const std::string& table, const NSObject* record, BGWriteMode mode,
                     std::function<void(bool)> completion) {
        if (!burstOpen) burstOpen = step("BEGIN IMMEDIATE");
        if (!burstOpen) {
            // No transaction to share: the row commits or fails on its own.
            const bool stored = writeOne(table, record, mode);
            announceChanges();
            answer(std::move(completion), stored);
            return;
        }
        burstTables.insert(table);
        // Without a write plan the row may create or alter the table; when
        // the savepoint takes that back, what is known of the table goes too.
        const auto plan = insertPlans.find(table);
        const bool planned = plan != insertPlans.end() &&
                             plan->second.cls == &record->objcClass() &&
                             plan->second.generation == bgLayoutGeneration();
        const bool marked = step("SAVEPOINT bg_row");
        const bool stored = marked && writeOne(table, record, mode);
        if (sqlite3_get_autocommit(db)) {
            // SQLite gave the whole transaction up (an I/O error, a full
            // disk): the burst's earlier rows went with it.
            LOG_ERROR("BGStore lost a burst of %zu queued writes on table %s",
                      burstAnswers.size() + 1, table.c_str());
            burstOpen = false;
            for (const auto& t : burstTables) forgetTable(t);
            opChanges.clear();
            burstChanges.clear();
            burstAnswers.push_back({std::move(completion), false});
            settleBurst(false);
            return;
        }
        if (marked && !stored) {
            step("ROLLBACK TO bg_row");
            if (!planned) forgetTable(table);
        }
        if (stored) {
            for (auto& c : opChanges) burstChanges.push_back(std::move(c));
        }
        opChanges.clear();
        if (marked) step("RELEASE bg_row");
        burstAnswers.push_back({std::move(completion), stored});
        if (queuedWrites.load() == 0 || burstAnswers.size() >= kMaxBurstRows) finishBurst();
    }

    bool isMissingTableError() const {
        return std::strncmp(sqlite3_errmsg(db), "no such table", 13) == 0;
    }

    void forgetStatements(const std::string& table) {
        if (auto at = tableUseAt.find(table); at != tableUseAt.end()) {
            tableUse.erase(at->second);
            tableUseAt.erase(at);
        }
        if (auto plan = insertPlans.find(table); plan != insertPlans.end()) {
            if (plan->second.insert) --cachedStatements;
            sqlite3_finalize(plan->second.insert);
            insertPlans.erase(plan);
        }
        auto it = statements.find(table);
        if (it == statements.end()) return;
        for (auto& [sql, stmt] : it->second) sqlite3_finalize(stmt);
        cachedStatements -= it->second.size();
        statements.erase(it);
    }

    // Forgets all this connection knows of `table`: after a failed
    // transaction (which may have taken back what the search index read
    // or made too) or a drop.
    void forgetTable(const std::string& table, bool rolledBack = true) {
        forgetStatements(table);
        knownColumns.erase(table);
        maxBgId.erase(table);
        tableNames.reset();
        if (rolledBack && search) search->forget();
    }

    static bool bind(sqlite3_stmt* stmt, int index, const BGSqlValue& v) {
        int rc = SQLITE_OK;
        if (auto* i = std::get_if<int64_t>(&v)) {
            rc = sqlite3_bind_int64(stmt, index, *i);
        } else if (auto* d = std::get_if<double>(&v)) {
            rc = sqlite3_bind_double(stmt, index, *d);
        } else if (auto* s = std::get_if<std::string>(&v)) {
            rc = sqlite3_bind_text(stmt, index, s->data(), int(s->size()), SQLITE_TRANSIENT);
        } else {
            rc = sqlite3_bind_null(stmt, index);
        }
        return rc == SQLITE_OK;
    }

    static BGSqlValue columnValue(sqlite3_stmt* stmt, int i) {
        switch (sqlite3_column_type(stmt, i)) {
            case SQLITE_INTEGER:
                return int64_t(sqlite3_column_int64(stmt, i));
            case SQLITE_FLOAT:
                return sqlite3_column_double(stmt, i);
            case SQLITE_NULL:
                return std::monostate{};
            default: {
                auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
                return std::string(p ? p : "", size_t(sqlite3_column_bytes(stmt, i)));
            }
        }
    }

    // The local time as "yyyy-MM-dd HH:mm:ss.SSS", the text the date
    // formatter gives (which rounds to whole milliseconds first); only the
    // part up to the second goes through the formatter, once a second.
    std::string now() {
        const double ms = std::round(NSDate::date().secondsSince1970 * 1000.0);
        if (!std::isfinite(ms) || std::fabs(ms) > 9.0e15)
            return dates.stringFromDate(NSDate::date());
        const auto total = static_cast<int64_t>(ms);
        int64_t second = total / 1000;
        int64_t milli = total % 1000;
        if (milli < 0) {
            milli += 1000;
            second -= 1;
        }
        if (second != stampSecond) {
            stampPrefix =
                wholeSeconds.stringFromDate(NSDate::dateWithTimeIntervalSince1970(double(second)));
            stampSecond = second;
        }
        std::string out;
        out.reserve(stampPrefix.size() + 4);
        out += stampPrefix;
        out += '.';
        out += char('0' + milli / 100);
        out += char('0' + milli / 10 % 10);
        out += char('0' + milli % 10);
        return out;
    }

    bool tableExists(const std::string& table) {
        if (!tableNames) {
            sqlite3_stmt* stmt = prepare("", "SELECT name FROM sqlite_master WHERE type = 'table'");
            if (!stmt) return false;
            std::unordered_set<std::string> names;
            while (sqlite3_step(stmt) == SQLITE_ROW) {
                if (auto* name = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)))
                    names.insert(name);
            }
            sqlite3_reset(stmt);
            tableNames = std::move(names);
        }
        return tableNames->count(table) > 0;
    }

    std::set<std::string> readColumns(const std::string& table) {
        std::set<std::string> cols;
        std::string sql = "PRAGMA table_info(" + sqlName(table) + ")";
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
            sqlite3_finalize(stmt);
            return cols;
        }
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            auto* name = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
            if (name) cols.insert(name);
        }
        sqlite3_finalize(stmt);
        return cols;
    }

    // Creates the table of `cls`, adds the columns of fields it lacks, or
    // rebuilds it when the record has lost fields.
    bool ensureTable(const std::string& table, const ClassInfo& cls) {
        const auto& columns = columnsOf(cls);
        auto known = knownColumns.find(table);
        if (known == knownColumns.end()) {
            if (!tableExists(table)) return createTable(table, table, cls, columns);
            known = knownColumns.emplace(table, readColumns(table)).first;
        }
        std::set<std::string> wanted = {"BG_bg_id", "BG_bg_createTime", "BG_bg_updateTime"};
        for (const BGColumn& c : columns) wanted.insert("BG_" + c.name);
        for (const auto& name : known->second) {
            if (!wanted.count(name)) return rebuildTable(table, cls, columns, known->second);
        }
        bool altered = false;
        for (const BGColumn& c : columns) {
            std::string name = "BG_" + c.name;
            if (known->second.count(name)) continue;
            // SQLite cannot add a unique column; the key columns exist from
            // the table's creation, so only plain columns are added here.
            std::string sql = "ALTER TABLE " + sqlName(table) + " ADD COLUMN " + sqlName(name) +
                              " " + bgColumnType(c.kind);
            if (!exec(sql.c_str())) return false;
            known->second.insert(name);
            altered = true;
        }
        if (altered) forgetStatements(table);
        // A table from an older version may not be in the search index yet.
        return ensureSearchIndex(table, cls, known->second);
    }

    // `create` is the name the statement creates; `table` the one whose
    // columns are remembered (they differ while a table is rebuilt).
    bool createTable(const std::string& table, const std::string& create, const ClassInfo& cls,
                     const std::vector<BGColumn>& columns) {
        BGKeys keys = bgKeysFor(cls);
        auto hasColumn = [&](const std::string& n) {
            for (const BGColumn& c : columns) {
                if (c.name == n) return true;
            }
            return false;
        };
        std::vector<std::string> pk;
        for (const auto& k : keys.primaryKey) {
            if (hasColumn(k)) pk.push_back(k);
        }
        std::string sql =
            "CREATE TABLE IF NOT EXISTS " + sqlName(create) + " (" + sqlName("BG_bg_id") +
            (pk.empty() ? " integer primary key autoincrement" : " integer") + ", " +
            sqlName("BG_bg_createTime") + " text, " + sqlName("BG_bg_updateTime") + " text";
        std::set<std::string> cols = {"BG_bg_id", "BG_bg_createTime", "BG_bg_updateTime"};
        for (const BGColumn& c : columns) {
            if (!cols.insert("BG_" + c.name).second) continue;
            sql += ", " + column(c.name) + " " + bgColumnType(c.kind);
            for (const auto& u : keys.unique) {
                if (u == c.name) {
                    sql += " unique";
                    break;
                }
            }
        }
        if (!pk.empty()) {
            sql += ", primary key(";
            for (size_t i = 0; i < pk.size(); ++i) sql += (i ? ", " : "") + column(pk[i]);
            sql += ")";
        }
        sql += ")";
        if (!exec(sql.c_str())) return false;
        if (tableNames) tableNames->insert(create);
        // While a table is rebuilt it joins the search index once it has
        // its name.
        if (create == table && !ensureSearchIndex(table, cls, cols)) return false;
        knownColumns[table] = std::move(cols);
        return true;
    }

    // Each prefix-searched column of `cls` that `table` has is covered by
    // the search index; the entries of a column the table has lost go.
    bool ensureSearchIndex(const std::string& table, const ClassInfo& cls,
                           const std::set<std::string>& columns) {
        if (!search) return true;
        if (const auto* fields = search->fieldsOf(table)) {
            for (const auto& f : *fields) {
                if (!columns.count("BG_" + f.field) && !search->eraseTable(f.tid)) return false;
            }
        }
        for (const std::string& field : bgPrefixIndexFor(cls)) {
            if (!columns.count("BG_" + field)) continue;
            if (!search->cover(table, field)) return false;
        }
        return true;
    }

    // The record has lost fields: a new table with the current columns takes
    // the rows over (the columns both have, SQLite's row ids included so the
    // insertion order stays), all or nothing. A savepoint nests inside a
    // transaction of writeAll.
    bool rebuildTable(const std::string& table, const ClassInfo& cls,
                      const std::vector<BGColumn>& columns, std::set<std::string> old) {
        const std::string temp = table + "__bg_rebuild";
        forgetStatements(table);
        // Tables are made, dropped and renamed here, and maybe undone.
        tableNames.reset();
        if (!exec("SAVEPOINT bg_rebuild")) return false;
        auto fail = [&] {
            exec("ROLLBACK TO bg_rebuild");
            exec("RELEASE bg_rebuild");
            forgetStatements(table);
            knownColumns.erase(table);
            return false;
        };
        std::string drop = "DROP TABLE IF EXISTS " + sqlName(temp);
        if (!exec(drop.c_str()) || !createTable(table, temp, cls, columns)) return fail();
        std::string shared = "rowid";
        for (const auto& name : knownColumns[table]) {
            if (old.count(name)) shared += ", " + sqlName(name);
        }
        std::string copy = "INSERT INTO " + sqlName(temp) + " (" + shared + ") SELECT " + shared +
                           " FROM " + sqlName(table);
        std::string dropOld = "DROP TABLE " + sqlName(table);
        std::string rename = "ALTER TABLE " + sqlName(temp) + " RENAME TO " + sqlName(table);
        if (!exec(copy.c_str()) || !exec(dropOld.c_str()) || !exec(rename.c_str()) ||
            !ensureSearchIndex(table, cls, knownColumns[table])) {
            return fail();
        }
        if (!exec("RELEASE bg_rebuild")) return fail();
        tableNames.reset();
        LOG_INFO("BGStore rebuilt table %s without its dropped columns", table.c_str());
        return true;
    }

    // The row to replace: by the whole key when the kind names one, else by
    // any one non-empty unique value.
    std::optional<int64_t> findExisting(const std::string& table, const BGKeys& keys,
                                        const std::map<std::string, BGSqlValue>& values) {
        std::vector<std::pair<std::string, BGSqlValue>> conds;
        std::string joiner;
        if (!keys.primaryKey.empty()) {
            joiner = " AND ";
            for (const auto& k : keys.primaryKey) {
                auto it = values.find(k);
                conds.emplace_back(k, it == values.end() ? BGSqlValue{} : it->second);
            }
        } else {
            joiner = " OR ";
            for (const auto& u : keys.unique) {
                auto it = values.find(u);
                if (it != values.end()) conds.emplace_back(u, it->second);
            }
        }
        if (conds.empty()) return std::nullopt;
        std::string sql = "SELECT rowid FROM " + sqlName(table) + " WHERE ";
        for (size_t i = 0; i < conds.size(); ++i) {
            sql += (i ? joiner : "") + column(conds[i].first) + " IS ?";
        }
        sql += " LIMIT 1";
        sqlite3_stmt* stmt = prepare(table, sql);
        if (!stmt) return std::nullopt;
        for (size_t i = 0; i < conds.size(); ++i) bind(stmt, int(i + 1), conds[i].second);
        std::optional<int64_t> rowid;
        if (sqlite3_step(stmt) == SQLITE_ROW) rowid = sqlite3_column_int64(stmt, 0);
        sqlite3_reset(stmt);
        return rowid;
    }

    bool writeOne(const std::string& table, const NSObject* record, BGWriteMode mode) {
        if (!record) return false;
        const ClassInfo& cls = record->objcClass();
        const uint64_t generation = bgLayoutGeneration();
        auto plan = insertPlans.find(table);
        if (plan == insertPlans.end() || plan->second.cls != &cls ||
            plan->second.generation != generation) {
            // First write of this class here: check the table's columns
            // once (this may alter or rebuild it, dropping its statements).
            if (!ensureTable(table, cls)) return false;
            auto& fresh = insertPlans[table];
            sqlite3_finalize(fresh.insert);
            fresh = InsertPlan{&cls, generation, nullptr};
        }
        const auto& columns = columnsOf(cls);
        bool ok = true;
        std::vector<std::optional<BGSqlValue>> values;
        values.reserve(columns.size());
        for (const BGColumn& c : columns) {
            values.push_back(bgEncodeColumn(c, *record, dates, ok));
            if (!ok) {
                LOG_ERROR("BGStore refused a row for table %s: field %s too large", table.c_str(),
                          c.name.c_str());
                return false;
            }
        }
        const std::string stamp = now();
        // The row and its search entries are stored together or not at all.
        const auto* searched = search ? search->fieldsOf(table) : nullptr;
        if (searched && !step("SAVEPOINT bg_searched_row")) return false;
        std::optional<BGChange> change;
        if (mode == BGWriteMode::InsertOrUpdate) {
            std::map<std::string, BGSqlValue> byName;
            std::vector<std::pair<std::string, BGSqlValue>> present;
            for (size_t i = 0; i < columns.size(); ++i) {
                if (!values[i]) continue;
                byName.emplace(columns[i].name, *values[i]);
                present.emplace_back(columns[i].name, *values[i]);
            }
            if (auto rowid = findExisting(table, bgKeysFor(cls), byName)) {
                // A field left nil keeps its stored value, and its entry.
                if (update(table, *rowid, present, stamp) &&
                    (!searched || indexRow(*searched, *rowid, columns, values)))
                    change = BGChange::Update;
            } else if (insertRow(table, columns, values, stamp) &&
                       (!searched ||
                        indexRow(*searched, sqlite3_last_insert_rowid(db), columns, values))) {
                change = BGChange::Insert;
            }
        } else if (insertRow(table, columns, values, stamp) &&
                   (!searched ||
                    indexRow(*searched, sqlite3_last_insert_rowid(db), columns, values))) {
            change = BGChange::Insert;
        }
        if (searched) {
            if (!change) {
                step("ROLLBACK TO bg_searched_row");
                maxBgId.erase(table);
            }
            step("RELEASE bg_searched_row");
        }
        if (change) opChanges.emplace_back(table, *change);
        return change.has_value();
    }

    // The search entries of row `rowid` for the values written (a field
    // without a value was not written and keeps its entry).
    bool indexRow(const std::vector<BGSearchIndex::Field>& fields, int64_t rowid,
                  const std::vector<BGColumn>& columns,
                  const std::vector<std::optional<BGSqlValue>>& values) {
        for (const auto& f : fields) {
            for (size_t i = 0; i < columns.size(); ++i) {
                if (columns[i].name != f.field || !values[i]) continue;
                if (!search->put(f.tid, rowid, *values[i])) return false;
            }
        }
        return true;
    }

    bool update(const std::string& table, int64_t rowid,
                const std::vector<std::pair<std::string, BGSqlValue>>& values,
                const std::string& stamp) {
        std::string sql = "UPDATE " + sqlName(table) + " SET ";
        for (const auto& [name, v] : values) sql += column(name) + " = ?, ";
        sql += sqlName("BG_bg_updateTime") + " = ? WHERE rowid = ?";
        sqlite3_stmt* stmt = prepare(table, sql);
        if (!stmt) return false;
        int i = 1;
        for (const auto& [name, v] : values) bind(stmt, i++, v);
        bind(stmt, i++, stamp);
        bind(stmt, i, rowid);
        int rc = sqlite3_step(stmt);
        sqlite3_reset(stmt);
        if (rc != SQLITE_DONE) {
            logFailure("update", table);
            return false;
        }
        return true;
    }

    // The prepared INSERT of every column of the table's write plan.
    sqlite3_stmt* insertStatement(const std::string& table, const std::vector<BGColumn>& columns) {
        auto plan = insertPlans.find(table);
        if (plan == insertPlans.end()) return nullptr;
        if (plan->second.insert) return plan->second.insert;
        std::string sql = "INSERT INTO " + sqlName(table) + " (" + sqlName("BG_bg_id") + ", " +
                          sqlName("BG_bg_createTime") + ", " + sqlName("BG_bg_updateTime");
        for (const BGColumn& c : columns) sql += ", " + column(c.name);
        sql += ") VALUES (?, ?, ?";
        for (size_t i = 0; i < columns.size(); ++i) sql += ", ?";
        sql += ")";
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), int(sql.size()), &stmt, nullptr) != SQLITE_OK) {
            logFailure("prepare", table);
            sqlite3_finalize(stmt);
            return nullptr;
        }
        plan->second.insert = stmt;
        ++cachedStatements;
        touchTable(table);
        return stmt;
    }

    bool insertRow(const std::string& table, const std::vector<BGColumn>& columns,
                   const std::vector<std::optional<BGSqlValue>>& values, const std::string& stamp) {
        // "BG_bg_id" is one more than the largest stored value. A table
        // with a key pair has no index on it, so the maximum is kept here
        // instead of scanning the table on every insert.
        auto known = maxBgId.find(table);
        if (known == maxBgId.end()) {
            std::string maxSql =
                "SELECT IFNULL(MAX(" + sqlName("BG_bg_id") + "), 0) FROM " + sqlName(table);
            sqlite3_stmt* maxStmt = prepare(table, maxSql);
            if (!maxStmt) return false;
            int64_t largest = 0;
            if (sqlite3_step(maxStmt) == SQLITE_ROW) largest = sqlite3_column_int64(maxStmt, 0);
            sqlite3_reset(maxStmt);
            known = maxBgId.emplace(table, largest).first;
        }
        const int64_t bgId = known->second + 1;
        sqlite3_stmt* stmt = insertStatement(table, columns);
        if (!stmt) return false;
        int i = 1;
        sqlite3_bind_int64(stmt, i++, bgId);
        sqlite3_bind_text(stmt, i++, stamp.data(), int(stamp.size()), SQLITE_STATIC);
        sqlite3_bind_text(stmt, i++, stamp.data(), int(stamp.size()), SQLITE_STATIC);
        // A nil field binds NULL: what a column left out of the INSERT holds.
        for (const auto& v : values) bind(stmt, i++, v ? *v : BGSqlValue{});
        int rc = sqlite3_step(stmt);
        sqlite3_reset(stmt);
        if (rc != SQLITE_DONE) {
            logFailure("insert", table);
            return false;
        }
        known->second = bgId;
        return true;
    }

    // " WHERE a IS ? AND ..." for validated field names, with the values
    // to bind in `args`; false on a bad name. A prefix is a LIKE pattern
    // with its own wildcard characters escaped, so they match only
    // themselves; where a case-folded range holds every match (see
    // prefixRange), the range comes first, so an index on the column
    // serves it, and the LIKE still decides.
    static bool whereClause(const std::vector<BGCondition>& where, std::string& sql,
                            std::vector<BGSqlValue>& args) {
        for (size_t i = 0; i < where.size(); ++i) {
            const BGCondition& c = where[i];
            if (!isIdentifier(c.field)) return false;
            const std::string col = column(c.field);
            sql += i ? " AND " : " WHERE ";
            if (c.match == BGMatch::Equal) {
                sql += col + " IS ?";
                args.push_back(c.value);
                continue;
            }
            std::optional<std::string> text;
            if (auto* s = std::get_if<std::string>(&c.value)) {
                text = *s;
            } else if (auto* n = std::get_if<int64_t>(&c.value)) {
                text = std::to_string(*n);
            }
            if (!text) {
                sql += col + " LIKE ? ESCAPE '\\'";
                args.push_back(std::monostate{});  // LIKE NULL matches nothing
                continue;
            }
            if (auto range = bgPrefixRange(*text)) {
                sql += "(" + col + " >= ? COLLATE NOCASE AND " + col + " < ? COLLATE NOCASE AND ";
                sql += col + " LIKE ? ESCAPE '\\')";
                args.push_back(std::move(range->first));
                args.push_back(std::move(range->second));
            } else {
                sql += col + " LIKE ? ESCAPE '\\'";
            }
            std::string pattern = bgPrefixPattern(*text);
            // Built in place: GCC 12 at -O2 takes the moved temporary variant
            // for one whose double alternative is read uninitialised.
            args.emplace_back(std::in_place_type<std::string>, std::move(pattern));
        }
        return true;
    }

    // With `keep` false the statement is made for this read alone: a read
    // of one row from each of thousands of tables would otherwise fill the
    // statement cache within one call.
    std::vector<BGRow> select(const std::string& table, const ClassInfo& cls,
                              const std::string& sql, const std::vector<BGSqlValue>& args,
                              bool keep = true) {
        std::vector<BGRow> rows;
        // A missing table reads as no rows; finding that out from the
        // prepare spares a schema lookup before every read.
        sqlite3_stmt* stmt = nullptr;
        if (keep) {
            stmt = prepare(table, sql, /*quietWhenMissing=*/true);
        } else if (sqlite3_prepare_v2(db, sql.c_str(), int(sql.size()), &stmt, nullptr) !=
                   SQLITE_OK) {
            if (!isMissingTableError()) logFailure("prepare", table);
            sqlite3_finalize(stmt);
            stmt = nullptr;
        }
        if (!stmt) return rows;
        for (size_t i = 0; i < args.size(); ++i) bind(stmt, int(i + 1), args[i]);
        const int n = sqlite3_column_count(stmt);
        const auto& columns = columnsOf(cls);
        // What each result column holds, worked out once per read.
        enum class Role { Skip, Id, Created, Updated, Field };
        std::vector<Role> roles(size_t(n), Role::Skip);
        std::vector<const BGColumn*> fieldOf(size_t(n), nullptr);
        for (int c = 1; c < n; ++c) {
            std::string_view name = sqlite3_column_name(stmt, c);
            if (name == "BG_bg_id") {
                roles[size_t(c)] = Role::Id;
            } else if (name == "BG_bg_createTime") {
                roles[size_t(c)] = Role::Created;
            } else if (name == "BG_bg_updateTime") {
                roles[size_t(c)] = Role::Updated;
            } else if (name.rfind("BG_", 0) == 0) {
                for (const BGColumn& col : columns) {
                    if (col.name == name.substr(3)) fieldOf[size_t(c)] = &col;
                }
                if (fieldOf[size_t(c)]) roles[size_t(c)] = Role::Field;
            }
        }
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            BGRow row;
            row.record = cls.alloc();
            if (!row.record) break;
            row.rowid = sqlite3_column_int64(stmt, 0);
            for (int c = 1; c < n; ++c) {
                switch (roles[size_t(c)]) {
                    case Role::Skip:
                        break;
                    case Role::Id:
                        row.bgId = sqlite3_column_int64(stmt, c);
                        break;
                    case Role::Created:
                    case Role::Updated: {
                        BGSqlValue v = columnValue(stmt, c);
                        if (auto* s = std::get_if<std::string>(&v)) {
                            (roles[size_t(c)] == Role::Created ? row.createTime : row.updateTime) =
                                std::move(*s);
                        }
                        break;
                    }
                    case Role::Field:
                        // A value that does not fit leaves the field as the class made it.
                        (void)bgDecodeColumn(*fieldOf[size_t(c)], *row.record, columnValue(stmt, c),
                                             dates);
                        break;
                }
            }
            rows.push_back(std::move(row));
        }
        if (rc != SQLITE_DONE && !isMissingTableError()) logFailure("read", table);
        if (keep) {
            sqlite3_reset(stmt);
        } else {
            sqlite3_finalize(stmt);
        }
        return rows;
    }

    // See BGStore::searchPrefixAsync. Holding the connection.
    std::vector<BGPrefixHits> searchPrefix(const std::vector<std::string>& tables,
                                           const ClassInfo& cls, const std::string& field,
                                           const std::string& prefix) {
        std::vector<BGPrefixHits> hits(tables.size());
        if (!isIdentifier(field)) return hits;
        if (deferredPragma) exec(std::exchange(deferredPragma, nullptr));
        // One snapshot for the index and every table.
        const bool began = exec("BEGIN");
        std::vector<bool> indexed(tables.size(), false);
        std::vector<int64_t> firstRow(tables.size(), 0);
        if (auto covered = BGSearchIndex::coveredTables(db, field)) {
            std::unordered_map<int64_t, size_t> slotOf;  // number -> place in `tables`
            for (size_t i = 0; i < tables.size(); ++i) {
                auto it = covered->find(tables[i]);
                if (it != covered->end() && slotOf.emplace(it->second, i).second) indexed[i] = true;
            }
            const bool found =
                slotOf.empty() || BGSearchIndex::find(db, prefix, [&](int64_t tid, int64_t rid) {
                    auto at = slotOf.find(tid);
                    if (at == slotOf.end()) return;
                    auto& h = hits[at->second];
                    if (h.count == 0 || rid < firstRow[at->second]) firstRow[at->second] = rid;
                    ++h.count;
                });
            if (!found) {
                // The index cannot be read: every table is read on its own.
                indexed.assign(tables.size(), false);
                hits.assign(tables.size(), BGPrefixHits{});
            }
        }
        BGQuery q;
        q.where.push_back(BGCondition{field, prefix, BGMatch::Prefix});
        for (size_t i = 0; i < tables.size(); ++i) {
            if (!BGStore::isValidTableName(tables[i])) continue;
            auto& h = hits[i];
            std::vector<BGRow> rows;
            if (indexed[i]) {
                if (h.count == 0) continue;
                rows = select(tables[i], cls,
                              "SELECT rowid, * FROM " + sqlName(tables[i]) + " WHERE rowid = ?",
                              {BGSqlValue{firstRow[i]}}, /*keep=*/false);
            } else {
                rows = query(tables[i], cls, q);
                h.count = int64_t(rows.size());
            }
            if (!rows.empty()) h.first = std::move(rows.front());
        }
        if (began && !sqlite3_get_autocommit(db)) exec("COMMIT");
        return hits;
    }

    std::vector<BGRow> query(const std::string& table, const ClassInfo& cls, const BGQuery& q) {
        std::string sql = "SELECT rowid, * FROM " + sqlName(table);
        std::vector<BGSqlValue> args;
        if (!whereClause(q.where, sql, args)) return {};
        if (q.orderBy.empty()) {
            sql += " ORDER BY rowid";
        } else {
            if (!isIdentifier(q.orderBy)) return {};
            sql += " ORDER BY " + column(q.orderBy);
        }
        sql += q.descending ? " DESC" : " ASC";
        sql += " LIMIT ? OFFSET ?";
        args.push_back(q.limit.value_or(-1));
        args.push_back(q.offset);
        return select(table, cls, sql, args);
    }

    std::vector<BGRow> pageBefore(const std::string& table, const ClassInfo& cls,
                                  std::optional<int64_t> before, int64_t limit) {
        std::string sql = "SELECT rowid, * FROM " + sqlName(table);
        std::vector<BGSqlValue> args;
        if (before) {
            sql += " WHERE rowid < ?";
            args.push_back(*before);
        }
        sql += " ORDER BY rowid DESC LIMIT ?";
        args.push_back(limit);
        return select(table, cls, sql, args);
    }

    std::vector<BGRow> pageBeforeBy(const std::string& table, const ClassInfo& cls,
                                    const std::string& field, std::optional<BGPageMark> before,
                                    int64_t limit) {
        if (!isIdentifier(field)) return {};
        const std::string key = "COALESCE(" + column(field) + ", 0)";
        std::string sql = "SELECT rowid, * FROM " + sqlName(table);
        std::vector<BGSqlValue> args;
        if (before) {
            sql += " WHERE (" + key + " < ? OR (" + key + " = ? AND rowid < ?))";
            args.push_back(before->value);
            args.push_back(before->value);
            args.push_back(before->rowid);
        }
        sql += " ORDER BY " + key + " DESC, rowid DESC LIMIT ?";
        args.push_back(limit);
        return select(table, cls, sql, args);
    }
};

BGStore::BGStore(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

BGStore::~BGStore() = default;

std::string BGStore::defaultPath() {
    auto docs = NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true);
    if (docs.empty()) return {};  // no home: no database rather than one in the working folder
    const std::string& dir = docs.front();
    return stringByAppendingPathExtension(stringByAppendingPathComponent(dir, "RXMSG_Dir"), "db");
}

namespace {
struct SharedStore {
    std::mutex m;
    std::condition_variable opened;
    std::shared_ptr<BGStore> store;
    bool opening = false;
    // Main-thread blocks waiting for the background open.
    std::vector<std::function<void(std::shared_ptr<BGStore>)>> waiters;
    // Writes made while the store opens, in the order they were made;
    // handed to the store's queue before anyone else gets the store.
    struct PendingWrite {
        std::string table;
        Ref<NSObject> record;
        BGWriteMode mode;
        std::function<void(bool)> completion;
    };
    std::vector<PendingWrite> pendingWrites;
    // The background open holds this slot: the runtime ends after it.
    void stopWork() {
        std::unique_lock lock(m);
        opened.wait(lock, [&] { return !opening; });
    }
};

struct MainThreadUse {
    std::mutex m;
    std::function<void(const char*)> hook;
};

SharedStore& sharedSlot() {
    return platform::Runtime::current().slot<SharedStore>();
}

void noteMainThreadUse(const char* what) {
    if (!platform::isMainThread()) return;
    auto& use = platform::Runtime::current().slot<MainThreadUse>();
    std::function<void(const char*)> hook;
    {
        std::lock_guard lock(use.m);
        hook = use.hook;
    }
    if (hook) hook(what);
}

// Publishes the just-opened `store` in `slot`: the writes made while it
// opened go to its queue first, in their order (a write made meanwhile
// joins the end), and only then does the store become visible, so every
// later call finds them queued ahead of its own. Returns the waiters to
// hand the store to. Called with `lock` held; returns with it held.
std::vector<std::function<void(std::shared_ptr<BGStore>)>> publishOpened(
    SharedStore& slot, std::unique_lock<std::mutex>& lock, const std::shared_ptr<BGStore>& store) {
    while (!slot.pendingWrites.empty()) {
        auto writes = std::move(slot.pendingWrites);
        slot.pendingWrites.clear();
        lock.unlock();
        for (auto& w : writes) {
            if (store) {
                store->writeAsync(w.table, std::move(w.record), w.mode, std::move(w.completion));
            } else {
                LOG_ERROR("BGStore: the database did not open; a write into %s is lost",
                          w.table.c_str());
                if (w.completion) w.completion(false);
            }
        }
        lock.lock();
    }
    slot.store = store;
    slot.opening = false;
    std::vector<std::function<void(std::shared_ptr<BGStore>)>> waiters;
    waiters.swap(slot.waiters);
    return waiters;
}

void handToMain(std::function<void(std::shared_ptr<BGStore>)> ready,
                std::shared_ptr<BGStore> store) {
    if (!ready) return;
    if (platform::isMainThread()) {
        ready(std::move(store));
        return;
    }
    dispatch_async(dispatch_get_main_queue(),
                   [ready = std::move(ready), store = std::move(store)] { ready(store); });
}
}  // namespace

std::shared_ptr<BGStore> BGStore::shared() {
    auto& slot = sharedSlot();
    std::unique_lock lock(slot.m);
    if (slot.opening) {
        noteMainThreadUse("wait");
        slot.opened.wait(lock, [&] { return !slot.opening; });
    }
    if (slot.store) return slot.store;
    // Opened outside the lock, as the background open does, so a caller
    // meanwhile waits as "opening" (and is heard when on the main thread).
    noteMainThreadUse("open");
    slot.opening = true;
    lock.unlock();
    auto store = open(defaultPath());
    lock.lock();
    auto waiters = publishOpened(slot, lock, store);
    lock.unlock();
    slot.opened.notify_all();
    for (auto& ready : waiters) handToMain(std::move(ready), store);
    return store;
}

void BGStore::openSharedAsync() {
    auto& slot = sharedSlot();
    {
        std::lock_guard lock(slot.m);
        if (slot.store || slot.opening) return;
        slot.opening = true;
    }
    // A pool that shuts down before the open ran drops it unrun; the ticket
    // then takes the "opening" mark back, so the runtime's end does not wait
    // for an open that will never come (what waited for it goes with the
    // runtime).
    struct OpenTicket {
        SharedStore& slot;
        bool ran = false;
        explicit OpenTicket(SharedStore& s) : slot(s) {}
        OpenTicket(const OpenTicket&) = delete;
        OpenTicket& operator=(const OpenTicket&) = delete;
        ~OpenTicket() {
            if (ran) return;
            {
                std::lock_guard lock(slot.m);
                slot.opening = false;
            }
            slot.opened.notify_all();
        }
    };
    // The path is the calling runtime's sandbox; the open itself is slow
    // only in the schema it reads.
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_HIGH, 0),
                   [&slot, path = defaultPath(), ticket = std::make_shared<OpenTicket>(slot)] {
                       ticket->ran = true;
                       auto store = open(path);
                       std::vector<std::function<void(std::shared_ptr<BGStore>)>> waiters;
                       {
                           std::unique_lock lock(slot.m);
                           waiters = publishOpened(slot, lock, store);
                       }
                       slot.opened.notify_all();
                       for (auto& ready : waiters) handToMain(std::move(ready), store);
                   });
}

void BGStore::whenShared(std::function<void(std::shared_ptr<BGStore>)> ready) {
    auto& slot = sharedSlot();
    std::shared_ptr<BGStore> store;
    {
        std::lock_guard lock(slot.m);
        if (slot.store) {
            store = slot.store;
        } else {
            slot.waiters.push_back(std::move(ready));
            if (slot.opening) return;
        }
    }
    if (store) {
        handToMain(std::move(ready), std::move(store));
        return;
    }
    openSharedAsync();
}

void BGStore::writeSharedAsync(const std::string& table, Ref<NSObject> record, BGWriteMode mode,
                               std::function<void(bool)> completion) {
    auto& slot = sharedSlot();
    std::shared_ptr<BGStore> store;
    bool start = false;
    {
        std::lock_guard lock(slot.m);
        if (slot.store) {
            store = slot.store;
        } else {
            slot.pendingWrites.push_back({table, std::move(record), mode, std::move(completion)});
            start = !slot.opening;
        }
    }
    if (store) {
        store->writeAsync(table, std::move(record), mode, std::move(completion));
        return;
    }
    if (start) openSharedAsync();
}

bool BGStore::sharedIsOpen() {
    auto& slot = sharedSlot();
    std::lock_guard lock(slot.m);
    return slot.store != nullptr;
}

void BGStore::setMainThreadUseHook(std::function<void(const char* what)> hook) {
    auto& use = platform::Runtime::current().slot<MainThreadUse>();
    std::lock_guard lock(use.m);
    use.hook = std::move(hook);
}

void BGStore::closeShared() {
    std::shared_ptr<BGStore> store;
    {
        auto& slot = sharedSlot();
        std::unique_lock lock(slot.m);
        // An open on its way lands first, so it is the one let go.
        slot.opened.wait(lock, [&] { return !slot.opening; });
        store = std::move(slot.store);
    }
    // Dropped outside the lock: the last owner's release closes the file.
}

std::shared_ptr<BGStore> BGStore::open(const std::string& path) {
    return openConnection(path, /*readOnly=*/false);
}

std::shared_ptr<BGStore> BGStore::openForReading(const std::string& path) {
    return openConnection(path, /*readOnly=*/true);
}

std::shared_ptr<BGStore> BGStore::openConnection(const std::string& path, bool readOnly) {
    if (path.empty()) {
        LOG_ERROR("BGStore has no database path: the app has no home folder");
        return nullptr;
    }
    bgDeclareRecordBaseColumns();
    // SQLite counts every allocation under one process-wide lock unless
    // told not to before its first use; the search's connections would
    // queue on that lock while they read the schema side by side. Nothing
    // here asks SQLite for its memory figures. Refused, harmlessly, when
    // SQLite is already in use.
    static const bool uncounted = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
    (void)uncounted;
    auto impl = std::make_unique<Impl>();
    impl->path = path;
    if (!readOnly) prepareOwnerOnlyFiles(path);
    const int flags = readOnly ? SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX
                               : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    int rc = sqlite3_open_v2(path.c_str(), &impl->db, flags, nullptr);
    if (rc != SQLITE_OK) {
        LOG_ERROR("BGStore cannot open the database: %s",
                  impl->db ? sqlite3_errmsg(impl->db) : "out of memory");
        return nullptr;
    }
    sqlite3_busy_timeout(impl->db, 5000);
    if (!readOnly) {
        // These pragmas read the whole schema, which takes long in a file
        // of many chat rooms; a reader leaves that to its first read on its
        // own queue (the file is in WAL mode already and it never writes).
        if (!impl->exec("PRAGMA journal_mode=WAL") || !impl->exec("PRAGMA synchronous=NORMAL")) {
            return nullptr;
        }
        // Reads map the file instead of copying pages. Not essential, so a
        // refusal is ignored.
        impl->exec("PRAGMA mmap_size=268435456");
    } else {
        // A reader's fresh mapping would take a page fault on every page
        // its first search touches, which costs more than copying the few
        // pages an index read needs; a larger page cache keeps those pages
        // for the next search instead. Setting it reads the schema, so it
        // waits for the reader's first statement, on the reader's queue.
        impl->deferredPragma = "PRAGMA cache_size=-8192";
    }
    // Plans never depend on bound values: a prefix search binds its LIKE
    // pattern, and SQLite would otherwise throw the prepared statement away
    // and compile it again on every new pattern. The prefix range (see
    // prefixRange) serves the index without the pattern's value.
    sqlite3_db_config(impl->db, SQLITE_DBCONFIG_ENABLE_QPSG, 1, nullptr);
    if (!readOnly) impl->search = std::make_unique<BGSearchIndex>(impl->db);
    impl->dates.setDateFormat(kStoreTimeFormat);
    impl->wholeSeconds.setDateFormat(kStoreSecondFormat);
    impl->dbQueue = dispatch_queue_create("BGStore.db", DISPATCH_QUEUE_SERIAL);
    impl->workerQueue = dispatch_queue_create("BGStore.worker", DISPATCH_QUEUE_SERIAL);
    return std::shared_ptr<BGStore>(new BGStore(std::move(impl)));
}

bool BGStore::isValidTableName(std::string_view name) {
    if (name.empty() || name.size() > kBGMaxTableName) return false;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '_' || c == '-';
        if (!ok) return false;
    }
    // SQLite reserves names starting "sqlite_".
    return name.substr(0, 7) != "sqlite_";
}

namespace {
// Runs `fn` holding the connection and waits: inline when already inside
// the store or when nothing is queued, else on the store's queue. A burst of
// queued writes still open is committed first, so whatever `fn` answers
// comes after the writes before it are answered. (`Conn` is the store's
// Impl.)
template <class Conn, class Fn>
auto onQueue(const void* store, Conn& c, Fn&& fn) -> decltype(fn()) {
    if (tCurrentStore == store) return fn();
    noteMainThreadUse("statement");
    decltype(fn()) result{};
    auto locked = [&] {
        std::lock_guard lock(c.connection);
        tCurrentStore = store;
        c.finishBurst();
        c.trimStatements();
        result = fn();
        tCurrentStore = nullptr;
    };
    {
        std::lock_guard lock(c.connection);
        if (c.queued.load() == 0) {
            tCurrentStore = store;
            c.finishBurst();
            c.trimStatements();
            result = fn();
            tCurrentStore = nullptr;
            return result;
        }
    }
    dispatch_sync(c.dbQueue, locked);
    return result;
}

// Runs `job` on the store's queue holding the connection; counted as queued
// until it has run, so synchronous calls made meanwhile keep behind it.
// With `joinsBurst` the job is a queued write that may share the open
// transaction; any other job commits that first.
template <class Conn, class Job>
void enqueue(Conn& c, Job job, bool joinsBurst = false) {
    ++c.queued;
    dispatch_async(c.dbQueue, [&c, joinsBurst, job = std::move(job)]() mutable {
        {
            std::lock_guard lock(c.connection);
            if (!joinsBurst) c.finishBurst();
            c.trimStatements();
            job();
        }
        --c.queued;
    });
}

// Hands `rows` to `completion` on the store's worker queue.
template <class Conn, class Rows>
void deliver(Conn& c, Rows rows, std::function<void(Rows)> completion) {
    if (!completion) return;
    dispatch_async(c.workerQueue,
                   [rows = std::move(rows), completion = std::move(completion)]() mutable {
                       completion(std::move(rows));
                   });
}

bool checkName(const std::string& table) {
    if (BGStore::isValidTableName(table)) return true;
    // The name came from outside: log its length only, not its text.
    LOG_ERROR("BGStore refused a table name of %zu characters", table.size());
    return false;
}
}  // namespace

bool BGStore::write(const std::string& table, const NSObject* record, BGWriteMode mode) {
    if (!checkName(table) || !record) return false;
    return onQueue(this, *impl_, [&] {
        const bool stored = impl_->writeOne(table, record, mode);
        impl_->announceChanges();
        return stored;
    });
}

std::vector<bool> BGStore::writeAll(const std::string& table,
                                    const std::vector<Ref<NSObject>>& records, BGWriteMode mode) {
    if (!checkName(table)) return std::vector<bool>(records.size(), false);
    return onQueue(this, *impl_, [&] {
        std::vector<bool> results;
        results.reserve(records.size());
        bool began = impl_->exec("BEGIN IMMEDIATE");
        for (const auto& r : records) {
            // A failed statement rolls back only itself; the rest go on.
            results.push_back(impl_->writeOne(table, r.get(), mode));
        }
        if (began && !sqlite3_get_autocommit(impl_->db) && !impl_->exec("COMMIT")) {
            impl_->exec("ROLLBACK");
            impl_->forgetTable(table);
            impl_->opChanges.clear();
            return std::vector<bool>(records.size(), false);
        }
        impl_->announceChanges();
        return results;
    });
}

void BGStore::writeAsync(const std::string& table, Ref<NSObject> record, BGWriteMode mode,
                         std::function<void(bool)> completion) {
    auto self = shared_from_this();
    ++impl_->queuedWrites;
    enqueue(
        *impl_,
        [self, table, record = std::move(record), mode,
         completion = std::move(completion)]() mutable {
            Impl& impl = *self->impl_;
            --impl.queuedWrites;
            if (!checkName(table) || !record) {
                // Still behind the burst's rows: answered after them.
                impl.finishBurst();
                impl.answer(std::move(completion), false);
                return;
            }
            tCurrentStore = self.get();
            impl.writeQueued(table, record.get(), mode, std::move(completion));
            tCurrentStore = nullptr;
        },
        /*joinsBurst=*/true);
}

void BGStore::writeAllAsync(const std::string& table, std::vector<Ref<NSObject>> records,
                            BGWriteMode mode, std::function<void(std::vector<bool>)> completion) {
    // The answers of the rows arrive one by one on the serial worker queue,
    // each after its row's commit; the last one hands the whole list on.
    struct Gather {
        std::vector<bool> results;
        size_t left = 0;
        std::function<void(std::vector<bool>)> completion;
    };
    auto gather = std::make_shared<Gather>();
    gather->results.assign(records.size(), false);
    gather->completion = std::move(completion);
    std::vector<std::pair<size_t, Ref<NSObject>>> rows;
    rows.reserve(records.size());
    for (size_t i = 0; i < records.size(); ++i)
        if (records[i]) rows.emplace_back(i, std::move(records[i]));
    gather->left = rows.size();
    auto self = shared_from_this();
    ++impl_->queuedWrites;
    enqueue(
        *impl_,
        [self, table, rows = std::move(rows), mode, gather]() mutable {
            Impl& impl = *self->impl_;
            auto answerFor = [gather](size_t i) {
                return [gather, i](bool stored) {
                    gather->results[i] = stored;
                    if (--gather->left == 0 && gather->completion)
                        gather->completion(std::move(gather->results));
                };
            };
            if (!checkName(table) || rows.empty()) {
                // Still behind the burst's rows: answered after them.
                --impl.queuedWrites;
                impl.finishBurst();
                if (rows.empty())
                    impl.answer(
                        [gather](bool) {
                            if (gather->completion) gather->completion(std::move(gather->results));
                        },
                        true);
                for (const auto& [i, record] : rows) impl.answer(answerFor(i), false);
                return;
            }
            tCurrentStore = self.get();
            for (size_t n = 0; n < rows.size(); ++n) {
                // Counted as queued until its last row, so the burst stays
                // open across the rows (up to its row bound).
                if (n + 1 == rows.size()) --impl.queuedWrites;
                impl.writeQueued(table, rows[n].second.get(), mode, answerFor(rows[n].first));
            }
            tCurrentStore = nullptr;
        },
        /*joinsBurst=*/true);
}

std::vector<BGRow> BGStore::query(const std::string& table, const ClassInfo& cls,
                                  const BGQuery& q) {
    if (!checkName(table)) return {};
    return onQueue(this, *impl_, [&] { return impl_->query(table, cls, q); });
}

void BGStore::queryAsync(const std::string& table, const ClassInfo& cls, BGQuery q,
                         std::function<void(std::vector<BGRow>)> completion) {
    auto self = shared_from_this();
    const ClassInfo* c = &cls;
    enqueue(*impl_,
            [self, table, c, q = std::move(q), completion = std::move(completion)]() mutable {
                std::vector<BGRow> rows;
                if (checkName(table)) {
                    tCurrentStore = self.get();
                    rows = self->impl_->query(table, *c, q);
                    tCurrentStore = nullptr;
                }
                deliver(*self->impl_, std::move(rows), std::move(completion));
            });
}

void BGStore::queryEachAsync(std::vector<std::string> tables, const ClassInfo& cls, BGQuery q,
                             std::function<void(std::vector<std::vector<BGRow>>)> completion) {
    auto self = shared_from_this();
    const ClassInfo* c = &cls;
    enqueue(*impl_, [self, tables = std::move(tables), c, q = std::move(q),
                     completion = std::move(completion)]() mutable {
        std::vector<std::vector<BGRow>> rows(tables.size());
        tCurrentStore = self.get();
        // One snapshot for every table: a transaction per statement would
        // take and drop the file's read locks once per table.
        const bool began = self->impl_->exec("BEGIN");
        for (size_t i = 0; i < tables.size(); ++i) {
            if (checkName(tables[i])) rows[i] = self->impl_->query(tables[i], *c, q);
        }
        if (began && !sqlite3_get_autocommit(self->impl_->db)) self->impl_->exec("COMMIT");
        tCurrentStore = nullptr;
        deliver(*self->impl_, std::move(rows), std::move(completion));
    });
}

void BGStore::searchPrefixAsync(std::vector<std::string> tables, const ClassInfo& cls,
                                std::string field, std::string prefix,
                                std::function<void(std::vector<BGPrefixHits>)> completion) {
    auto self = shared_from_this();
    const ClassInfo* c = &cls;
    enqueue(*impl_, [self, tables = std::move(tables), c, field = std::move(field),
                     prefix = std::move(prefix), completion = std::move(completion)]() mutable {
        tCurrentStore = self.get();
        auto hits = self->impl_->searchPrefix(tables, *c, field, prefix);
        tCurrentStore = nullptr;
        deliver(*self->impl_, std::move(hits), std::move(completion));
    });
}

void BGStore::upgradeSearchIndexAsync(std::function<void(bool)> completion) {
    // A batch of tables per turn: calls queued meanwhile run between the
    // batches instead of waiting for the whole file.
    constexpr size_t kTablesPerTurn = 200;
    auto self = shared_from_this();
    enqueue(*impl_, [self, completion = std::move(completion)]() mutable {
        Impl& impl = *self->impl_;
        std::optional<size_t> left;
        if (impl.search) {
            tCurrentStore = self.get();
            left = impl.search->upgrade(kTablesPerTurn);
            tCurrentStore = nullptr;
        }
        if (left && *left > 0) {
            self->upgradeSearchIndexAsync(std::move(completion));
            return;
        }
        if (!left) LOG_ERROR("%s", "BGStore could not move the search to its one index");
        if (!completion) return;
        dispatch_async(impl.workerQueue, [completion = std::move(completion),
                                          upgraded = left.has_value()] { completion(upgraded); });
    });
}

void BGStore::warmUpAsync(std::function<void()> done) {
    auto self = shared_from_this();
    enqueue(*impl_, [self, done = std::move(done)]() mutable {
        Impl& impl = *self->impl_;
        if (impl.deferredPragma) impl.exec(std::exchange(impl.deferredPragma, nullptr));
        // Any read of the schema table makes the connection read the schema.
        sqlite3_exec(impl.db, "SELECT 1 FROM sqlite_master LIMIT 1", nullptr, nullptr, nullptr);
        if (done) dispatch_async(impl.workerQueue, std::move(done));
    });
}

std::vector<BGRow> BGStore::pageBefore(const std::string& table, const ClassInfo& cls,
                                       std::optional<int64_t> beforeRowid, int64_t limit) {
    if (!checkName(table) || limit < 1) return {};
    return onQueue(this, *impl_, [&] { return impl_->pageBefore(table, cls, beforeRowid, limit); });
}

void BGStore::pageBeforeAsync(const std::string& table, const ClassInfo& cls,
                              std::optional<int64_t> beforeRowid, int64_t limit,
                              std::function<void(std::vector<BGRow>)> completion) {
    auto self = shared_from_this();
    const ClassInfo* c = &cls;
    enqueue(*impl_,
            [self, table, c, beforeRowid, limit, completion = std::move(completion)]() mutable {
                std::vector<BGRow> rows;
                if (checkName(table) && limit >= 1) {
                    tCurrentStore = self.get();
                    rows = self->impl_->pageBefore(table, *c, beforeRowid, limit);
                    tCurrentStore = nullptr;
                }
                deliver(*self->impl_, std::move(rows), std::move(completion));
            });
}

std::vector<BGRow> BGStore::pageBeforeBy(const std::string& table, const ClassInfo& cls,
                                         const std::string& field, std::optional<BGPageMark> before,
                                         int64_t limit) {
    if (!checkName(table) || limit < 1) return {};
    return onQueue(this, *impl_,
                   [&] { return impl_->pageBeforeBy(table, cls, field, before, limit); });
}

void BGStore::pageBeforeByAsync(const std::string& table, const ClassInfo& cls,
                                const std::string& field, std::optional<BGPageMark> before,
                                int64_t limit, std::function<void(std::vector<BGRow>)> completion) {
    auto self = shared_from_this();
    const ClassInfo* c = &cls;
    enqueue(*impl_,
            [self, table, c, field, before, limit, completion = std::move(completion)]() mutable {
                std::vector<BGRow> rows;
                if (checkName(table) && limit >= 1) {
                    tCurrentStore = self.get();
                    rows = self->impl_->pageBeforeBy(table, *c, field, before, limit);
                    tCurrentStore = nullptr;
                }
                deliver(*self->impl_, std::move(rows), std::move(completion));
            });
}

bool BGStore::remove(const std::string& table, const std::vector<BGCondition>& where) {
    if (!checkName(table)) return false;
    return onQueue(this, *impl_, [&] {
        if (!impl_->tableExists(table)) return false;
        impl_->maxBgId.erase(table);
        std::string filter;
        std::vector<BGSqlValue> args;
        if (!Impl::whereClause(where, filter, args)) return false;
        const std::string sql = "DELETE FROM " + sqlName(table) + filter;
        sqlite3_stmt* stmt = impl_->prepare(table, sql);
        if (!stmt) return false;
        // The rows' search entries go with them, or neither does.
        const auto* searched = impl_->search ? impl_->search->fieldsOf(table) : nullptr;
        if (searched) {
            if (!impl_->step("SAVEPOINT bg_searched_delete")) return false;
            for (const auto& f : *searched) {
                if (!impl_->search->eraseRows(f.tid, sqlName(table), filter, args)) {
                    impl_->step("ROLLBACK TO bg_searched_delete");
                    impl_->step("RELEASE bg_searched_delete");
                    return false;
                }
            }
        }
        for (size_t i = 0; i < args.size(); ++i) Impl::bind(stmt, int(i + 1), args[i]);
        int rc = sqlite3_step(stmt);
        sqlite3_reset(stmt);
        if (rc != SQLITE_DONE) impl_->logFailure("delete", table);
        if (searched) {
            if (rc != SQLITE_DONE) impl_->step("ROLLBACK TO bg_searched_delete");
            impl_->step("RELEASE bg_searched_delete");
        }
        if (rc == SQLITE_DONE && sqlite3_changes(impl_->db) > 0) {
            impl_->opChanges.emplace_back(table, BGChange::Delete);
            impl_->announceChanges();
        }
        return rc == SQLITE_DONE;
    });
}

std::optional<int64_t> BGStore::count(const std::string& table,
                                      const std::vector<BGCondition>& where) {
    if (!checkName(table)) return std::nullopt;
    return onQueue(this, *impl_, [&]() -> std::optional<int64_t> {
        if (!impl_->tableExists(table)) return 0;
        std::string sql = "SELECT COUNT(*) FROM " + sqlName(table);
        std::vector<BGSqlValue> args;
        if (!Impl::whereClause(where, sql, args)) return std::nullopt;
        sqlite3_stmt* stmt = impl_->prepare(table, sql);
        if (!stmt) return std::nullopt;
        for (size_t i = 0; i < args.size(); ++i) Impl::bind(stmt, int(i + 1), args[i]);
        std::optional<int64_t> n;
        if (sqlite3_step(stmt) == SQLITE_ROW) n = sqlite3_column_int64(stmt, 0);
        sqlite3_reset(stmt);
        return n;
    });
}

bool BGStore::dropTable(const std::string& table) {
    if (!checkName(table)) return false;
    return onQueue(this, *impl_, [&] {
        const bool existed = impl_->tableExists(table);
        impl_->forgetTable(table, /*rolledBack=*/false);
        std::string sql = "DROP TABLE IF EXISTS " + sqlName(table);
        // The table's search entries go with it, or neither does. It stays
        // covered: a table made again under its name starts empty.
        const auto* searched = existed && impl_->search ? impl_->search->fieldsOf(table) : nullptr;
        if (searched && !impl_->step("SAVEPOINT bg_searched_drop")) return false;
        bool dropped = true;
        if (searched) {
            for (const auto& f : *searched) dropped = dropped && impl_->search->eraseTable(f.tid);
        }
        dropped = dropped && impl_->exec(sql.c_str());
        if (searched) {
            if (!dropped) impl_->step("ROLLBACK TO bg_searched_drop");
            impl_->step("RELEASE bg_searched_drop");
        }
        if (dropped && existed) {
            impl_->opChanges.emplace_back(table, BGChange::Drop);
            impl_->announceChanges();
        }
        return dropped;
    });
}

void BGStore::registerChange(const std::string& table, const std::string& identifier,
                             std::weak_ptr<const void> owner, ChangeBlock block) {
    if (!block) return;
    auto& o = *impl_->observers;
    std::lock_guard lock(o.mutex);
    auto& entry = o.byTable[table][identifier];
    if (!entry.block) ++o.count;
    entry = Observers::Entry{++o.nextId, std::move(owner), std::move(block)};
}

void BGStore::removeChange(const std::string& table, const std::string& identifier) {
    impl_->observers->remove(table, identifier);
}

bool BGStore::hasChangeObserver(const std::string& table, const std::string& identifier) const {
    auto& o = *impl_->observers;
    std::lock_guard lock(o.mutex);
    auto it = o.byTable.find(table);
    if (it == o.byTable.end()) return false;
    auto e = it->second.find(identifier);
    return e != it->second.end() && !e->second.owner.expired();
}

int64_t BGStore::schemaMemoryUsed() {
    return onQueue(this, *impl_, [&]() -> int64_t {
        int current = 0, highwater = 0;
        if (sqlite3_db_status(impl_->db, SQLITE_DBSTATUS_SCHEMA_USED, &current, &highwater, 0) !=
            SQLITE_OK)
            return -1;
        return current;
    });
}

bool BGStore::tableExists(const std::string& table) {
    if (!checkName(table)) return false;
    return onQueue(this, *impl_, [&] { return impl_->tableExists(table); });
}

}  // namespace chat::store
