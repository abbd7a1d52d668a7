#pragma once
// The object-to-table store of the messaging engine over SQLite. One table
// per record kind or per chat room; columns "BG_" + field name after the
// store's own "BG_bg_id", "BG_bg_createTime" and "BG_bg_updateTime", in the
// order of the record's fields (own fields first, then each base's, each
// class followed by the extra columns it declares, see BGValueCodec.h). The
// layout is part of the app's stored data.
//
// Table names come from chat-room ids and account numbers that outside
// parties send, so they are checked against a strict pattern (letters,
// digits, "_" and "-", at most kBGMaxTableName characters) and always quoted;
// every value is a bound parameter.
//
// Every statement runs on the store's own serial queue; the synchronous
// calls wait for it, the asynchronous reads complete on the store's worker
// queue. Errors are results (false, nullopt, an empty list) and a log line.
//
// Change observers: a screen that shows a table registers a block for it
// under an identifier and hears, on the main thread, each committed insert,
// update, delete (of at least one row) and drop of that table. A later
// registration under the same table and identifier replaces the earlier
// one. The registration holds its owner weakly and ends when the owner
// goes: no block runs for an owner that is gone.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/NSObject.h"
#include "PhoneClient/Modules/Chat/M/Store/BGValueCodec.h"

namespace chat::store {

inline constexpr size_t kBGMaxTableName = 96;

// The unique fields and the composite key a record kind declares (field
// names, without "BG_"). With a key the table gets a composite primary key
// over those columns in that order and "BG_bg_id" is a plain integer column.
struct BGKeys {
    std::vector<std::string> unique;
    std::vector<std::string> primaryKey;
};

// Declares the keys of `cls` (and of subclasses that declare none).
void bgDeclareKeys(const ClassInfo& cls, BGKeys keys);
// The keys of `cls` or its nearest base that declared some.
BGKeys bgKeysFor(const ClassInfo& cls);

// Declares the fields of `cls` (and of subclasses that declare none) that
// prefix searches look for: each table of the class is covered by the
// store's one search index (see BGSearchIndex.h) from its creation or, for
// a table of an older version, from the first write into it in a session
// or the upgrade (upgradeSearchIndexAsync). A table not covered is searched
// all the same, by reading its rows.
void bgDeclarePrefixIndex(const ClassInfo& cls, std::vector<std::string> fields);
std::vector<std::string> bgPrefixIndexFor(const ClassInfo& cls);

// One stored row: the record and the store's own columns.
struct BGRow {
    Ref<NSObject> record;
    int64_t rowid = 0;  // SQLite's row id: the order of insertion
    int64_t bgId = 0;
    std::string createTime;
    std::string updateTime;
};

// What a prefix search found in one table: how many rows match, and the
// first of them in the order of insertion.
struct BGPrefixHits {
    int64_t count = 0;
    std::optional<BGRow> first;
};

enum class BGMatch {
    Equal,   // the column equals the value; a monostate value matches NULL
    Prefix,  // the column's text begins with the value's text (LIKE rules:
             // ASCII letters match either case; "%", "_" and "\\" are literal)
};

// A condition on one field, named without "BG_" ("bg_id" names the store's
// id).
struct BGCondition {
    std::string field;
    BGSqlValue value;
    BGMatch match = BGMatch::Equal;
};

// Where a page ordered by a number field ended: that field's value and the
// row id of the page's last row.
struct BGPageMark {
    double value = 0;
    int64_t rowid = 0;
};

struct BGQuery {
    std::vector<BGCondition> where;  // all must hold
    std::string orderBy;             // a field name; empty orders by row id
    bool descending = false;
    std::optional<int64_t> limit;
    int64_t offset = 0;
};

// What a change observer hears; the numbers are the kinds' wire values.
enum class BGChange : int { Insert = 0, Update = 1, Delete = 2, Drop = 3 };

enum class BGWriteMode {
    Insert,          // a new row; refused when a unique column or the key collides
    InsertOrUpdate,  // replaces the row with the same key (or any unique value)
};

class BGStore : public std::enable_shared_from_this<BGStore> {
  public:
    // Documents/"RXMSG_Dir.db" of the current sandbox; "" without a home.
    static std::string defaultPath();
    // The process-wide store on defaultPath(), opened on first use and kept
    // open; nullptr when the file cannot be opened.
    // When the background open (openSharedAsync) is on its way, waits for
    // it.
    static std::shared_ptr<BGStore> shared();
    // Starts opening the process-wide store on a background queue, its
    // pragmas and the schema read included, so a launch never waits for a
    // large file. Nothing to do when it is open or opening already.
    static void openSharedAsync();
    // Hands the process-wide store (nullptr when it cannot be opened) to
    // `ready` on the main thread once it is open, starting the open when
    // needed. The run loop goes on meanwhile; called on the main thread
    // with the store open, `ready` runs before this returns.
    static void whenShared(std::function<void(std::shared_ptr<BGStore>)> ready);
    // writeAsync into the process-wide store without waiting for it to
    // open: while it opens (the open is started when needed) the write is
    // kept, and writes made meanwhile reach the store's queue in the order
    // they were made, ahead of every call that gets the store afterwards.
    // Answered false when the store cannot be opened.
    static void writeSharedAsync(const std::string& table, Ref<NSObject> record, BGWriteMode mode,
                                 std::function<void(bool)> completion);
    // Whether the process-wide store is open (not merely opening).
    static bool sharedIsOpen();
    // For tests of the launch: `hook` hears every time the main thread
    // opens the process-wide store, waits for it, or runs a statement of
    // any store ("open", "wait", "statement"). Empty removes it.
    static void setMainThreadUseHook(std::function<void(const char* what)> hook);
    // Lets go of the process-wide store before the process ends, so its
    // connection closes (checkpointing the log) once no caller still holds
    // it. A later shared() opens the file again.
    static void closeShared();
    // Opens (creating) the database at `path` in WAL mode with synchronous
    // NORMAL; nullptr on failure or an empty path. The database and its
    // -wal and -shm files are the owner's alone (0600), also when an earlier
    // version left them open to others.
    static std::shared_ptr<BGStore> open(const std::string& path);
    // A second connection to the existing database at `path` that only
    // reads (writes through it fail), for reads beside the main one; WAL
    // lets it read while the main connection writes.
    static std::shared_ptr<BGStore> openForReading(const std::string& path);

