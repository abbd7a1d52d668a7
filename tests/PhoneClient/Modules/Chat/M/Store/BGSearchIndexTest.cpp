// The one search index over all tables: a prefix search through it finds
// exactly what SQLite's LIKE finds in each table on its own (the search of
// the earlier layout) for tricky texts and keywords, and stays so through
// updates, refused writes, deletes and drops; a file of the earlier layout
// (an index per table) is searched all the same, and is moved to the one
// index in turns while writes go on.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Foundation/NSFieldTraits.h"
#include "PhoneClient/Modules/Chat/M/Store/BGStore.h"
#include "Testing/Harness.h"
#include "Vessa/Networking/Records/RXFieldTraits.h"

namespace searchindex_test {

using namespace chat::store;

// RXText can be nil as well as empty, so a record can be saved with no text at all, or with marks
// set while the text already stored stays as it is.
class SearchMsg : public NSObject {
    PF_CLASS(SearchMsg, NSObject)
  public:
    std::string msg_id;
    std::string chatroom;
    RXText msg;
    RXText del;
    RXText isDel;
    PF_FIELDS(SearchMsg, (msg_id)(chatroom)(msg)(del)(isDel))
};

// Sets the two keys and the text and leaves del and isDel nil. Passing std::nullopt as the text
// gives a row that stores NULL when new and keeps the old text when saved over an existing row.
Ref<SearchMsg> message(const std::string& id, const std::string& room, RXText text) {
    auto m = alloc<SearchMsg>();
    m->msg_id = id;
    m->chatroom = room;
    m->msg = std::move(text);
    return m;
}

// What a search gives for one table: the count and the first row's id.
using Found = std::vector<std::pair<int64_t, std::string>>;

// The caller owns the handle and has to close it. It is a connection apart from the store's own,
// so it sees what has been committed to the file.
sqlite3* openRaw(const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    return db;
}

std::string one(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    std::string out = "<none>";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW) {
        auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        out = t ? t : "<null>";
    }
    sqlite3_finalize(st);
    return out;
}

// ASSERT_EQ leaves this function alone: a failing statement marks the test as failed, but the
// caller still goes on to its next line.
void run(sqlite3* db, const std::string& sql) {
    char* err = nullptr;
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK)
        << sql << ": " << (err ? err : "");
    sqlite3_free(err);
}

// The search of the earlier layout, written out: LIKE over each table's
// own rows, the first in the order of insertion.
Found likeTruth(const std::string& path, const std::vector<std::string>& tables,
                const std::string& keyword) {
    // LIKE's wildcards and the escape sign are escaped one by one before the closing wildcard is
    // added: "50%" becomes "50\%%". An empty keyword becomes a bare "%", which matches every text
    // that is not NULL.
    std::string pattern;
    for (char ch : keyword) {
        if (ch == '%' || ch == '_' || ch == '\\') pattern += '\\';
        pattern += ch;
    }
    pattern += '%';
    sqlite3* db = openRaw(path);
    Found out;
    for (const auto& t : tables) {
        std::pair<int64_t, std::string> f{0, ""};
        sqlite3_stmt* st = nullptr;
        // NOT INDEXED makes SQLite read the table itself, so the expected result cannot depend on
        // an index. ORDER BY rowid fixes which hit counts as the first.
        const std::string sql = "SELECT BG_msg_id FROM \"" + t +
                                "\" NOT INDEXED WHERE BG_msg LIKE ? ESCAPE '\\' ORDER BY rowid";
        // A missing table or an odd name fails to prepare and leaves the pair at 0 and "". It is
        // pushed all the same, so the results line up with the tables by position.
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
            sqlite3_bind_text(st, 1, pattern.data(), int(pattern.size()), SQLITE_TRANSIENT);
            while (sqlite3_step(st) == SQLITE_ROW) {
                // The count is tested before it is raised, so the id comes from the first hit
                // while the later hits are counted on.
                if (f.first++ == 0)
                    f.second = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            }
        }
        sqlite3_finalize(st);
        out.push_back(f);
    }
    sqlite3_close(db);
    return out;
}

// Turns the queued search into a plain call with the same result shape as likeTruth. The callback
// writes into locals of this function, which is why the wait has to come before the return.
Found searchWith(BGStore& store, const std::vector<std::string>& tables,
                 const std::string& keyword) {
    std::atomic<bool> done{false};
    Found out;
    store.searchPrefixAsync(
        tables, SearchMsg::classInfo(), "msg", keyword, [&](std::vector<BGPrefixHits> hits) {
            for (const auto& h : hits) {
                std::string first;
                // A table without a hit has no first record; its id stays "", as in likeTruth, and
                // the two results can be compared directly.
                if (h.first) first = std::dynamic_pointer_cast<SearchMsg>(h.first->record)->msg_id;
                out.emplace_back(h.count, first);
            }
            // Set last, so that out is complete once the waiting thread sees the flag.
            done = true;
        });
    EXPECT_TRUE(platform::testing::waitFor([&] { return done.load(); }));
    return out;
}

