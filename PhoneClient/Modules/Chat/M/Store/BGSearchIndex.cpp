/*
 * Keeps the searched text of many record tables in one table of entries and finds those that begin
 * with a given prefix. The writing side holds a registry of covered columns and three prepared
 * statements: cover() numbers a column and copies its stored rows, then put() and the erase calls
 * change entries under that number. Loading the registry or preparing a kept statement makes the
 * schema first, and forget() drops all of this once a rollback may have outdated it.
 * coveredTables() and find() are static and read through whichever connection they are given.
 * upgrade() moves tables with a per-table index over in batches, by way of cover().
 */
#include "PhoneClient/Modules/Chat/M/Store/BGSearchIndex.h"

#include <cstring>

#include "Foundation/UTF8.h"
#include "Kits/Logging/LogFacade.h"

namespace chat::store {
namespace {

// The file's mark (SQLite's user version) once no table of the earlier
// layout is left.
constexpr int kSearchLayoutVersion = 1;

// As INTEGER PRIMARY KEY, id is the table's row id, which is how cover() learns the number of a
// column it has just added.
constexpr const char* kCreateTables =
    "CREATE TABLE IF NOT EXISTS \"bg.search.tables\" (id INTEGER PRIMARY KEY, name TEXT NOT "
    "NULL, field TEXT NOT NULL, UNIQUE(name, field))";
// Without a separate row id the entries are stored in (tid, rid) order, so replacing one row or
// erasing a whole tid goes straight through the primary key.
constexpr const char* kCreateEntries =
    "CREATE TABLE IF NOT EXISTS \"bg.search\" (tid INTEGER NOT NULL, rid INTEGER NOT NULL, text "
    "TEXT, PRIMARY KEY(tid, rid)) WITHOUT ROWID";
// The collation must stay the one find() names in its range comparisons, or SQLite cannot use this
// index for them.
constexpr const char* kCreateTextIndex =
    "CREATE INDEX IF NOT EXISTS \"bg.search.text\" ON \"bg.search\" (text COLLATE NOCASE)";
// Table "room-1" with field "text" had the index "room-1.bg_nocase_text". The dot cannot occur in
// a plain name, so the mark cannot be part of the table or the field.
constexpr const char* kOldIndexMark = ".bg_nocase_";

// Names that pass are pasted into SQL text, since identifiers cannot be bound as parameters. Table
// names may hold a dash, field names may not.
bool isPlainName(const std::string& s, bool dash) {
    if (s.empty() || s.size() > 128) return false;
    for (char c : s) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '_' || (dash && c == '-');
        if (!ok) return false;
    }
    return true;
}

// Escapes nothing: a name must have passed isPlainName() first, which rules out a double quote.
std::string quoted(const std::string& name) {
    return "\"" + name + "\"";
}

// `index` counts from 1, as SQLite does. Text is copied by SQLite, so the caller's string may go
// before the statement runs.
void bindValue(sqlite3_stmt* stmt, int index, const BGSqlValue& v) {
    if (auto* i = std::get_if<int64_t>(&v)) {
        sqlite3_bind_int64(stmt, index, *i);
    } else if (auto* d = std::get_if<double>(&v)) {
        sqlite3_bind_double(stmt, index, *d);
    } else if (auto* s = std::get_if<std::string>(&v)) {
        sqlite3_bind_text(stmt, index, s->data(), int(s->size()), SQLITE_TRANSIENT);
    } else {
        sqlite3_bind_null(stmt, index);
    }
}

// Runs a statement prepared for this call alone.
bool runOnce(sqlite3* db, const std::string& sql, const std::vector<BGSqlValue>& args) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), int(sql.size()), &stmt, nullptr) != SQLITE_OK) {
        LOG_ERROR("search index statement failed: %s", sqlite3_errmsg(db));
        sqlite3_finalize(stmt);
        return false;
    }
    for (size_t i = 0; i < args.size(); ++i) bindValue(stmt, int(i + 1), args[i]);
    // One step must finish the statement. One that returns a row would give SQLITE_ROW and be
    // reported as failed, so no reading query can run here.
    const int rc = sqlite3_step(stmt);
    if (rc != SQLITE_DONE) LOG_ERROR("search index statement failed: %s", sqlite3_errmsg(db));
    sqlite3_finalize(stmt);
    return rc == SQLITE_DONE;
}

}  // namespace