    ~BGStore();
    BGStore(const BGStore&) = delete;
    BGStore& operator=(const BGStore&) = delete;

    static bool isValidTableName(std::string_view name);

    // Writes one record into `table`, creating the table or adding missing
    // columns first; when the record has lost fields, the table is rebuilt
    // with the current columns and keeps its rows (the columns both have,
    // row ids included). False when refused.
    [[nodiscard]] bool write(const std::string& table, const NSObject* record, BGWriteMode mode);
    [[nodiscard]] bool insert(const std::string& table, const NSObject* record) {
        return write(table, record, BGWriteMode::Insert);
    }
    [[nodiscard]] bool save(const std::string& table, const NSObject* record) {
        return write(table, record, BGWriteMode::InsertOrUpdate);
    }
    // Writes many records in one transaction, going on past a row that
    // fails. Returns one result per record.
    std::vector<bool> writeAll(const std::string& table, const std::vector<Ref<NSObject>>& records,
                               BGWriteMode mode);

    // Writes `record` on the store's queue and answers on the worker queue
    // with whether it was stored. Writes queued faster than they are stored
    // share a transaction, yet each is answered alone: a refused row takes
    // back only itself, and a write is answered only once its row is
    // committed. Calls made after it see the row. The record must not
    // change until the answer.
    void writeAsync(const std::string& table, Ref<NSObject> record, BGWriteMode mode,
                    std::function<void(bool)> completion);

    // Many records through the same queue as writeAsync: they join the open
    // burst (committed every so many rows, each row under its own
    // savepoint) and are answered once, on the worker queue, after the last
    // of them is committed, with one result per record (false for a refused
    // row, all false for rows a failed commit took back). Calls made after
    // it see the rows. The records must not change until the answer.
    void writeAllAsync(const std::string& table, std::vector<Ref<NSObject>> records,
                       BGWriteMode mode, std::function<void(std::vector<bool>)> completion);

