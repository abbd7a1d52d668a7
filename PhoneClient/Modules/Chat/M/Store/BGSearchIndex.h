#pragma once
// One index over the searched text of every table of the store, in place of
// an index per table: with a table per chat room, a per-table index is one
// more schema object per room, which every connection parses at its first
// statement, and a search over all rooms would read thousands of indexes.
//
// The file holds two tables whose names carry a dot, so no record table can
// meet them (see BGStore::isValidTableName):
//   "bg.search.tables" (id, name, field): each searched column of a record
//       table that the index covers, numbered;
//   "bg.search" (tid, rid, text): for each covered row, the column's value
//       (NULL values are left out), keyed by that number and the row's id,
//       with an index of the text folded to ASCII lower case.
// The store keeps it in step with every insert, update, delete and drop, in
// the same transaction as the row. A table the index does not cover (one
// from before the index, not yet written since) is searched on its own.
//
// Stores of the earlier layout carry a per-table index named
// "<table>.bg_nocase_<field>"; covering a table drops that index, and
// upgrade() covers every such table, a batch at a time.
#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "PhoneClient/Modules/Chat/M/Store/BGValueCodec.h"

namespace chat::store {

// Bounds, under SQLite's NOCASE order, of every text that begins with
// `prefix` under LIKE's rules, or nullopt when no such range is sure (see
// the definition).
std::optional<std::pair<std::string, std::string>> bgPrefixRange(const std::string& prefix);
// `prefix` as a LIKE pattern (escape character "\") matching every text
// that begins with it: its own "%", "_" and "\" match only themselves.
std::string bgPrefixPattern(const std::string& prefix);

// The write side, one per writing connection; used holding the connection.
class BGSearchIndex {
  public:
    struct Field {
        std::string field;
        int64_t tid = 0;
    };

    explicit BGSearchIndex(sqlite3* db) : db_(db) {}
    ~BGSearchIndex();
    BGSearchIndex(const BGSearchIndex&) = delete;
    BGSearchIndex& operator=(const BGSearchIndex&) = delete;

    // The covered fields of `table`; nullptr when it has none or the
    // index cannot be read.
    const std::vector<Field>* fieldsOf(const std::string& table);
    // Covers `field` of `table` (whose column exists): numbers it, copies
    // the text of its stored rows and drops its earlier per-table index.
    // Nothing to do when covered already. Runs under a savepoint.
    bool cover(const std::string& table, const std::string& field);

    // The row's text as stored (a NULL value removes the entry).
    bool put(int64_t tid, int64_t rid, const BGSqlValue& text);
    bool eraseTable(int64_t tid);
    // The entries of the rows of `table` that `where` (" WHERE ..." with
    // `args` to bind, or empty for all) selects; run before deleting them.
    bool eraseRows(int64_t tid, const std::string& quotedTable, const std::string& where,
                   const std::vector<BGSqlValue>& args);

    // Covers the tables of the earlier layout, at most `batch` of them in
    // one transaction. Returns how many remain (0: the file is upgraded and
    // marked so), or nullopt on failure.
    std::optional<size_t> upgrade(size_t batch);
    // Whether the file is marked upgraded (nothing left of the earlier
    // layout); read from the file's header, without the schema.
    bool upgraded();

    // Forgets what was read or prepared: after a rollback may have taken
    // back some of it.
    void forget();

    // --- reading, on any connection --------------------------------------
    // Covered table name -> number, for `field`; nullopt when the file has
    // no index yet.
    static std::optional<std::unordered_map<std::string, int64_t>> coveredTables(
        sqlite3* db, const std::string& field);
    // Calls `hit` with the number and row id of every entry whose text
    // begins with `prefix` (the prefix match of BGMatch::Prefix). False
    // when the index cannot be read.
    static bool find(sqlite3* db, const std::string& prefix,
                     const std::function<void(int64_t tid, int64_t rid)>& hit);

  private:
    bool ensureSchema();
    bool loadRegistry();
    sqlite3_stmt* cached(sqlite3_stmt*& slot, const char* sql);
    bool exec(const std::string& sql);

    sqlite3* db_;
    bool schemaReady_ = false;
    std::optional<std::unordered_map<std::string, std::vector<Field>>> registry_;
    sqlite3_stmt* putStmt_ = nullptr;
    sqlite3_stmt* eraseStmt_ = nullptr;
    sqlite3_stmt* eraseTableStmt_ = nullptr;
};

}  // namespace chat::store