// LIKE folds only ASCII letters and compares every other character whole,
// so a matching text starts with the prefix's own bytes up to ASCII case;
// NOCASE folds the same letters and otherwise orders by bytes, so all such
// texts lie between the folded prefix and the folded prefix with its last
// byte raised. The LIKE stays in the query, so the range only narrows the
// rows it looks at. An empty prefix, a NUL (where LIKE stops reading) and
// text that is not UTF-8 get no range.
std::optional<std::pair<std::string, std::string>> bgPrefixRange(const std::string& prefix) {
    if (prefix.empty() || prefix.find('\0') != std::string::npos ||
        !platform::detail::isValidUTF8(prefix)) {
        return std::nullopt;
    }
    std::string low = prefix;
    for (char& ch : low) {
        if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
    }
    // "Hi" gives the range "hi" up to but not including "hj"; "Z" gives "z" up to "{", the byte
    // after "z".
    std::string high = low;
    while (!high.empty() && static_cast<unsigned char>(high.back()) == 0xFF) high.pop_back();
    if (high.empty()) return std::nullopt;
    high.back() = char(static_cast<unsigned char>(high.back()) + 1);
    return std::make_pair(std::move(low), std::move(high));
}

// The prefix 50%_a becomes 50\%\_a%, where only the last "%" is a wildcard.
std::string bgPrefixPattern(const std::string& prefix) {
    std::string pattern;
    pattern.reserve(prefix.size() + 2);
    for (char ch : prefix) {
        if (ch == '%' || ch == '_' || ch == '\\') pattern += '\\';
        pattern += ch;
    }
    pattern += '%';
    return pattern;
}

BGSearchIndex::~BGSearchIndex() {
    forget();
}

// Lists handed out by fieldsOf() live in the registry and dangle after this. The connection itself
// is kept, so the next call reads and prepares again.
void BGSearchIndex::forget() {
    for (sqlite3_stmt** s : {&putStmt_, &eraseStmt_, &eraseTableStmt_}) {
        sqlite3_finalize(*s);
        *s = nullptr;
    }
    schemaReady_ = false;
    registry_.reset();
}

bool BGSearchIndex::exec(const std::string& sql) {
    return runOnce(db_, sql, {});
}

// `slot` is the member that keeps the statement between calls. The schema comes first because a
// statement naming a missing table does not prepare. A failed prepare leaves the slot null, so the
// next call tries again.
sqlite3_stmt* BGSearchIndex::cached(sqlite3_stmt*& slot, const char* sql) {
    if (!ensureSchema()) return nullptr;
    if (slot) {
        sqlite3_reset(slot);
        sqlite3_clear_bindings(slot);
        return slot;
    }
    if (sqlite3_prepare_v2(db_, sql, -1, &slot, nullptr) != SQLITE_OK) {
        LOG_ERROR("search index statement failed: %s", sqlite3_errmsg(db_));
        sqlite3_finalize(slot);
        slot = nullptr;
    }
    return slot;
}

// Stops at the first failure, as the text index needs the entries table. The flag then stays false
// and a later call repeats the steps, which do nothing for what already exists.
bool BGSearchIndex::ensureSchema() {
    if (schemaReady_) return true;
    schemaReady_ = exec(kCreateTables) && exec(kCreateEntries) && exec(kCreateTextIndex);
    return schemaReady_;
}

// An empty registry still counts as loaded; only an unset one is read.
bool BGSearchIndex::loadRegistry() {
    if (registry_) return true;
    if (!ensureSchema()) return false;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT name, field, id FROM \"bg.search.tables\"", -1, &stmt,
                           nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return false;
    }
    std::unordered_map<std::string, std::vector<Field>> registry;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        auto* name = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        auto* field = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
        if (!name || !field) continue;
        registry[name].push_back(Field{field, sqlite3_column_int64(stmt, 2)});
    }
    sqlite3_finalize(stmt);
    // A read that broke off is thrown away: a partial registry would make covered columns look
    // uncovered, and their entries would stop following the rows.
    if (rc != SQLITE_DONE) return false;
    registry_ = std::move(registry);
    return true;
}

// The list stays owned by the registry. cover() may append to it, so do not call that while
// looping over it.
const std::vector<BGSearchIndex::Field>* BGSearchIndex::fieldsOf(const std::string& table) {
    if (!loadRegistry()) return nullptr;
    auto it = registry_->find(table);
    return it == registry_->end() || it->second.empty() ? nullptr : &it->second;
}