// The texts sit at the edges of the matching rule: "é" and "É" are not folded together by LIKE,
// "%", "_" and "\" occur as plain characters, and "`", "{" and "[" are direct neighbours of the
// letter ranges, where a range search could take one character too many.
const std::vector<std::string> kTexts = {
    "abc",  "ABC",    "Abc def", "ab",   "a",      "cab",          "50%off",
    "50x",  "5_0",    "500",     "a\\b", "axb",    "中文消息",     "中文",
    "中",   "中国",   "é",       "É",    "Ébc",    "éBC",          "z",
    "Z",    "{",      "`",       "[x",   "_x",     "%x",           "\\x",
    "",     "Straße", "STRASSE", "😀 hi", "😀😀",     "👍🏽 ok",  "~tilde",
    "a b",  " lead",  "ǅ",       "ǆ",    "ZZ top", "\xef\xbf\xbd", "ab中",
    "AB中", "Ab中文", "1",       "10",   "2"};

// Besides prefixes in either case there are keywords longer than the text they resemble ("abcd"
// against "abc"), a bare thumb that begins the thumb with a skin tone, and the empty keyword,
// which finds every text that is not NULL.
const std::vector<std::string> kKeywords = {
    "ab",     "AB",       "aB", "a",   "A",    "50%",    "5_", "a\\",
    "\\",     "%",        "_",  "中",  "中文", "中文消", "é",  "É",
    "😀",      "👍🏽", "👍",  "zz",  "z",    "Z",      "{",  "[",
    "`",      "~",        " ",  "a b", "ß",    "S",      "ǅ",  "\xef\xbf\xbd",
    "AB中",   "ab中",     "1",  "10",  "abcd", "",       "_x", "%x",
    "no such"};

class BGSearchIndexTest : public ::testing::Test {
  protected:
    void SetUp() override {
        bgDeclareKeys(SearchMsg::classInfo(), {{"msg_id"}, {"msg_id", "chatroom"}});
        bgDeclarePrefixIndex(SearchMsg::classInfo(), {"msg"});
        path = BGStore::defaultPath();
        store = BGStore::open(path);
        ASSERT_TRUE(store);
    }

    // Every keyword finds through the store and through a reader what
    // LIKE finds in each table.
    void expectSameAsLike(const std::vector<std::string>& tables) {
        // Opened anew at each check, as a connection of its own: it finds a change only after the
        // store has committed it to the file.
        auto reader = BGStore::openForReading(path);
        ASSERT_TRUE(reader);
        for (const auto& k : kKeywords) {
            SCOPED_TRACE("keyword [" + k + "]");
            const Found want = likeTruth(path, tables, k);
            EXPECT_EQ(searchWith(*reader, tables, k), want);
            EXPECT_EQ(searchWith(*store, tables, k), want);
        }
    }

    std::string integrity() {
        sqlite3* db = openRaw(path);
        // Answers a single row "ok" when the file is sound; the check also compares ordinary
        // indexes with the rows of their tables.
        auto r = one(db, "PRAGMA integrity_check");
        sqlite3_close(db);
        return r;
    }

    // Members are destroyed in reverse order, so the store closes before the harness ends.
    platform::testing::Harness harness;
    std::string path;
    std::shared_ptr<BGStore> store;
};

