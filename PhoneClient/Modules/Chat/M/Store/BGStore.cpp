#include "PhoneClient/Modules/Chat/M/Store/BGStore.h"

#include <sqlite3.h>

#include <map>
#include <mutex>
#include <set>

#include "Core/TestHooks.h"
#include "Dispatch/Dispatch.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSDateFormatter.h"
#include "Foundation/NSPathUtilities.h"
#include "Kits/Logging/LogFacade.h"
#include "PhoneClient/Modules/Chat/M/Store/BGRecordBaseColumns.h"

namespace chat::store {
namespace {

constexpr const char* kStoreTimeFormat = "yyyy-MM-dd HH:mm:ss.SSS";
constexpr size_t kMaxStatementsPerTable = 32;

std::mutex& keysMutex() {
    static std::mutex m;
    return m;
}
std::map<const ClassInfo*, BGKeys>& keysRegistry() {
    static std::map<const ClassInfo*, BGKeys> r;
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

}  // namespace

void bgDeclareKeys(const ClassInfo& cls, BGKeys keys) {
    std::lock_guard lock(keysMutex());
    keysRegistry()[&cls] = std::move(keys);
}

BGKeys bgKeysFor(const ClassInfo& cls) {
    std::lock_guard lock(keysMutex());
    for (const ClassInfo* c = &cls; c; c = c->superclass()) {
        auto it = keysRegistry().find(c);
        if (it != keysRegistry().end()) return it->second;
    }
    return {};
}

struct BGStore::Impl {
    sqlite3* db = nullptr;
    std::string path;
    dispatch_queue_t dbQueue;
    dispatch_queue_t workerQueue;
    NSDateFormatter dates;                                                   // used on dbQueue only
    std::map<std::string, std::map<std::string, sqlite3_stmt*>> statements;  // table -> sql -> stmt
    std::map<std::string, std::set<std::string>> knownColumns;               // table -> columns
    // table -> largest "BG_bg_id" stored. Every write goes through this
    // store's queue, so the figure read once stays right until a delete.
    std::map<std::string, int64_t> maxBgId;

    ~Impl() {
        for (auto& [table, byText] : statements) {
            for (auto& [sql, stmt] : byText) sqlite3_finalize(stmt);
        }
        if (db) sqlite3_close_v2(db);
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
    sqlite3_stmt* prepare(const std::string& table, const std::string& sql) {
        auto& byText = statements[table];
        auto it = byText.find(sql);
        if (it != byText.end()) {
            sqlite3_reset(it->second);
            sqlite3_clear_bindings(it->second);
            return it->second;
        }
        if (byText.size() >= kMaxStatementsPerTable) forgetStatements(table);
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), int(sql.size()), &stmt, nullptr) != SQLITE_OK) {
            logFailure("prepare", table);
            sqlite3_finalize(stmt);
            return nullptr;
        }
        statements[table][sql] = stmt;
        return stmt;
    }