bool BGSearchIndex::cover(const std::string& table, const std::string& field) {
    if (!isPlainName(table, true) || !isPlainName(field, false)) return false;
    if (!loadRegistry()) return false;
    if (auto it = registry_->find(table); it != registry_->end()) {
        for (const Field& f : it->second)
            if (f.field == field) return true;
    }
    // A savepoint nests inside the transaction of upgrade() or of a caller, and starts one of its
    // own when none is open.
    if (!exec("SAVEPOINT bg_cover")) return false;
    const std::string col = quoted("BG_" + field);
    bool ok = runOnce(db_, "INSERT INTO \"bg.search.tables\" (name, field) VALUES (?, ?)",
                      {BGSqlValue{table}, BGSqlValue{field}});
    const int64_t tid = ok ? sqlite3_last_insert_rowid(db_) : 0;
    // The copy leaves out NULL values, matching put(), which keeps no entry for them. Record
    // columns carry the "BG_" prefix, so field "text" is read from "BG_text".
    ok = ok && runOnce(db_,
                       "INSERT OR REPLACE INTO \"bg.search\" (tid, rid, text) SELECT ?, rowid, " +
                           col + " FROM " + quoted(table) + " WHERE " + col + " IS NOT NULL",
                       {BGSqlValue{tid}});
    ok = ok && exec("DROP INDEX IF EXISTS " + quoted(table + kOldIndexMark + field));
    if (!ok) {
        // ROLLBACK TO undoes the work but leaves the savepoint standing; RELEASE then takes it off
        // the stack.
        exec("ROLLBACK TO bg_cover");
        exec("RELEASE bg_cover");
        forget();
        return false;
    }
    // The registry in memory gains the field only on this path, so it never lists a number that
    // was taken back above.
    exec("RELEASE bg_cover");
    (*registry_)[table].push_back(Field{field, tid});
    return true;
}

bool BGSearchIndex::put(int64_t tid, int64_t rid, const BGSqlValue& text) {
    const bool erase = std::holds_alternative<std::monostate>(text);
    sqlite3_stmt* stmt =
        erase ? cached(eraseStmt_, "DELETE FROM \"bg.search\" WHERE tid = ? AND rid = ?")
              : cached(putStmt_,
                       "INSERT OR REPLACE INTO \"bg.search\" (tid, rid, text) VALUES (?, ?, ?)");
    if (!stmt) return false;
    sqlite3_bind_int64(stmt, 1, tid);
    sqlite3_bind_int64(stmt, 2, rid);
    if (!erase) bindValue(stmt, 3, text);
    const int rc = sqlite3_step(stmt);
    // Resetting at once ends the statement, so it does not stay active between calls.
    sqlite3_reset(stmt);
    if (rc != SQLITE_DONE) LOG_ERROR("search index write failed: %s", sqlite3_errmsg(db_));
    return rc == SQLITE_DONE;
}

// Only the entries go. The column keeps its number in the registry, so rows written later are
// indexed under it again.
bool BGSearchIndex::eraseTable(int64_t tid) {
    sqlite3_stmt* stmt = cached(eraseTableStmt_, "DELETE FROM \"bg.search\" WHERE tid = ?");
    if (!stmt) return false;
    sqlite3_bind_int64(stmt, 1, tid);
    const int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    return rc == SQLITE_DONE;
}

bool BGSearchIndex::eraseRows(int64_t tid, const std::string& quotedTable, const std::string& where,
                              const std::vector<BGSqlValue>& args) {
    if (where.empty()) return eraseTable(tid);
    std::vector<BGSqlValue> all;
    all.reserve(args.size() + 1);
    // The number goes first because its placeholder precedes those inside `where`: tid 3 with one
    // argument 7 binds 3, then 7.
    all.emplace_back(tid);
    all.insert(all.end(), args.begin(), args.end());
    return runOnce(db_,
                   "DELETE FROM \"bg.search\" WHERE tid = ? AND rid IN (SELECT rowid FROM " +
                       quotedTable + where + ")",
                   all);
}

bool BGSearchIndex::upgraded() {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, "PRAGMA user_version", -1, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return false;
    }
    const bool done =
        sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_int(stmt, 0) >= kSearchLayoutVersion;
    sqlite3_finalize(stmt);
    return done;
}