    // Rows of `table` read as records of `cls`. A missing table gives none.
    std::vector<BGRow> query(const std::string& table, const ClassInfo& cls, const BGQuery& q = {});
    void queryAsync(const std::string& table, const ClassInfo& cls, BGQuery q,
                    std::function<void(std::vector<BGRow>)> completion);
    // The same query of each of `tables`, read one after the other in one
    // read transaction on the store's queue; completes once on the worker
    // queue with the rows of each table in the order of `tables` (none for a
    // missing table or a refused name). A read over many tables is spared a
    // queue hop and a transaction per table.
    void queryEachAsync(std::vector<std::string> tables, const ClassInfo& cls, BGQuery q,
                        std::function<void(std::vector<std::vector<BGRow>>)> completion);

    // The rows of each of `tables` whose `field` begins with `prefix` (the
    // rules of BGMatch::Prefix): counted, with the first of them; read in
    // one read transaction on the store's queue and completed once on the
    // worker queue, in the order of `tables` (none for a missing table or a
    // refused name). Tables the search index covers are found through it,
    // however many there are; any other is read on its own.
    void searchPrefixAsync(std::vector<std::string> tables, const ClassInfo& cls, std::string field,
                           std::string prefix,
                           std::function<void(std::vector<BGPrefixHits>)> completion);

    // Moves a file of the earlier layout (a search index per table) to the
    // one search index, some tables a turn on the store's queue, so calls
    // made meanwhile run between the turns. Nothing to do once done (the
    // file is marked). Completes on the worker queue with whether the file
    // is upgraded.
    void upgradeSearchIndexAsync(std::function<void(bool)> completion = {});

    // Bytes of memory the connection holds for the schema it has read
    // (SQLite's own figure), for measuring what a large history costs.
    int64_t schemaMemoryUsed();

    // Reads the schema on the store's queue now, so the first call that
    // needs it does not wait for it; `done` runs on the worker queue.
    void warmUpAsync(std::function<void()> done = {});

    // Keyset paging: at most `limit` rows with a row id below `beforeRowid`
    // (all rows when empty), newest first. Rows inserted meanwhile have
    // larger row ids, so they never shift a page.
    std::vector<BGRow> pageBefore(const std::string& table, const ClassInfo& cls,
                                  std::optional<int64_t> beforeRowid, int64_t limit);
    void pageBeforeAsync(const std::string& table, const ClassInfo& cls,
                         std::optional<int64_t> beforeRowid, int64_t limit,
                         std::function<void(std::vector<BGRow>)> completion);
    // Keyset paging by a number field (a missing value counts as 0), newest
    // first, equal values by row id: at most `limit` rows that come after
    // `before` in that order (all rows when empty). A row stored late with
    // an early value still takes its place by value.
    std::vector<BGRow> pageBeforeBy(const std::string& table, const ClassInfo& cls,
                                    const std::string& field, std::optional<BGPageMark> before,
                                    int64_t limit);
    void pageBeforeByAsync(const std::string& table, const ClassInfo& cls, const std::string& field,
                           std::optional<BGPageMark> before, int64_t limit,
                           std::function<void(std::vector<BGRow>)> completion);

    // Deletes the rows matching every condition (all rows when none).
    bool remove(const std::string& table, const std::vector<BGCondition>& where);
    // Number of rows matching; nullopt on a refused name or a failed read
    // (0 for a missing table).
    std::optional<int64_t> count(const std::string& table,
                                 const std::vector<BGCondition>& where = {});
    [[nodiscard]] bool dropTable(const std::string& table);
    bool tableExists(const std::string& table);

    // --- change observers (see the header comment) ---------------------
    using ChangeBlock = std::function<void(BGChange)>;
    void registerChange(const std::string& table, const std::string& identifier,
                        std::weak_ptr<const void> owner, ChangeBlock block);
    void removeChange(const std::string& table, const std::string& identifier);
    // Whether a registration stands whose owner is still there.
    bool hasChangeObserver(const std::string& table, const std::string& identifier) const;

  private:
    struct Impl;
    struct Observers;
    static std::shared_ptr<BGStore> openConnection(const std::string& path, bool readOnly);
    explicit BGStore(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace chat::store