TEST_F(BGSearchIndexTest, FindsWhatLikeFindsThroughEveryKindOfChange) {
    // The last two names have no table behind them: one is never written and the other is not a
    // valid name. Both must still give a place in the result, with count 0.
    const std::vector<std::string> tables = {"BG_r1", "BG_r2", "BG_r3", "BG_never", "bad name"};
    for (size_t i = 0; i < kTexts.size(); ++i) {
        // Deals the texts out in turn: index 0 goes to r1, 1 to r2, 2 to r3, 3 to r1 again. The
        // ids used in the steps below follow from this, for example "3" ("ab") in r1 and "4" ("a")
        // in r2.
        const std::string room = "r" + std::to_string(1 + i % 3);
        ASSERT_TRUE(store->save("BG_" + room, message(std::to_string(i), room, kTexts[i]).get()));
    }
    // A NULL text matches no pattern, so this row must stay out of the results even for the empty
    // keyword.
    ASSERT_TRUE(store->save("BG_r1", message("nil", "r1", std::nullopt).get()));
    // No table of its own index: the one index serves them all.
    sqlite3* raw = openRaw(path);
    EXPECT_EQ(one(raw,
                  "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND tbl_name "
                  "LIKE 'BG\\_r%' ESCAPE '\\' AND sql IS NOT NULL"),
              "0");
    EXPECT_EQ(one(raw, "SELECT COUNT(*) FROM \"bg.search.tables\""), "3");
    sqlite3_close(raw);
    {
        SCOPED_TRACE("as written");
        expectSameAsLike(tables);
    }

    struct Step {
        const char* what;
        std::function<void()> change;
    };
    // The steps build on each other and must keep their order: each starts from the rows the one
    // before it left.
    const Step steps[] = {
        {"texts replaced (a recall shows another text)",
         [&] {
             // Row "0" was "abc". Its new text merely contains "abc", so a search for "ab" must
             // lose it, while row "1" goes from "ABC" to "Ab now" and must stay found.
             ASSERT_TRUE(store->save("BG_r1", message("0", "r1", "recalled: abc").get()));
             ASSERT_TRUE(store->save("BG_r2", message("1", "r2", "Ab now").get()));
         }},
        {"recalled and deleted marks, text left as it was",
         [&] {
             // The nil text is not written, so "ab" stays stored and this row must still be found
             // by it.
             auto m = message("3", "r1", std::nullopt);
             m->del = "1";
             m->isDel = "1";
             ASSERT_TRUE(store->save("BG_r1", m.get()));
         }},
        {"a refused insert changes nothing",
         [&] { EXPECT_FALSE(store->insert("BG_r1", message("6", "r1", "abc refused").get())); }},
        {"a text cleared by a row written anew",
         [&] {
             // Saving a nil text over "Abc def" would keep the old text. Removing the row and
             // inserting it again is what leaves NULL there.
             ASSERT_TRUE(store->remove("BG_r3", {{"msg_id", std::string("2")}}));
             ASSERT_TRUE(store->insert("BG_r3", message("2", "r3", std::nullopt).get()));
         }},
        {"rows deleted by condition and by prefix",
         [&] {
             ASSERT_TRUE(store->remove("BG_r2", {{"msg_id", std::string("4")}}));
             // Takes rows "12" and "15" out of r1, the two there that begin with this character.
             ASSERT_TRUE(store->remove("BG_r1", {{"msg", std::string("中"), BGMatch::Prefix}}));
         }},
        {"a table dropped and made again",
         [&] {
             // The new table has the old name, so an entry left from before the drop would show up
             // as a false hit. For "ab" the table must now give one row, "x1".
             ASSERT_TRUE(store->dropTable("BG_r2"));
             ASSERT_TRUE(store->save("BG_r2", message("x1", "r2", "abc again").get()));
             ASSERT_TRUE(store->save("BG_r2", message("x2", "r2", "50% again").get()));
         }},
        {"every row of a table deleted", [&] { ASSERT_TRUE(store->remove("BG_r3", {})); }},
        {"rows written in one transaction and queued",
         [&] {
             // BG_r3 is empty by now. Five rows go in together and three through the queue, so
             // "ab" must give 8 hits with "w0" first.
             std::vector<Ref<NSObject>> rows;
             for (int i = 0; i < 5; ++i)
                 rows.push_back(message("w" + std::to_string(i), "r3", "ab batch"));
             store->writeAll("BG_r3", rows, BGWriteMode::Insert);
             std::atomic<int> left{3};
             for (int i = 0; i < 3; ++i)
                 store->writeAsync("BG_r3", message("q" + std::to_string(i), "r3", "AB queued"),
                                   BGWriteMode::Insert, [&](bool) { --left; });
             ASSERT_TRUE(platform::testing::waitFor([&] { return left.load() == 0; }));
         }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        expectSameAsLike(tables);
        EXPECT_EQ(integrity(), "ok");
    }
}

// A file as the earlier layout made it: the same tables, each with its own
// case-folding index of the searched column, and no search index.
void makeEarlierLayout(const std::string& path, const std::vector<std::string>& tables) {
    // The caller has to close the store before this rewrite. Setting user_version to 0 undoes the
    // 1 that a finished upgrade leaves.
    sqlite3* db = openRaw(path);
    run(db, "DROP TABLE \"bg.search\"");
    run(db, "DROP TABLE \"bg.search.tables\"");
    for (const auto& t : tables) {
        run(db, "CREATE INDEX IF NOT EXISTS \"" + t + ".bg_nocase_msg\" ON \"" + t +
                    "\" (\"BG_msg\" COLLATE NOCASE)");
    }
    run(db, "PRAGMA user_version = 0");
    sqlite3_close(db);
}

TEST_F(BGSearchIndexTest, AnEarlierFileIsSearchedAndUpgradedInTurnsWhileWritesGoOn) {
    // More tables than one turn takes.
    constexpr int kTables = 450;
    std::vector<std::string> tables;
    for (int t = 0; t < kTables; ++t) {
        const std::string room = "m" + std::to_string(t);
        tables.push_back("BG_" + room);
        std::vector<Ref<NSObject>> rows;
        // Table t takes every fifth text from t % 5 on, so five neighbouring tables hold all the
        // texts between them.
        for (size_t i = t % 5; i < kTexts.size(); i += 5)
            rows.push_back(message(std::to_string(i), room, kTexts[i]));
        store->writeAll(tables.back(), rows, BGWriteMode::Insert);
    }
    store.reset();
    makeEarlierLayout(path, tables);
    // Counts the indexes of the earlier layout by the end of their name; the underscores are
    // escaped because LIKE would take them for any character.
    const std::string oldIndexes =
        "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name LIKE "
        "'%.bg\\_nocase\\_msg' ESCAPE '\\'";

    store = BGStore::open(path);
    ASSERT_TRUE(store);
    const std::vector<std::string> some = {tables[0], tables[1], tables[2], tables[449]};
    {
        SCOPED_TRACE("before the upgrade");
        expectSameAsLike(some);
    }
    // A write into a table of the earlier layout moves that table at once.
    ASSERT_TRUE(store->save(tables[1], message("late", "m1", "ab late").get()));
    sqlite3* raw = openRaw(path);
    EXPECT_EQ(one(raw, oldIndexes), std::to_string(kTables - 1));
    {
        SCOPED_TRACE("one table moved");
        expectSameAsLike(some);
    }

    // -1 means not answered yet. The callback's bool turns it into 0 or 1, so a failed upgrade
    // ends the wait too and is told apart below.
    std::atomic<int> upgraded{-1};
    store->upgradeSearchIndexAsync([&](bool ok) { upgraded = ok; });
    // Writes queued meanwhile run between the turns and are found.
    std::atomic<int> left{20};
    for (int i = 0; i < 20; ++i) {
        // Spreads the twenty writes over tables 0, 22, 44 and so on up to 418, one for each table.
        const int t = i * 22;
        store->writeAsync(tables[t], message("during" + std::to_string(i), "x", "ab during"),
                          BGWriteMode::Insert, [&](bool stored) {
                              EXPECT_TRUE(stored);
                              --left;
                          });
    }
    ASSERT_TRUE(platform::testing::waitFor([&] { return upgraded.load() != -1 && left == 0; }, 60));
    EXPECT_EQ(upgraded.load(), 1);
    EXPECT_EQ(one(raw, oldIndexes), "0");
    EXPECT_EQ(one(raw, "SELECT COUNT(*) FROM \"bg.search.tables\""), std::to_string(kTables));
    EXPECT_EQ(one(raw, "PRAGMA user_version"), "1");
    EXPECT_EQ(integrity(), "ok");
    {
        SCOPED_TRACE("after the upgrade");
        // A mix of ways into the index: table 1 was moved by its own write, table 22 got a queued
        // write, and tables 440 and 449 were left to the upgrade.
        expectSameAsLike({tables[0], tables[1], tables[22], tables[440], tables[449]});
        // There is one result for each table named, hit or not, so the size says nothing about
        // hits; the sum below shows that the 20 queued rows are found.
        EXPECT_EQ(searchWith(*store, tables, "ab during").size(), size_t(kTables));
        int64_t during = 0;
        for (const auto& f : searchWith(*store, tables, "ab during")) during += f.first;
        EXPECT_EQ(during, 20);
    }

    // Once done, a later start has nothing to move.
    const std::string entries = one(raw, "SELECT COUNT(*) FROM \"bg.search\"");
    store.reset();
    store = BGStore::open(path);
    // Reset so that the wait below sees the answer of this second call and not the earlier one. An
    // unchanged entry count then shows that nothing was added twice or lost.
    upgraded = -1;
    store->upgradeSearchIndexAsync([&](bool ok) { upgraded = ok; });
    ASSERT_TRUE(platform::testing::waitFor([&] { return upgraded.load() != -1; }));
    EXPECT_EQ(upgraded.load(), 1);
    EXPECT_EQ(one(raw, "SELECT COUNT(*) FROM \"bg.search\""), entries);
    sqlite3_close(raw);
}

}  // namespace searchindex_test