// The list of old indexes is read afresh on each call, and finished tables are no longer in it.
// With 450 of them and a batch of 200, three calls return 250, 50 and 0, and the last sets the
// mark.
std::optional<size_t> BGSearchIndex::upgrade(size_t batch) {
    if (upgraded()) return 0;
    if (!loadRegistry()) return std::nullopt;
    // The per-table indexes of the earlier layout name their table and
    // field.
    std::vector<std::pair<std::string, std::string>> old;  // table, field
    {
        sqlite3_stmt* stmt = nullptr;
        // "_" is a LIKE wildcard, hence the escapes. LIKE also ignores ASCII case, so the exact
        // mark is looked for again below.
        const char* sql =
            "SELECT tbl_name, name FROM sqlite_master WHERE type = 'index' AND name LIKE "
            "'%.bg\\_nocase\\_%' ESCAPE '\\'";
        if (sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr) != SQLITE_OK) {
            sqlite3_finalize(stmt);
            return std::nullopt;
        }
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            auto* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            auto* n = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
            if (!t || !n) continue;
            const std::string table = t, name = n;
            const auto mark = name.rfind(kOldIndexMark);
            // For "room-1.bg_nocase_text" the mark is at 6, leaving "room-1" and "text". The first
            // part must equal the table SQLite says the index belongs to.
            if (mark == std::string::npos || name.substr(0, mark) != table) continue;
            std::string field = name.substr(mark + std::strlen(kOldIndexMark));
            // A name the store never made is left as it is.
            if (!isPlainName(table, true) || !isPlainName(field, false)) continue;
            old.emplace_back(table, std::move(field));
        }
        // The reading statement has to end before the loop below, as SQLite refuses to drop an
        // index while a read is pending on the connection.
        sqlite3_finalize(stmt);
    }
    const size_t now = std::min(batch, old.size());
    if (now > 0) {
        // Takes the write lock before any table is touched. It fails inside an open transaction,
        // so the caller must have ended its own.
        if (!exec("BEGIN IMMEDIATE")) return std::nullopt;
        for (size_t i = 0; i < now; ++i) {
            const auto& [table, field] = old[i];
            // Covered already (the index was made again by an earlier
            // version since): only the old index goes.
            if (!cover(table, field) ||
                !exec("DROP INDEX IF EXISTS " + quoted(table + kOldIndexMark + field))) {
                exec("ROLLBACK");
                // Tables covered earlier in this batch are already in the registry, but the
                // rollback took their numbers back.
                forget();
                return std::nullopt;
            }
        }
        if (!exec("COMMIT")) {
            exec("ROLLBACK");
            forget();
            return std::nullopt;
        }
    }
    const size_t left = old.size() - now;
    // Set after the commit. If only this fails, the next call finds no old index left and just
    // tries the mark again.
    if (left == 0 && !exec("PRAGMA user_version = " + std::to_string(kSearchLayoutVersion)))
        return std::nullopt;
    return left;
}

// A file without the registry table fails at the prepare and gives nullopt, unlike an empty map,
// which means that nothing is covered for this field.
std::optional<std::unordered_map<std::string, int64_t>> BGSearchIndex::coveredTables(
    sqlite3* db, const std::string& field) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT name, id FROM \"bg.search.tables\" WHERE field = ?", -1,
                           &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return std::nullopt;
    }
    sqlite3_bind_text(stmt, 1, field.data(), int(field.size()), SQLITE_TRANSIENT);
    std::unordered_map<std::string, int64_t> out;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        if (auto* name = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)))
            out.emplace(name, sqlite3_column_int64(stmt, 1));
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE) return std::nullopt;
    return out;
}

// Entries of every covered column are reported, in no set order, so the caller picks by number.
// `hit` may already have run when this returns false; what it gathered is then incomplete.
bool BGSearchIndex::find(sqlite3* db, const std::string& prefix,
                         const std::function<void(int64_t, int64_t)>& hit) {
    const auto range = bgPrefixRange(prefix);
    // The parameters are numbered so that the pattern is the third in both forms. The column
    // itself compares by exact bytes, so each bound has to name NOCASE.
    const char* sql = range ? "SELECT tid, rid FROM \"bg.search\" WHERE text >= ?1 COLLATE NOCASE "
                              "AND text < ?2 COLLATE NOCASE AND text LIKE ?3 ESCAPE '\\'"
                            : "SELECT tid, rid FROM \"bg.search\" WHERE text LIKE ?3 ESCAPE '\\'";
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return false;
    }
    if (range) {
        sqlite3_bind_text(stmt, 1, range->first.data(), int(range->first.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 2, range->second.data(), int(range->second.size()),
                          SQLITE_TRANSIENT);
    }
    const std::string pattern = bgPrefixPattern(prefix);
    sqlite3_bind_text(stmt, 3, pattern.data(), int(pattern.size()), SQLITE_TRANSIENT);
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        hit(sqlite3_column_int64(stmt, 0), sqlite3_column_int64(stmt, 1));
    sqlite3_finalize(stmt);
    return rc == SQLITE_DONE;
}

}  // namespace chat::store