    void forgetStatements(const std::string& table) {
        auto it = statements.find(table);
        if (it == statements.end()) return;
        for (auto& [sql, stmt] : it->second) sqlite3_finalize(stmt);
        statements.erase(it);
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

    std::string now() { return dates.stringFromDate(NSDate::date()); }

    bool tableExists(const std::string& table) {
        sqlite3_stmt* stmt =
            prepare("", "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ? LIMIT 1");
        if (!stmt) return false;
        bind(stmt, 1, table);
        bool found = sqlite3_step(stmt) == SQLITE_ROW;
        sqlite3_reset(stmt);
        return found;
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
        auto columns = bgColumnsFor(cls);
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
        return true;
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
        knownColumns[table] = std::move(cols);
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
        if (!exec("SAVEPOINT bg_rebuild")) return false;
        auto fail = [&] {
            exec("ROLLBACK TO bg_rebuild");
            exec("RELEASE bg_rebuild");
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
        if (!exec(copy.c_str()) || !exec(dropOld.c_str()) || !exec(rename.c_str())) {
            return fail();
        }
        if (!exec("RELEASE bg_rebuild")) return fail();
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
        if (!ensureTable(table, cls)) return false;
        bool ok = true;
        std::vector<std::pair<std::string, BGSqlValue>> values;
        std::map<std::string, BGSqlValue> byName;
        std::set<std::string> seen;
        for (const BGColumn& c : bgColumnsFor(cls)) {
            if (!seen.insert(c.name).second) continue;
            auto v = bgEncodeColumn(c, *record, dates, ok);
            if (!ok) {
                LOG_ERROR("BGStore refused a row for table %s: field %s too large", table.c_str(),
                          c.name.c_str());
                return false;
            }
            if (!v) continue;
            values.emplace_back(c.name, *v);
            byName.emplace(c.name, *v);
        }
        std::string stamp = now();
        if (mode == BGWriteMode::InsertOrUpdate) {
            if (auto rowid = findExisting(table, bgKeysFor(cls), byName)) {
                return update(table, *rowid, values, stamp);
            }
        }
        return insertRow(table, values, stamp);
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

    bool insertRow(const std::string& table,
                   const std::vector<std::pair<std::string, BGSqlValue>>& values,
                   const std::string& stamp) {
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
        std::string sql = "INSERT INTO " + sqlName(table) + " (" + sqlName("BG_bg_id") + ", " +
                          sqlName("BG_bg_createTime") + ", " + sqlName("BG_bg_updateTime");
        for (const auto& [name, v] : values) sql += ", " + column(name);
        sql += ") VALUES (?, ?, ?";
        for (size_t i = 0; i < values.size(); ++i) sql += ", ?";
        sql += ")";
        sqlite3_stmt* stmt = prepare(table, sql);
        if (!stmt) return false;
        int i = 1;
        bind(stmt, i++, bgId);
        bind(stmt, i++, stamp);
        bind(stmt, i++, stamp);
        for (const auto& [name, v] : values) bind(stmt, i++, v);
        int rc = sqlite3_step(stmt);
        sqlite3_reset(stmt);
        if (rc != SQLITE_DONE) {
            logFailure("insert", table);
            return false;
        }
        known->second = bgId;
        return true;
    }

    // " WHERE a IS ? AND ..." for validated field names; false on a bad name.
    static bool whereClause(const std::vector<BGCondition>& where, std::string& sql) {
        for (size_t i = 0; i < where.size(); ++i) {
            if (!isIdentifier(where[i].field)) return false;
            sql += (i ? " AND " : " WHERE ") + column(where[i].field);
            sql += where[i].match == BGMatch::Prefix ? " LIKE ? ESCAPE '\\'" : " IS ?";
        }
        return true;
    }

    // The value bound for a condition: a prefix becomes a LIKE pattern with
    // its own wildcard characters escaped, so they match only themselves.
    static BGSqlValue conditionArg(const BGCondition& c) {
        if (c.match == BGMatch::Equal) return c.value;
        std::string text;
        if (auto* s = std::get_if<std::string>(&c.value)) {
            text = *s;
        } else if (auto* i = std::get_if<int64_t>(&c.value)) {
            text = std::to_string(*i);
        } else {
            return std::monostate{};  // LIKE NULL matches nothing
        }
        std::string pattern;
        pattern.reserve(text.size() + 2);
        for (char ch : text) {
            if (ch == '%' || ch == '_' || ch == '\\') pattern += '\\';
            pattern += ch;
        }
        pattern += '%';
        return pattern;
    }

    std::vector<BGRow> select(const std::string& table, const ClassInfo& cls,
                              const std::string& sql, const std::vector<BGSqlValue>& args) {
        std::vector<BGRow> rows;
        if (!tableExists(table)) return rows;
        sqlite3_stmt* stmt = prepare(table, sql);
        if (!stmt) return rows;
        for (size_t i = 0; i < args.size(); ++i) bind(stmt, int(i + 1), args[i]);
        int n = sqlite3_column_count(stmt);
        auto columns = bgColumnsFor(cls);
        std::vector<const BGColumn*> fieldOf(size_t(n), nullptr);
        for (int c = 1; c < n; ++c) {
            std::string_view name = sqlite3_column_name(stmt, c);
            if (name.rfind("BG_", 0) != 0) continue;
            for (const BGColumn& col : columns) {
                if (col.name == name.substr(3)) fieldOf[size_t(c)] = &col;
            }
        }
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            BGRow row;
            row.record = cls.alloc();
            if (!row.record) break;
            row.rowid = sqlite3_column_int64(stmt, 0);
            for (int c = 1; c < n; ++c) {
                std::string_view name = sqlite3_column_name(stmt, c);
                BGSqlValue v = columnValue(stmt, c);
                if (name == "BG_bg_id") {
                    row.bgId = sqlite3_column_int64(stmt, c);
                } else if (name == "BG_bg_createTime") {
                    if (auto* s = std::get_if<std::string>(&v)) row.createTime = *s;
                } else if (name == "BG_bg_updateTime") {
                    if (auto* s = std::get_if<std::string>(&v)) row.updateTime = *s;
                } else if (fieldOf[size_t(c)]) {
                    bgDecodeColumn(*fieldOf[size_t(c)], *row.record, v, dates);
                }
            }
            rows.push_back(std::move(row));
        }
        if (rc != SQLITE_DONE) logFailure("read", table);
        sqlite3_reset(stmt);
        return rows;
    }

    std::vector<BGRow> query(const std::string& table, const ClassInfo& cls, const BGQuery& q) {
        std::string sql = "SELECT rowid, * FROM " + sqlName(table);
        std::vector<BGSqlValue> args;
        if (!whereClause(q.where, sql)) return {};
        for (const auto& c : q.where) args.push_back(conditionArg(c));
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
};

BGStore::BGStore(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

BGStore::~BGStore() = default;

std::string BGStore::defaultPath() {
    auto docs = NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true);
    std::string dir = docs.empty() ? NSHomeDirectory() : docs.front();
    return stringByAppendingPathExtension(stringByAppendingPathComponent(dir, "RXMSG_Dir"), "db");
}

std::shared_ptr<BGStore> BGStore::shared() {
    // Never destroyed: the test harness's reset hook may run during exit,
    // after function statics are gone.
    struct Slot {
        std::mutex m;
        std::shared_ptr<BGStore> store;
    };
    static Slot* slot = [] {
        auto* s = new Slot;
        // Each test has a home of its own: the store of the last one is let go.
        platform::testing::registerResetHook("BGStore.shared", [s] {
            std::lock_guard lock(s->m);
            s->store.reset();
        });
        return s;
    }();
    std::lock_guard lock(slot->m);
    if (!slot->store) slot->store = open(defaultPath());
    return slot->store;
}

std::shared_ptr<BGStore> BGStore::open(const std::string& path) {
    bgDeclareRecordBaseColumns();
    auto impl = std::make_unique<Impl>();
    impl->path = path;
    int rc = sqlite3_open_v2(path.c_str(), &impl->db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    if (rc != SQLITE_OK) {
        LOG_ERROR("BGStore cannot open the database: %s",
                  impl->db ? sqlite3_errmsg(impl->db) : "out of memory");
        return nullptr;
    }
    sqlite3_busy_timeout(impl->db, 5000);
    if (!impl->exec("PRAGMA journal_mode=WAL") || !impl->exec("PRAGMA synchronous=NORMAL")) {
        return nullptr;
    }
    // Reads map the file instead of copying pages: a history search scans
    // every message table. Not essential, so a refusal is ignored.
    impl->exec("PRAGMA mmap_size=268435456");
    impl->dates.setDateFormat(kStoreTimeFormat);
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
// Runs `fn` on the store's queue and waits; inline when already there.
template <class Fn>
auto onQueue(const void* store, const dispatch_queue_t& queue, Fn&& fn) -> decltype(fn()) {
    if (tCurrentStore == store) return fn();
    decltype(fn()) result{};
    dispatch_sync(queue, [&] {
        tCurrentStore = store;
        result = fn();
        tCurrentStore = nullptr;
    });
    return result;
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
    return onQueue(this, impl_->dbQueue, [&] { return impl_->writeOne(table, record, mode); });
}

std::vector<bool> BGStore::writeAll(const std::string& table,
                                    const std::vector<Ref<NSObject>>& records, BGWriteMode mode) {
    if (!checkName(table)) return std::vector<bool>(records.size(), false);
    return onQueue(this, impl_->dbQueue, [&] {
        std::vector<bool> results;
        results.reserve(records.size());
        bool began = impl_->exec("BEGIN IMMEDIATE");
        for (const auto& r : records) {
            // A failed statement rolls back only itself; the rest go on.
            results.push_back(impl_->writeOne(table, r.get(), mode));
        }
        if (began && !sqlite3_get_autocommit(impl_->db) && !impl_->exec("COMMIT")) {
            impl_->exec("ROLLBACK");
            impl_->knownColumns.erase(table);
            impl_->maxBgId.erase(table);
            impl_->forgetStatements(table);
            return std::vector<bool>(records.size(), false);
        }
        return results;
    });
}

std::vector<BGRow> BGStore::query(const std::string& table, const ClassInfo& cls,
                                  const BGQuery& q) {
    if (!checkName(table)) return {};
    return onQueue(this, impl_->dbQueue, [&] { return impl_->query(table, cls, q); });
}

void BGStore::queryAsync(const std::string& table, const ClassInfo& cls, BGQuery q,
                         std::function<void(std::vector<BGRow>)> completion) {
    auto self = shared_from_this();
    const ClassInfo* c = &cls;
    dispatch_async(impl_->dbQueue, [self, table, c, q = std::move(q),
                                    completion = std::move(completion)]() mutable {
        std::vector<BGRow> rows;
        if (checkName(table)) {
            tCurrentStore = self.get();
            rows = self->impl_->query(table, *c, q);
            tCurrentStore = nullptr;
        }
        if (!completion) return;
        dispatch_async(self->impl_->workerQueue,
                       [rows = std::move(rows), completion = std::move(completion)]() mutable {
                           completion(std::move(rows));
                       });
    });
}

std::vector<BGRow> BGStore::pageBefore(const std::string& table, const ClassInfo& cls,
                                       std::optional<int64_t> beforeRowid, int64_t limit) {
    if (!checkName(table) || limit < 1) return {};
    return onQueue(this, impl_->dbQueue,
                   [&] { return impl_->pageBefore(table, cls, beforeRowid, limit); });
}

void BGStore::pageBeforeAsync(const std::string& table, const ClassInfo& cls,
                              std::optional<int64_t> beforeRowid, int64_t limit,
                              std::function<void(std::vector<BGRow>)> completion) {
    auto self = shared_from_this();
    const ClassInfo* c = &cls;
    dispatch_async(impl_->dbQueue, [self, table, c, beforeRowid, limit,
                                    completion = std::move(completion)]() mutable {
        std::vector<BGRow> rows;
        if (checkName(table) && limit >= 1) {
            tCurrentStore = self.get();
            rows = self->impl_->pageBefore(table, *c, beforeRowid, limit);
            tCurrentStore = nullptr;
        }
        if (!completion) return;
        dispatch_async(self->impl_->workerQueue,
                       [rows = std::move(rows), completion = std::move(completion)]() mutable {
                           completion(std::move(rows));
                       });
    });
}

bool BGStore::remove(const std::string& table, const std::vector<BGCondition>& where) {
    if (!checkName(table)) return false;
    return onQueue(this, impl_->dbQueue, [&] {
        if (!impl_->tableExists(table)) return false;
        impl_->maxBgId.erase(table);
        std::string sql = "DELETE FROM " + sqlName(table);
        if (!Impl::whereClause(where, sql)) return false;
        sqlite3_stmt* stmt = impl_->prepare(table, sql);
        if (!stmt) return false;
        for (size_t i = 0; i < where.size(); ++i) {
            Impl::bind(stmt, int(i + 1), Impl::conditionArg(where[i]));
        }
        int rc = sqlite3_step(stmt);
        sqlite3_reset(stmt);
        if (rc != SQLITE_DONE) impl_->logFailure("delete", table);
        return rc == SQLITE_DONE;
    });
}

std::optional<int64_t> BGStore::count(const std::string& table,
                                      const std::vector<BGCondition>& where) {
    if (!checkName(table)) return std::nullopt;
    return onQueue(this, impl_->dbQueue, [&]() -> std::optional<int64_t> {
        if (!impl_->tableExists(table)) return 0;
        std::string sql = "SELECT COUNT(*) FROM " + sqlName(table);
        if (!Impl::whereClause(where, sql)) return std::nullopt;
        sqlite3_stmt* stmt = impl_->prepare(table, sql);
        if (!stmt) return std::nullopt;
        for (size_t i = 0; i < where.size(); ++i) {
            Impl::bind(stmt, int(i + 1), Impl::conditionArg(where[i]));
        }
        std::optional<int64_t> n;
        if (sqlite3_step(stmt) == SQLITE_ROW) n = sqlite3_column_int64(stmt, 0);
        sqlite3_reset(stmt);
        return n;
    });
}

bool BGStore::dropTable(const std::string& table) {
    if (!checkName(table)) return false;
    return onQueue(this, impl_->dbQueue, [&] {
        impl_->forgetStatements(table);
        impl_->knownColumns.erase(table);
        impl_->maxBgId.erase(table);
        std::string sql = "DROP TABLE IF EXISTS " + sqlName(table);
        return impl_->exec(sql.c_str());
    });
}

bool BGStore::tableExists(const std::string& table) {
    if (!checkName(table)) return false;
    return onQueue(this, impl_->dbQueue, [&] { return impl_->tableExists(table); });
}

}  // namespace chat::store
