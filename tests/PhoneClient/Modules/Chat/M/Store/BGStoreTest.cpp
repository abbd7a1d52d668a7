/*
 * Runs a BGStore on a database file in a test home and compares what it reports with what a
 * second, plain SQLite connection finds in the same file. The fixture declares the keys of the
 * record classes, opens the store and closes it at the end; tests write records through direct or
 * queued calls and read them back as records or raw text. Queued calls answer on the store's
 * worker queue, so tests wait on a counter before they look at the results. Changes are delivered
 * to observers on the main thread, so those tests run it until idle first.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <atomic>
#include <cctype>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "Core/MainThread.h"
#include "Dispatch/Dispatch.h"
#include "Foundation/NSDateFormatter.h"
#include "Foundation/NSFieldTraits.h"
#include "Foundation/NSPathUtilities.h"
#include "Kits/Logging/LogCapture.h"
#include "PhoneClient/Modules/Chat/M/Store/BGStore.h"
#include "Testing/Harness.h"
#include "Vessa/Networking/Records/RXFieldTraits.h"

namespace {

using namespace chat::store;

// A small record hierarchy: two kinds over one base with a field of its own.
class StoreBase : public NSObject {
    PF_CLASS(StoreBase, NSObject)
  public:
    // An inherited field gets a column as well, placed after the subclass's own: BG_note closes
    // both column lists of the schema test.
    std::string note;
    PF_FIELDS(StoreBase, (note))
};

// One field for each plain kind of column: text, real, integer, a bool stored as an integer, and
// JSON stored as text.
class Msg : public StoreBase {
    PF_CLASS(Msg, StoreBase)
  public:
    std::string msg_id;
    std::string chatroom;
    std::string msg;
    double time = 0;
    int64_t state = 0;
    bool isDel = false;
    JsonValue d;
    // Stored in a text column, unlike the plain integer state. While it is empty a save does not
    // write it, so a number already stored stays.
    std::optional<int64_t> num;
    PF_FIELDS(Msg, (msg_id)(chatroom)(msg)(time)(state)(isDel)(d)(num))
};

// Holds other records, singly and in a list. They get no table of their own but are written as
// wrapped JSON into a text column of this row.
class Conv : public StoreBase {
    PF_CLASS(Conv, StoreBase)
  public:
    std::string chatroom;
    std::string title;
    int32_t unread = 0;
    Ref<Msg> lastModel;
    std::vector<Ref<Msg>> items;
    PF_FIELDS(Conv, (chatroom)(title)(unread)(lastModel)(items))
};

// Collects the field kinds whose stored form differs from their value in memory: bytes, a date, a
// set, a float, an optional number and nested JSON.
class Blob : public NSObject {
    PF_CLASS(Blob, NSObject)
  public:
    std::string key;
    NSData data;
    NSDate when;
    std::set<std::string> tags;
    float f = 0;
    std::optional<double> ratio;
    JsonValue dict;
    PF_FIELDS(Blob, (key)(data)(when)(tags)(f)(ratio)(dict))
};

// The same table read by an older and a newer version of one record kind.
class NoteV1 : public NSObject {
    PF_CLASS(NoteV1, NSObject)
  public:
    std::string key;
    PF_FIELDS(NoteV1, (key))
};
// Has two fields that NoteV1 lacks, so its first write into a NoteV1 table has to add columns to
// it.
class NoteV2 : public NSObject {
    PF_CLASS(NoteV2, NSObject)
  public:
    std::string key;
    int64_t stars = 0;
    std::string body;
    PF_FIELDS(NoteV2, (key)(stars)(body))
};

// A slimmer version of Msg: a table of Msg rows written with it loses columns.
class MsgSlim : public NSObject {
    PF_CLASS(MsgSlim, NSObject)
  public:
    std::string msg_id;
    std::string chatroom;
    std::string msg;
    PF_FIELDS(MsgSlim, (msg_id)(chatroom)(msg))
};

// Nested records declared as a base class, holding subclasses.
class Animal : public NSObject {
    PF_CLASS(Animal, NSObject)
  public:
    std::string name;
    PF_FIELDS(Animal, (name))
};
class Dog : public Animal {
    PF_CLASS(Dog, Animal)
  public:
    int64_t barks = 0;
    PF_FIELDS(Dog, (barks))
};
// Has the same field name as Animal but is no Animal, so a stored wrapper naming it must not end
// up in a field declared as Animal.
class Car : public NSObject {
    PF_CLASS(Car, NSObject)
  public:
    std::string name;
    PF_FIELDS(Car, (name))
};
class Owner : public NSObject {
    PF_CLASS(Owner, NSObject)
  public:
    std::string key;
    // Declared as the base class: which subclass was stored can be told from the wrapper's name
    // alone.
    Ref<Animal> pet;
    std::vector<Ref<Animal>> pets;
    PF_FIELDS(Owner, (key)(pet)(pets))
};

// Text that may be absent (nil) or present and empty.
class Profile : public NSObject {
    PF_CLASS(Profile, NSObject)
  public:
    std::string key;
    RXText nick;
    std::string motto;
    PF_FIELDS(Profile, (key)(nick)(motto))
};

// The first list names the unique columns and the second the fields of the primary key. With an
// empty second list BG_bg_id becomes an autoincrementing primary key, as the schema test shows for
// Conv.
void declareKeys() {
    bgDeclareKeys(Profile::classInfo(), {{"key"}, {}});
    bgDeclareKeys(MsgSlim::classInfo(), {{"msg_id"}, {"msg_id", "chatroom"}});
    bgDeclareKeys(Owner::classInfo(), {{"key"}, {}});
    // Dog and Car get no keys because they are stored inside other records here. Registering them
    // lets a reader find the class by the name in the wrapper.
    PF_REGISTER_CLASS(Dog);
    PF_REGISTER_CLASS(Car);
    bgDeclareKeys(Msg::classInfo(), {{"msg_id"}, {"msg_id", "chatroom"}});
    // Of the classes here Msg alone has an indexed field; a prefix condition on another field,
    // such as msg_id, has to work without it.
    bgDeclarePrefixIndex(Msg::classInfo(), {"msg"});
    bgDeclareKeys(Conv::classInfo(), {{"chatroom"}, {}});
    bgDeclareKeys(Blob::classInfo(), {{"key"}, {}});
    bgDeclareKeys(NoteV1::classInfo(), {{"key"}, {}});
    bgDeclareKeys(NoteV2::classInfo(), {{"key"}, {}});
}

// Leaves num empty, so saving such a message over a stored one keeps the stored number.
Ref<Msg> makeMsg(const std::string& id, const std::string& room = "r1",
                 const std::string& text = "hi") {
    auto m = alloc<Msg>();
    m->msg_id = id;
    m->chatroom = room;
    m->msg = text;
    m->time = 1700000000123.0;
    return m;
}

// A second connection on the same file, as a reader from outside the store.
class RawDb {
  public:
    explicit RawDb(const std::string& path) { sqlite3_open(path.c_str(), &db_); }
    ~RawDb() { sqlite3_close(db_); }
    // Gives every value as text, with "<null>" for SQL NULL. A statement that does not prepare
    // gives no rows and no error. Statements without a result, such as BEGIN IMMEDIATE or UPDATE,
    // can be run through it too, since the first step carries them out.
    std::vector<std::vector<std::string>> rows(const std::string& sql) {
        std::vector<std::vector<std::string>> out;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return out;
        while (sqlite3_step(st) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                // The pointer holds until the next step or finalize, so the text is copied into
                // the row at once.
                auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
                row.push_back(t ? t : "<null>");
            }
            out.push_back(row);
        }
        sqlite3_finalize(st);
        return out;
    }
    std::string one(const std::string& sql) {
        auto r = rows(sql);
        return r.empty() || r[0].empty() ? "<none>" : r[0][0];
    }

  private:
    sqlite3* db_ = nullptr;
};

class BGStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        declareKeys();
        path = BGStore::defaultPath();
        store = BGStore::open(path);
        ASSERT_TRUE(store);
    }
    // Closes the store while the harness still stands, also for tests that opened it again under
    // the same member.
    void TearDown() override { store.reset(); }

    platform::testing::Harness harness;
    std::string path;
    std::shared_ptr<BGStore> store;
};

TEST_F(BGStoreTest, OpensTheDocumentsDatabaseInWalMode) {
    EXPECT_EQ(path, harness.home() + "/Documents/RXMSG_Dir.db");
    ASSERT_TRUE(store->save("c1", makeMsg("1").get()));
    RawDb raw(path);
    // WAL mode is recorded in the file itself, so a connection that never asked for it reports it
    // too.
    EXPECT_EQ(raw.one("PRAGMA journal_mode"), "wal");
}

// Pins down the tables of both key layouts, column by column: Msg with a primary key of two fields
// and Conv with none. Files already on disk have this form, so a change in it would show here
// first.
TEST_F(BGStoreTest, GoldenSchemaOfKeyedAndUniqueTables) {
    ASSERT_TRUE(store->save("BG_room1", makeMsg("1").get()));
    auto conv = alloc<Conv>();
    conv->chatroom = "room1";
    ASSERT_TRUE(store->save("10001", conv.get()));

    RawDb raw(path);
    using Cols = std::vector<std::vector<std::string>>;
    // name, type, position in the primary key
    Cols msgCols = {{"BG_bg_id", "integer", "0"},      {"BG_bg_createTime", "text", "0"},
                    {"BG_bg_updateTime", "text", "0"}, {"BG_msg_id", "text", "1"},
                    {"BG_chatroom", "text", "2"},      {"BG_msg", "text", "0"},
                    {"BG_time", "real", "0"},          {"BG_state", "integer", "0"},
                    {"BG_isDel", "integer", "0"},      {"BG_d", "text", "0"},
                    {"BG_num", "text", "0"},           {"BG_note", "text", "0"}};
    // Position 1 in the primary key is held by BG_bg_id here, while in the Msg table the two key
    // fields take positions 1 and 2 and BG_bg_id is a plain column.
    Cols convCols = {{"BG_bg_id", "integer", "1"},      {"BG_bg_createTime", "text", "0"},
                     {"BG_bg_updateTime", "text", "0"}, {"BG_chatroom", "text", "0"},
                     {"BG_title", "text", "0"},         {"BG_unread", "integer", "0"},
                     {"BG_lastModel", "text", "0"},     {"BG_items", "text", "0"},
                     {"BG_note", "text", "0"}};
    struct Case {
        std::string table;
        Cols cols;
        std::string uniqueColumn;
        bool autoincrement;
    } cases[] = {{"BG_room1", msgCols, "BG_msg_id", false},
                 {"10001", convCols, "BG_chatroom", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        Cols got;
        // In a row of table_info index 1 is the name, 2 the declared type and 5 the position in
        // the primary key, with 0 for a column outside it.
        for (auto& r : raw.rows("PRAGMA table_info(\"" + c.table + "\")")) {
            std::string type = r[2];  // SQLite reports declared types upper-cased
            for (char& ch : type) ch = char(std::tolower(static_cast<unsigned char>(ch)));
            got.push_back({r[1], type, r[5]});
        }
        EXPECT_EQ(got, c.cols);
        std::string sql = raw.one("SELECT sql FROM sqlite_master WHERE name = '" + c.table + "'");
        // table_info does not tell which columns are unique, so that part is read from the
        // statement that made the table.
        EXPECT_NE(sql.find("\"" + c.uniqueColumn + "\" text unique"), std::string::npos) << sql;
        EXPECT_EQ(sql.find("autoincrement") != std::string::npos, c.autoincrement) << sql;
        // Ordinary rowid tables: SQLite's row id stays readable.
        EXPECT_NE(raw.one("SELECT rowid FROM \"" + c.table + "\""), "<none>");
    }
}

TEST_F(BGStoreTest, EncodingsRoundTripWithTheStoredLayout) {
    auto b = alloc<Blob>();
    b->key = "k";
    // 60 bytes give 80 base64 characters, enough for one full line of 64 and a rest, so the line
    // break has to appear.
    for (int i = 0; i < 60; ++i) b->data.vector().push_back(uint8_t(i));
    b->when = NSDate::dateWithTimeIntervalSince1970(1768442400.25);  // 2026-01-15 10:00 +08:00
    b->tags = {"a", "b"};
    // 1.5 and the 0.25 below have exact binary forms, so both the stored text and the value read
    // back can be compared without a tolerance.
    b->f = 1.5f;
    b->ratio = 0.25;
    b->dict = JsonValue::parse(R"({"n":1,"list":["x",2],"sub":{"t":true}})");
    ASSERT_TRUE(store->save("blobs", b.get()));

    RawDb raw(path);
    auto row = raw.rows(
        "SELECT BG_data, BG_when, BG_tags, BG_f, BG_ratio, BG_dict, BG_bg_createTime FROM blobs")
                   [0];
    std::string b64 = row[0];
    EXPECT_EQ(b64.find("\r\n"), 64u) << "base64 in lines of 64 characters";
    EXPECT_EQ(row[1], "2026-01-15 10:00:00.250");
    // A set is stored as a list of wrapped values in the set's sorted order, which keeps the text
    // the same from one write to the next.
    EXPECT_EQ(row[2], R"([{"BGValue":"a"},{"BGValue":"b"}])");
    EXPECT_EQ(row[3], "1.5");
    EXPECT_EQ(row[4], "0.25");
    // Each value is wrapped under a name for its kind. A list or dictionary inside is turned into
    // JSON text first and stored as a string, which is why its quotes come out escaped.
    EXPECT_EQ(row[5],
              R"({"n":{"BGValue":1},"list":{"BGArray":"[{\"BGValue\":\"x\"},{\"BGValue\":2}]"},)"
              R"("sub":{"BGDictionary":"{\"t\":{\"BGValue\":true}}"}})");
    EXPECT_EQ(row[6], "2026-01-15 10:00:00.000");  // local time of the virtual clock

    auto rows = store->query("blobs", Blob::classInfo());
    ASSERT_EQ(rows.size(), 1u);
    auto back = std::dynamic_pointer_cast<Blob>(rows[0].record);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->data.vector(), b->data.vector());
    EXPECT_DOUBLE_EQ(back->when.secondsSince1970, b->when.secondsSince1970);
    EXPECT_EQ(back->tags, b->tags);
    EXPECT_EQ(back->f, 1.5f);
    EXPECT_EQ(back->ratio, 0.25);
    EXPECT_EQ(back->dict, b->dict);

    // A record field and a record list nest as wrapped models.
    auto conv = alloc<Conv>();
    conv->chatroom = "r1";
    conv->lastModel = makeMsg("7");
    // The quotes in this text pass through several layers of JSON escaping, as the record is a
    // string inside a wrapper. The single quote would break the statement if the value were pasted
    // into the SQL.
    conv->items = {makeMsg("8"), makeMsg("9", "r1", "it's \"quoted\"")};
    ASSERT_TRUE(store->save("10001", conv.get()));
    std::string stored = raw.one("SELECT BG_lastModel FROM \"10001\"");
    // rfind from position 0 can match at the start alone, so this tests a prefix; the stored text
    // must name the class of the record.
    EXPECT_EQ(stored.rfind(R"([{"BGModel*Msg":")", 0), 0u) << stored;
    auto convs = store->query("10001", Conv::classInfo());
    ASSERT_EQ(convs.size(), 1u);
    auto c = std::dynamic_pointer_cast<Conv>(convs[0].record);
    ASSERT_TRUE(c && c->lastModel);
    EXPECT_EQ(c->lastModel->msg_id, "7");
    EXPECT_EQ(c->lastModel->time, 1700000000123.0);
    ASSERT_EQ(c->items.size(), 2u);
    EXPECT_EQ(c->items[1]->msg, "it's \"quoted\"");
}

// Follows one row through insert, refused insert and save, then checks what a save may change: the
// text and the update time move, while the create time, the unwritten number and BG_bg_id stay.
TEST_F(BGStoreTest, InsertOrUpdateByKeyKeepsCreateTimeAndStoredValues) {
    auto m = makeMsg("1");
    m->num = 42;
    ASSERT_TRUE(store->insert("BG_r1", m.get()));
    // Insert refuses a key that is already there and leaves the stored text alone, where save
    // would have replaced it.
    EXPECT_FALSE(store->insert("BG_r1", makeMsg("1", "r1", "other").get()));
    auto before = store->query("BG_r1", Msg::classInfo());
    ASSERT_EQ(before.size(), 1u);
    EXPECT_EQ(std::dynamic_pointer_cast<Msg>(before[0].record)->msg, "hi");

    // Moves the virtual clock on; without it both writes would carry the same stamp and the check
    // on updateTime could not tell them apart.
    platform::testing::advance(2);
    auto changed = makeMsg("1", "r1", "recalled");  // num left empty: the stored value stays
    ASSERT_TRUE(store->save("BG_r1", changed.get()));
    auto after = store->query("BG_r1", Msg::classInfo());
    ASSERT_EQ(after.size(), 1u);
    auto got = std::dynamic_pointer_cast<Msg>(after[0].record);
    EXPECT_EQ(got->msg, "recalled");
    EXPECT_EQ(got->num, 42);
    EXPECT_EQ(after[0].createTime, before[0].createTime);
    EXPECT_NE(after[0].updateTime, before[0].updateTime);
    EXPECT_EQ(after[0].bgId, 1);

    // The key pair finds no row for another room, and the unique id refuses the insert.
    EXPECT_FALSE(store->save("BG_r1", makeMsg("1", "r2").get()));
    EXPECT_EQ(store->count("BG_r1"), 1);

    // "BG_bg_id" is one more than the largest stored value.
    for (int i = 2; i <= 5; ++i)
        ASSERT_TRUE(store->save("BG_r1", makeMsg(std::to_string(i)).get()));
    // With 5 gone the largest stored BG_bg_id is 4, so the next row gets 5 again: the number
    // follows from the rows present and is not a running counter.
    ASSERT_TRUE(store->remove("BG_r1", {{"msg_id", std::string("5")}}));
    ASSERT_TRUE(store->save("BG_r1", makeMsg("6").get()));
    auto last = store->query("BG_r1", Msg::classInfo(), {{{"msg_id", std::string("6")}}});
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0].bgId, 5);
}

// An account with a table per room touches more tables than the store keeps
// statements for: tables used longest ago give theirs up between operations,
// and every table still reads and writes right afterwards, dropped and made
// again included.
TEST_F(BGStoreTest, ManyTablesStayRightPastTheBoundOfKeptStatements) {
    constexpr int kTables = 400;
    const auto table = [](int i) { return "BG_room" + std::to_string(i); };
    for (int i = 0; i < kTables; ++i) {
        ASSERT_TRUE(store->save(table(i), makeMsg("1", "r", "first " + std::to_string(i)).get()))
            << i;
        ASSERT_TRUE(store->save(table(i), makeMsg("2", "r", "second").get())) << i;
    }
    // Both rounds walk the tables in the same order, so the next table is the one used longest ago
    // and its kept statements are the likeliest to be gone.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < kTables; ++i) {
            SCOPED_TRACE(i);
            ASSERT_EQ(store->count(table(i)), 2);
            auto rows = store->query(table(i), Msg::classInfo(), {{{"msg_id", std::string("1")}}});
            ASSERT_EQ(rows.size(), 1u);
            EXPECT_EQ(std::dynamic_pointer_cast<Msg>(rows[0].record)->msg,
                      "first " + std::to_string(i));
            // Row "3" is added and taken away again, so each table is back at two rows for the
            // next round while insert and delete have both been run on it.
            ASSERT_TRUE(store->save(table(i), makeMsg("3", "r", "third").get()));
            ASSERT_TRUE(store->remove(table(i), {{"msg_id", std::string("3")}}));
        }
    }
    ASSERT_TRUE(store->dropTable(table(7)));
    // A dropped table counts 0, as a table that was never there, where a refused name gives no
    // count at all.
    EXPECT_EQ(store->count(table(7)), 0);
    ASSERT_TRUE(store->save(table(7), makeMsg("9", "r", "again").get()));
    EXPECT_EQ(store->count(table(7)), 1);

    store.reset();
    store = BGStore::open(path);
    ASSERT_TRUE(store);
    // Table 7 holds the one row written after its drop and the others their two, also for a store
    // that starts with no kept statements.
    for (int i : {0, 7, kTables - 1}) EXPECT_EQ(store->count(table(i)), i == 7 ? 1 : 2) << i;
}

TEST_F(BGStoreTest, ReopenAddsMissingColumnsAndKeepsRows) {
    auto v1 = alloc<NoteV1>();
    v1->key = "a";
    ASSERT_TRUE(store->save("notes", v1.get()));
    // Closes the store, so what follows works from the table as the file holds it and not from
    // anything remembered about it.
    store.reset();

    store = BGStore::open(path);
    ASSERT_TRUE(store);
    auto v2 = alloc<NoteV2>();
    v2->key = "b";
    v2->stars = 3;
    v2->body = "new";
    ASSERT_TRUE(store->save("notes", v2.get()));

    RawDb raw(path);
    std::vector<std::string> names;
    for (auto& r : raw.rows("PRAGMA table_info(notes)")) names.push_back(r[1]);
    EXPECT_EQ(names, (std::vector<std::string>{"BG_bg_id", "BG_bg_createTime", "BG_bg_updateTime",
                                               "BG_key", "BG_stars", "BG_body"}));
    // No condition, ordered by key, which puts the old row "a" before the new row "b".
    auto rows = store->query("notes", NoteV2::classInfo(), {{}, "key"});
    ASSERT_EQ(rows.size(), 2u);
    auto a = std::dynamic_pointer_cast<NoteV2>(rows[0].record);
    auto b = std::dynamic_pointer_cast<NoteV2>(rows[1].record);
    EXPECT_EQ(a->key, "a");
    // The column did not exist when this row was written, so the field reads as its default.
    EXPECT_EQ(a->stars, 0);
    EXPECT_EQ(b->stars, 3);
    EXPECT_EQ(b->body, "new");
    // The unique key still holds for the old column.
    auto dup = alloc<NoteV2>();
    // Adding columns must leave the unique key in force for rows written before, so a second "a"
    // has to be refused.
    dup->key = "a";
    EXPECT_FALSE(store->insert("notes", dup.get()));
}

// A table name becomes part of the SQL text and cannot be bound like a value, so it has to pass a
// pattern first. Each kind of call refuses in its own way: false, no rows, or no count.
TEST_F(BGStoreTest, RefusesTableNamesOutsideThePattern) {
    kits::testing::LogCapture log;
    // Covers the empty name, a space, quotes, a path, letters outside ASCII, one of SQLite's own
    // tables and a name one character longer than the limit.
    const std::string refused[] = {
        "",     "a b",           "x\"; DROP TABLE \"BG_r1\"; --",      "r1' OR '1'='1", "../etc",
        "名字", "sqlite_master", std::string(kBGMaxTableName + 1, 'a')};
    ASSERT_TRUE(store->save("BG_r1", makeMsg("1").get()));
    for (const auto& name : refused) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(BGStore::isValidTableName(name));
        EXPECT_FALSE(store->save(name, makeMsg("2").get()));
        EXPECT_TRUE(store->query(name, Msg::classInfo()).empty());
        EXPECT_FALSE(store->dropTable(name));
        // No value at all, as opposed to 0, tells a refused name from a table that merely does not
        // exist.
        EXPECT_FALSE(store->count(name).has_value());
    }
    EXPECT_FALSE(log.texts(kits::LogFlag::Error).empty());
    // The refusal is logged, but without the text of the name, which could be anything the caller
    // was given.
    for (const auto& t : log.texts(kits::LogFlag::Error))
        EXPECT_EQ(t.find("DROP"), std::string::npos);
    // The refused names mention this very table, so its row still being there shows that no part
    // of them was run.
    EXPECT_EQ(store->count("BG_r1"), 1);

    // The other side of the limit: a name of exactly kBGMaxTableName characters passes, and so do
    // digits alone and a hyphen.
    for (const auto& ok : std::vector<std::string>{"BG_123-abc", "Member1234567890", "10001",
                                                   std::string(kBGMaxTableName, 'z')}) {
        SCOPED_TRACE(ok);
        EXPECT_TRUE(store->save(ok, makeMsg("1").get()));
        EXPECT_EQ(store->count(ok), 1);
    }
}

TEST_F(BGStoreTest, ValuesWithQuotesAndSqlAreBoundNotRun) {
    const std::string nasty[] = {"1' OR '1'='1", "'); DROP TABLE \"BG_r1\"; --", "a\"b", "%_*?",
                                 "line\nbreak"};
    // Each text serves as key and as content, so it passes through the insert, the unique check
    // and the condition below.
    for (const auto& v : nasty) ASSERT_TRUE(store->save("BG_r1", makeMsg(v, "r1", v).get())) << v;
    EXPECT_EQ(store->count("BG_r1"), int64_t(std::size(nasty)));
    for (const auto& v : nasty) {
        SCOPED_TRACE(v);
        auto rows = store->query("BG_r1", Msg::classInfo(), {{{"msg_id", v}}});
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(std::dynamic_pointer_cast<Msg>(rows[0].record)->msg, v);
    }
    // Pasted into the SQL this value would make the condition true for every row; bound as a value
    // it is compared as a text that no row has.
    EXPECT_TRUE(store->query("BG_r1", Msg::classInfo(), {{{"msg_id", std::string("x' OR 1=1 --")}}})
                    .empty());
    // A field name that is not an identifier is refused, not spliced in.
    EXPECT_TRUE(
        store->query("BG_r1", Msg::classInfo(), {{{"msg_id\" OR 1=1 --", std::string("x")}}})
            .empty());
    // The field to order by goes into the SQL as a name, so it is checked as strictly as the field
    // of a condition; the whole query is refused and no rows come back.
    EXPECT_TRUE(store->query("BG_r1", Msg::classInfo(), {{}, "time; DROP TABLE x"}).empty());
    EXPECT_FALSE(store->remove("BG_r1", {{"1=1 OR msg_id", std::string("x")}}));
    EXPECT_EQ(store->count("BG_r1"), int64_t(std::size(nasty)));
}

TEST_F(BGStoreTest, PrefixConditionsMatchTheStartOfTheTextOnly) {
    for (const char* v : {"abc", "ABC", "cab", "50%off", "50x", "5_0", "500", "a\\b", "axb"})
        ASSERT_TRUE(store->save("BG_r1", makeMsg(v).get())) << v;
    // "5_" must find "5_0" but not "50x" or "500", which it would if "_" stood for any character;
    // in the same way "50%" finds one text of the three that begin with 50. "cab" holds "ab" but
    // does not begin with it.
    struct Case {
        std::string prefix;
        std::set<std::string> ids;
    } cases[] = {
        {"ab", {"abc", "ABC"}},
        {"50%", {"50%off"}},
        {"5_", {"5_0"}},
        {"a\\", {"a\\b"}},
        {"zz", {}},
        {"", {"abc", "ABC", "cab", "50%off", "50x", "5_0", "500", "a\\b", "axb"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prefix);
        // msg_id has no declared prefix index, so this covers the matching rule for a plain
        // column; the indexed msg field has a test of its own below.
        BGCondition cond{"msg_id", c.prefix, BGMatch::Prefix};
        std::set<std::string> got;
        for (auto& r : store->query("BG_r1", Msg::classInfo(), {{cond}}))
            got.insert(std::dynamic_pointer_cast<Msg>(r.record)->msg_id);
        EXPECT_EQ(got, c.ids);
        // Count and query take the same condition, so they have to agree for each prefix.
        EXPECT_EQ(store->count("BG_r1", {cond}), int64_t(c.ids.size()));
    }
    // Mixed with an equality, and through delete.
    EXPECT_EQ(store->count("BG_r1", {{"msg_id", std::string("ab"), BGMatch::Prefix},
                                     {"msg_id", std::string("ABC")}}),
              1);
    // Nine rows less the three that begin with "50" leaves six; "5_0" stays, as its second
    // character is not a zero.
    ASSERT_TRUE(store->remove("BG_r1", {{"msg_id", std::string("50"), BGMatch::Prefix}}));
    EXPECT_EQ(store->count("BG_r1"), 6);  // "50%off", "50x", "500" gone
}

TEST_F(BGStoreTest, KeysetPagingIsStableUnderInserts) {
    for (int i = 1; i <= 50; ++i)
        ASSERT_TRUE(store->save("BG_r1", makeMsg(std::to_string(i)).get()));
    std::vector<std::string> seen;
    // Empty for the first page, which then begins at the newest row.
    std::optional<int64_t> cursor;
    // Begins beyond the ids 1 to 50 so that the rows added while paging do not collide with those
    // being read.
    int inserted = 100;
    for (;;) {
        // The fifty rows come as pages of 22, 22 and 6, newest first: 50 to 29, 28 to 7, 6 to 1.
        // The fourth call finds nothing below row 1 and ends the loop.
        auto page = store->pageBefore("BG_r1", Msg::classInfo(), cursor, 22);
        if (page.empty()) break;
        for (auto& r : page) seen.push_back(std::dynamic_pointer_cast<Msg>(r.record)->msg_id);
        // The last row of a page is its oldest, and the next page takes rows below it. New rows
        // get higher row ids, so they cannot shift the pages still to come, as they would with an
        // offset counted from the newest row.
        cursor = page.back().rowid;
        // Pushes arrive while the user pages back.
        for (int k = 0; k < 3; ++k)
            ASSERT_TRUE(store->save("BG_r1", makeMsg(std::to_string(inserted++)).get()));
    }
    std::vector<std::string> expected;
    for (int i = 50; i >= 1; --i) expected.push_back(std::to_string(i));
    EXPECT_EQ(seen, expected);

    // Missing table and bad limit give no rows.
    EXPECT_TRUE(store->pageBefore("BG_none", Msg::classInfo(), std::nullopt, 22).empty());
    // A limit of 0 gives no rows although the table is full.
    EXPECT_TRUE(store->pageBefore("BG_r1", Msg::classInfo(), std::nullopt, 0).empty());
}

TEST_F(BGStoreTest, ManyRowsInOneTransactionGoOnPastABadRow) {
    std::vector<Ref<NSObject>> rows;
    for (int i = 0; i < 100; ++i) rows.push_back(makeMsg(std::to_string(i)));
    rows[50] = makeMsg("10");  // collides with row 10's unique id
    // A missing record takes up its place in the result as a failed row instead of ending the
    // batch.
    rows[70] = nullptr;
    auto results = store->writeAll("BG_r1", rows, BGWriteMode::Insert);
    ASSERT_EQ(results.size(), rows.size());
    // Results match the rows by position, so the two bad rows are the two false ones and the rows
    // after them are still stored.
    for (size_t i = 0; i < results.size(); ++i) EXPECT_EQ(results[i], i != 50 && i != 70) << i;
    EXPECT_EQ(store->count("BG_r1"), 98);
    EXPECT_EQ(store->count("BG_r1", {{"msg_id", std::string("99")}}), 1);

    // Insert-or-update of the same rows replaces them instead.
    rows[70] = makeMsg("70");
    auto again = store->writeAll("BG_r1", rows, BGWriteMode::InsertOrUpdate);
    // Row 50 still carries the id "10", so it now updates that row instead of colliding. The ids
    // present are 0 to 99 without 50, hence 99 rows.
    for (bool ok : again) EXPECT_TRUE(ok);
    EXPECT_EQ(store->count("BG_r1"), 99);
}

TEST_F(BGStoreTest, AsyncReadsCompleteOnTheWorkerQueue) {
    ASSERT_TRUE(store->save("BG_r1", makeMsg("1").get()));
    std::atomic<int> done{0};
    std::string label1, label2;
    size_t n1 = 0, n2 = 0;
    // The callback writes the plain locals first and raises the counter last, so the test may read
    // them once the counter shows both answers.
    store->queryAsync("BG_r1", Msg::classInfo(), {}, [&](std::vector<BGRow> rows) {
        label1 = dispatch_queue_get_label(DISPATCH_CURRENT_QUEUE_LABEL);
        n1 = rows.size();
        ++done;
    });
    // A missing table is still answered, with no rows, so a caller waiting for its completion is
    // not left hanging.
    store->pageBeforeAsync("BG_none", Msg::classInfo(), std::nullopt, 22,
                           [&](std::vector<BGRow> rows) {
                               label2 = dispatch_queue_get_label(DISPATCH_CURRENT_QUEUE_LABEL);
                               n2 = rows.size();
                               ++done;
                           });
    ASSERT_TRUE(platform::testing::waitFor([&] { return done == 2; }));
    EXPECT_EQ(label1, "BGStore.worker");
    EXPECT_EQ(label2, "BGStore.worker");
    EXPECT_EQ(n1, 1u);
    EXPECT_EQ(n2, 0u);
}

// A read of many tables on a second, read-only connection: the rows of
// each table in the order the tables were named, nothing for a missing
// table or a refused name, rows the main connection wrote after the reader
// opened included; the reader never writes.
TEST_F(BGStoreTest, ReadOnlyConnectionReadsManyTablesInOnePass) {
    ASSERT_TRUE(store->save("BG_r1", makeMsg("1", "r1", "needle a").get()));
    ASSERT_TRUE(store->save("BG_r1", makeMsg("2", "r1", "hay").get()));
    // Opened between the writes on purpose: rows "3" and "4" are stored afterwards and must be
    // found through it all the same.
    auto reader = BGStore::openForReading(path);
    ASSERT_TRUE(reader);
    ASSERT_TRUE(store->save("BG_r1", makeMsg("3", "r1", "Needle b").get()));
    ASSERT_TRUE(store->save("BG_r2", makeMsg("4", "r2", "needle c").get()));

    BGQuery q;
    q.where.push_back(BGCondition{"msg", std::string("needle"), BGMatch::Prefix});
    std::atomic<bool> done{false};
    std::string label;
    std::vector<std::vector<std::string>> ids;
    // One answer covers all the tables. The two names without rows keep their places in it, so the
    // caller can match results to names by position.
    reader->queryEachAsync(
        {"BG_r2", "BG_missing", "bad name", "BG_r1"}, Msg::classInfo(), q,
        [&](std::vector<std::vector<BGRow>> found) {
            label = dispatch_queue_get_label(DISPATCH_CURRENT_QUEUE_LABEL);
            for (const auto& rows : found) {
                ids.emplace_back();
                for (const auto& r : rows)
                    ids.back().push_back(std::dynamic_pointer_cast<Msg>(r.record)->msg_id);
            }
            done = true;
        });
    ASSERT_TRUE(platform::testing::waitFor([&] { return done.load(); }));
    EXPECT_EQ(label, "BGStore.worker");
    // The order follows the names passed in, BG_r2 first, and not the order of writing. "Needle b"
    // is found by "needle", as ASCII case does not count.
    const std::vector<std::vector<std::string>> want = {{"4"}, {}, {}, {"1", "3"}};
    EXPECT_EQ(ids, want);

    // Neither a row in a table that exists nor a new table can be written through the reader; the
    // checks through the store show that the file did not change.
    EXPECT_FALSE(reader->save("BG_r1", makeMsg("5", "r1", "needle d").get()));
    EXPECT_FALSE(reader->save("BG_new", makeMsg("6", "new", "x").get()));
    EXPECT_EQ(store->count("BG_r1"), 3);
    EXPECT_FALSE(store->tableExists("BG_new"));
}

// Writes queued faster than they are stored share a transaction, yet each
// is answered alone and in the order it was queued: a refused row takes
// back only itself, and a write is answered stored only once its row is
// committed (another connection sees it when the answer comes).
TEST_F(BGStoreTest, QueuedWritesAreAnsweredEachAloneAndOnlyOnceCommitted) {
    ASSERT_TRUE(store->insert("BG_burst", makeMsg("3", "burst", "stored before").get()));
    // A fresh store: the table is on disk but not yet written through it.
    store = BGStore::open(path);
    ASSERT_TRUE(store);

    struct Case {
        const char* what;
        std::string table;
        std::string id;
        bool stored;
    };
    // Later results depend on earlier ones: the second "2" is refused because the first is stored,
    // and BG_other exists because a row before it made the table. The order of the cases must be
    // kept.
    std::vector<Case> cases = {
        {"new row", "BG_burst", "1", true},
        {"key stored before the burst", "BG_burst", "3", false},
        {"next row after a refusal", "BG_burst", "2", true},
        {"key stored earlier in the burst", "BG_burst", "2", false},
        {"table made in the burst", "BG_other", "1", true},
        {"refused table name", "bad name", "9", false},
        {"key of the table made in the burst", "BG_other", "1", false},
        {"no record", "BG_burst", "", false},
    };
    // More rows than one transaction takes, so the burst is cut in two.
    for (int i = 100; i < 400; ++i)
        cases.push_back({"filler", "BG_burst", std::to_string(i), true});
    cases.push_back({"last row, after the cut", "BG_burst", "4", true});

    // Used from the callbacks while the burst runs, and by the test itself after the last answer
    // has come.
    RawDb witness(path);
    std::mutex lock;
    std::vector<std::pair<size_t, bool>> answers;
    std::vector<std::string> unseen;  // stored rows another connection could not see yet
    std::atomic<size_t> done{0};

    // Another connection holds the write lock, so the writes queue up
    // behind the first one and run as one burst once it lets go.
    RawDb blocker(path);
    // BEGIN IMMEDIATE takes the write lock at once, without waiting for a first write, so the
    // store cannot commit before the lock is released.
    blocker.rows("BEGIN IMMEDIATE");
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        Ref<NSObject> record;
        if (!c.id.empty()) record = makeMsg(c.id, "burst", "from the burst");
        // The index is captured by value because the loop variable moves on; everything else is
        // captured by reference and has to live until the last answer, which the wait below sees
        // to.
        store->writeAsync(c.table, record, BGWriteMode::Insert, [&, i](bool stored) {
            const Case& mine = cases[i];
            // Asks the other connection at the moment of the answer. A store that answered before
            // its commit would be caught here, since uncommitted rows cannot be seen from outside.
            if (stored && witness.one("SELECT COUNT(*) FROM \"" + mine.table +
                                      "\" WHERE BG_msg_id = '" + mine.id + "'") != "1") {
                // This guard ends with the block, before the next one takes the same mutex; a
                // std::mutex must not be locked twice by one thread.
                std::lock_guard guard(lock);
                unseen.push_back(mine.id);
            }
            std::lock_guard guard(lock);
            answers.emplace_back(i, stored);
            ++done;
        });
    }
    // Releases the burst. The count after it waits behind the queued writes and must see 304 rows:
    // the one stored before, "1" and "2", the 300 fillers and "4".
    blocker.rows("COMMIT");
    // A call made after the writes sees every stored row.
    EXPECT_EQ(store->count("BG_burst"), 1 + 2 + 300 + 1);

    ASSERT_TRUE(platform::testing::waitFor([&] { return done == cases.size(); }));
    // Stops here if an answer is missing or doubled, since the loop below reads answers by index.
    ASSERT_EQ(answers.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(answers[i].first, i) << "answered out of order";
        EXPECT_EQ(answers[i].second, cases[i].stored) << cases[i].what << " " << cases[i].id;
    }
    // The streamed part is evaluated when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(unseen.empty()) << "answered stored before the commit: " << unseen.front();
    // Refusals left the rows already there alone.
    EXPECT_EQ(witness.one("SELECT BG_msg FROM BG_burst WHERE BG_msg_id = '3'"), "stored before");
    EXPECT_EQ(witness.one("SELECT COUNT(*) FROM BG_other"), "1");
}

// Many rows queued at once (a catch-up's pages): one answer per call, after
// the last of its rows is committed, with each row's own result; the
// calls' rows share the burst with single queued writes between them.
TEST_F(BGStoreTest, QueuedRowListsAreAnsweredOnceAfterTheirLastRowIsCommitted) {
    ASSERT_TRUE(store->insert("BG_pages", makeMsg("3", "pages", "stored before").get()));
    RawDb witness(path);
    struct Page {
        const char* what;
        std::string table;
        std::vector<std::string> ids;  // "" for no record
        std::vector<bool> stored;
    };
    // In the second list "3" is stored already and the second "13" repeats the first, so one of
    // its three rows goes in. The refused name answers false for each row, and the empty list
    // still gets an answer, with no results in it.
    std::vector<Page> pages = {
        {"new rows", "BG_pages", {"10", "11", "12"}, {true, true, true}},
        {"a key stored before, a key twice", "BG_pages", {"3", "13", "13"}, {false, true, false}},
        {"no record among rows", "BG_pages", {"14", "", "15"}, {true, false, true}},
        {"refused table name", "bad name", {"1", "2"}, {false, false}},
        {"empty list", "BG_pages", {}, {}},
    };
    // More rows than one transaction takes: the list is cut across commits.
    Page large{"a list longer than a burst", "BG_pages", {}, {}};
    // These ids run from 100 to 699, clear of the small ids in the other lists and of the single
    // rows from 1000 on.
    for (int i = 100; i < 700; ++i) {
        large.ids.push_back(std::to_string(i));
        large.stored.push_back(true);
    }
    pages.push_back(large);

    std::mutex lock;
    std::vector<std::pair<size_t, std::vector<bool>>> answers;
    std::vector<std::string> unseen;
    std::atomic<size_t> singles{0};
    RawDb blocker(path);
    blocker.rows("BEGIN IMMEDIATE");
    for (size_t p = 0; p < pages.size(); ++p) {
        std::vector<Ref<NSObject>> records;
        // An empty id becomes a null record, which has to come back as false in its own place
        // without disturbing its neighbours.
        for (const auto& id : pages[p].ids)
            records.push_back(id.empty() ? nullptr : makeMsg(id, "pages", "page " + id));
        store->writeAllAsync(
            pages[p].table, records, BGWriteMode::Insert, [&, p](std::vector<bool> results) {
                const Page& mine = pages[p];
                // The answer comes once for the whole list, so every row reported as stored must
                // be visible from outside by then, those of earlier commits and those of the last
                // one alike.
                for (size_t i = 0; i < results.size(); ++i)
                    if (results[i] &&
                        witness.one("SELECT COUNT(*) FROM \"" + mine.table +
                                    "\" WHERE BG_msg_id = '" + mine.ids[i] + "'") != "1") {
                        std::lock_guard guard(lock);
                        unseen.push_back(mine.ids[i]);
                    }
                std::lock_guard guard(lock);
                answers.emplace_back(p, std::move(results));
            });
        // A single queued write between the lists joins the same burst.
        store->writeAsync("BG_pages", makeMsg(std::to_string(1000 + p), "pages", "single"),
                          BGWriteMode::Insert, [&](bool stored) {
                              if (stored) ++singles;
                          });
    }
    blocker.rows("COMMIT");
    // One row from before, 3, 1 and 2 from the short lists, 600 from the long one and one single
    // row for each of the six lists make 613.
    EXPECT_EQ(store->count("BG_pages"), 1 + 3 + 1 + 2 + 600 + int64_t(pages.size()));
    // The list of answers is no atomic, so its size is read under the lock the callbacks take.
    ASSERT_TRUE(platform::testing::waitFor([&] {
        std::lock_guard guard(lock);
        return answers.size() == pages.size() && singles == pages.size();
    }));
    for (size_t p = 0; p < pages.size(); ++p) {
        EXPECT_EQ(answers[p].first, p) << "answered out of order";
        EXPECT_EQ(answers[p].second, pages[p].stored) << pages[p].what;
    }
    EXPECT_TRUE(unseen.empty()) << "answered stored before the commit: " << unseen.front();
    EXPECT_EQ(witness.one("SELECT BG_msg FROM BG_pages WHERE BG_msg_id = '3'"), "stored before");
}

// Calls keep their order: a write made after a read was queued does not
// overtake it, and writes from several threads at once are all stored.
TEST_F(BGStoreTest, SynchronousCallsKeepBehindQueuedReadsAndNeverOverlap) {
    // Filled without a lock: the worker queue runs the callbacks one after another, and the test
    // reads the list after the last of them.
    std::vector<size_t> seen;
    std::atomic<int> done{0};
    for (int i = 0; i < 20; ++i) {
        // Read number i is queued just before insert number i, so it must see exactly i rows:
        // none, from a table not made yet, for the first and 19 for the last. A write that
        // overtook its read would raise one of the numbers.
        store->queryAsync("BG_order", Msg::classInfo(), {}, [&, i](std::vector<BGRow> rows) {
            seen.push_back(rows.size());
            ++done;
        });
        ASSERT_TRUE(store->insert("BG_order", makeMsg(std::to_string(i), "order").get()));
    }
    ASSERT_TRUE(platform::testing::waitFor([&] { return done == 20; }));
    std::vector<size_t> want;
    for (size_t i = 0; i < 20; ++i) want.push_back(i);
    EXPECT_EQ(seen, want);

    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                // Each thread has its own range of ids, 0 to 49, 100 to 149 and so on, so no
                // insert can be refused as a duplicate and all 200 must be stored.
                const std::string id = std::to_string(t * 100 + i);
                EXPECT_TRUE(store->insert("BG_threads", makeMsg(id, "threads").get()));
                // Mixes queued reads among the writes; the null callback says that nobody waits
                // for the rows.
                if (i % 10 == 0) store->queryAsync("BG_threads", Msg::classInfo(), {}, nullptr);
            }
        });
    }
    for (auto& w : writers) w.join();
    EXPECT_EQ(store->count("BG_threads"), 200);
}

TEST_F(BGStoreTest, NestedRecordsComeBackAsTheClassTheyWereStoredAs) {
    auto owner = alloc<Owner>();
    owner->key = "o";
    auto dog = alloc<Dog>();
    dog->name = "rex";
    dog->barks = 3;
    auto plain = alloc<Animal>();
    plain->name = "generic";
    owner->pet = dog;
    // The list holds an Animal and a Dog side by side, so the class has to be kept for each entry
    // and not once for the list.
    owner->pets = {plain, dog};
    ASSERT_TRUE(store->save("owners", owner.get()));

    // Gives null unless there is exactly one owner, so the checks on back also cover a lost or
    // doubled row.
    auto read = [&] {
        auto rows = store->query("owners", Owner::classInfo());
        return rows.size() == 1 ? std::dynamic_pointer_cast<Owner>(rows[0].record) : nullptr;
    };
    auto back = read();
    ASSERT_TRUE(back && back->pet);
    auto backDog = std::dynamic_pointer_cast<Dog>(back->pet);
    ASSERT_TRUE(backDog);
    EXPECT_EQ(backDog->barks, 3);
    EXPECT_EQ(backDog->name, "rex");
    ASSERT_EQ(back->pets.size(), 2u);
    EXPECT_EQ(back->pets[0]->objcClass().name(), "Animal");
    EXPECT_TRUE(std::dynamic_pointer_cast<Dog>(back->pets[1]));

    // A name the registry does not know, or a class the field cannot hold,
    // reads as the field's own class.
    struct Case {
        // Three names that must not be used for the field: one nobody registered, one registered
        // but unrelated to Animal, and the base class above Animal, which an Animal field cannot
        // hold.
        std::string wrapper;
    } cases[] = {{"BGModel*Unknown"}, {"BGModel*Car"}, {"BGModel*NSObject"}};
    RawDb raw(path);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wrapper);
        // Builds the stored form by hand, for example {"BGModel*Car":"{\"name\":\"vw\"}"}: the
        // record is JSON text inside the wrapper, hence the two levels of escaping.
        std::string wrapped = "{\"" + c.wrapper + "\":\"{\\\"name\\\":\\\"vw\\\"}\"}";
        // One statement puts the same wrapper into both columns, once for the single field and
        // twice for the list. The store then has to read what another connection wrote.
        raw.rows("UPDATE owners SET BG_pet = '[" + wrapped + "]', BG_pets = '[" + wrapped + "," +
                 wrapped + "]'");
        back = read();
        ASSERT_TRUE(back && back->pet);
        EXPECT_EQ(back->pet->objcClass().name(), "Animal");
        // The name is still read from the stored text: only the class falls back, the content is
        // not thrown away.
        EXPECT_EQ(back->pet->name, "vw");
        ASSERT_EQ(back->pets.size(), 2u);
        for (const auto& p : back->pets) EXPECT_EQ(p->objcClass().name(), "Animal");
    }
}

TEST_F(BGStoreTest, ARecordThatLostFieldsRebuildsItsTableKeepingRows) {
    for (const char* id : {"1", "2", "3"}) {
        auto m = makeMsg(id);
        m->state = 7;
        ASSERT_TRUE(store->save("BG_r1", m.get()));
    }
    // Leaves a gap, rows 1 and 3. A rebuild that numbered the rows afresh would turn 3 into 2,
    // which the comparison with before would show.
    ASSERT_TRUE(store->remove("BG_r1", {{"msg_id", std::string("2")}}));
    RawDb raw(path);
    auto before =
        raw.rows("SELECT rowid, BG_bg_id, BG_bg_createTime, BG_msg_id, BG_msg FROM BG_r1");

    auto slim = alloc<MsgSlim>();
    slim->msg_id = "4";
    slim->chatroom = "r1";
    slim->msg = "slim";
    // The slim record has no field for BG_time, BG_state and others, so this one save rebuilds the
    // table before it stores the row.
    ASSERT_TRUE(store->save("BG_r1", slim.get()));

    std::vector<std::string> names;
    for (auto& r : raw.rows("PRAGMA table_info(BG_r1)")) names.push_back(r[1]);
    EXPECT_EQ(names, (std::vector<std::string>{"BG_bg_id", "BG_bg_createTime", "BG_bg_updateTime",
                                               "BG_msg_id", "BG_chatroom", "BG_msg"}));
    auto after = raw.rows("SELECT rowid, BG_bg_id, BG_bg_createTime, BG_msg_id, BG_msg FROM BG_r1");
    ASSERT_EQ(after.size(), 3u);
    // Row id, BG_bg_id, create time, key and text of the old rows come through the rebuild
    // unchanged.
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(after[1], before[1]);
    EXPECT_EQ(after[2][1], "4") << "one more than the largest id kept";
    std::string sql = raw.one("SELECT sql FROM sqlite_master WHERE name = 'BG_r1'");
    EXPECT_NE(sql.find("\"BG_msg_id\" text unique"), std::string::npos) << sql;
    EXPECT_NE(sql.find("primary key(\"BG_msg_id\", \"BG_chatroom\")"), std::string::npos) << sql;
    // The rebuilt table must still refuse a known key, so the constraints are tested in use as
    // well as in the statement above.
    EXPECT_FALSE(store->insert("BG_r1", slim.get()));
    // The rebuild must not leave a helper table behind under such a name.
    EXPECT_EQ(raw.one("SELECT COUNT(*) FROM sqlite_master WHERE name LIKE '%rebuild%'"), "0");

    // The full record again adds the columns back; a slim batch inside one
    // transaction rebuilds again and keeps every row.
    ASSERT_TRUE(store->save("BG_r1", makeMsg("5").get()));
    std::vector<Ref<NSObject>> batch;
    for (const char* id : {"6", "7"}) {
        auto s = alloc<MsgSlim>();
        s->msg_id = id;
        s->chatroom = "r1";
        batch.push_back(s);
    }
    // The rebuild has to happen inside the transaction that stores the batch, with the first row,
    // and the second row then finds the table already slim.
    auto results = store->writeAll("BG_r1", batch, BGWriteMode::InsertOrUpdate);
    EXPECT_EQ(results, (std::vector<bool>{true, true}));
    EXPECT_EQ(store->count("BG_r1"), 6);
    // Six rows, "1", "3", "4", "5", "6" and "7", and six columns: the three of the store itself
    // and the three of MsgSlim.
    EXPECT_EQ(raw.rows("PRAGMA table_info(BG_r1)").size(), 6u);
    auto slimRows = store->query("BG_r1", MsgSlim::classInfo(), {{}, "msg_id"});
    ASSERT_EQ(slimRows.size(), 6u);
    EXPECT_EQ(std::dynamic_pointer_cast<MsgSlim>(slimRows[0].record)->msg, "hi");
}

// An empty text is a value: written as '' and overwriting what was stored.
// Only nil (an empty optional) is left unwritten.
TEST_F(BGStoreTest, EmptyTextIsStoredAndOverwritesWhileNilIsNotWritten) {
    // Takes optional texts for nick so that a case can tell nil from "", while motto is a plain
    // text and has no nil.
    auto make = [](const char* key, std::optional<std::string> nick, std::string motto) {
        auto p = alloc<Profile>();
        p->key = key;
        p->nick = std::move(nick);
        p->motto = std::move(motto);
        return p;
    };
    // Each case is one row that is inserted and then saved over. In "nil-keeps-text" the nil nick
    // leaves "bob" in place, while in "empty-over-text" the "" replaces it. motto is written each
    // time, since an empty plain text is a value too.
    struct Case {
        const char* key;
        std::optional<std::string> firstNick;  // inserted
        std::string firstMotto;
        std::optional<std::string> nextNick;  // then saved over it
        std::string nextMotto;
        std::string storedNick;  // column text afterwards, "<null>" for NULL
        std::string storedMotto;
        std::optional<std::string> readNick;  // the field read back
    } cases[] = {
        {"new-empty", "", "", std::nullopt, "", "", "", ""},
        {"new-nil", std::nullopt, "m", std::nullopt, "m", "<null>", "m", std::nullopt},
        {"empty-over-text", "bob", "hi", "", "", "", "", ""},
        {"nil-keeps-text", "bob", "hi", std::nullopt, "hi", "bob", "hi", "bob"},
        {"text-over-empty", "", "", "amy", "yo", "amy", "yo", "amy"},
    };
    RawDb raw(path);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // insert writes the first values and save the next ones under the same key, so the row
        // shows what the second write left alone.
        ASSERT_TRUE(store->insert("profiles", make(c.key, c.firstNick, c.firstMotto).get()));
        ASSERT_TRUE(store->save("profiles", make(c.key, c.nextNick, c.nextMotto).get()));
        auto row = raw.rows(std::string("SELECT BG_nick, BG_motto, typeof(BG_nick) FROM profiles "
                                        "WHERE BG_key = '") +
                            c.key + "'");
        ASSERT_EQ(row.size(), 1u);
        EXPECT_EQ(row[0][0], c.storedNick);
        EXPECT_EQ(row[0][1], c.storedMotto);
        auto back = store->query("profiles", Profile::classInfo(), {{{"key", std::string(c.key)}}});
        ASSERT_EQ(back.size(), 1u);
        auto p = std::dynamic_pointer_cast<Profile>(back[0].record);
        ASSERT_TRUE(p);
        // A NULL column must come back as nil and a stored '' as a present, empty text; comparing
        // the optionals tells the two apart.
        EXPECT_EQ(p->nick, c.readNick);
        EXPECT_EQ(p->motto, c.storedMotto);
    }
    // Equality with "" finds the empty texts, not the NULLs.
    EXPECT_EQ(store->count("profiles", {{"nick", std::string()}}), 2);
    // std::monostate asks for NULL. Of the five rows "new-nil" alone has it, while "new-empty" and
    // "empty-over-text" hold ''.
    EXPECT_EQ(store->count("profiles", {{"nick", std::monostate{}}}), 1);
}

// The database and its WAL files hold every message: only the user may read
// them, whatever the process's umask, and the sandbox folders the app makes
// are the user's alone too.
TEST(BGStoreFileModes, DatabaseFilesAreOwnerOnlyInOwnerOnlyFolders) {
    platform::testing::Harness harness;
    declareKeys();
    // The home as the app makes it: not there yet, created on first use.
    const std::string home = harness.home() + "/app-home";
    ::setenv("PHONECLIENT_HOME", home.c_str(), 1);
    // With this mask files would normally come out as 0644 and folders as 0755, so owner-only
    // modes must come from the code that makes them. The mask belongs to the whole process and is
    // put back right after the open.
    const mode_t oldMask = ::umask(022);
    auto store = BGStore::open(BGStore::defaultPath());
    ::umask(oldMask);
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->save("BG_r1", makeMsg("1").get()));  // the WAL files exist from here

    // -1 for a path that does not exist, so a missing file or folder fails the comparison instead
    // of passing unnoticed. The special bits are kept in the result and have to be zero.
    auto modeOf = [](const std::string& p) -> int {
        struct stat st {};
        return ::stat(p.c_str(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    };
    const std::string db = home + "/Documents/RXMSG_Dir.db";
    EXPECT_EQ(BGStore::defaultPath(), db);
    // Checked while the store is open, since SQLite may remove the two side files when the last
    // connection closes.
    for (const std::string& f : {db, db + "-wal", db + "-shm"}) {
        SCOPED_TRACE(f);
        EXPECT_EQ(modeOf(f), 0600);
    }
    for (const char* sub :
         {"", "/Documents", "/Library", "/Library/Caches", "/Library/Preferences", "/tmp"}) {
        SCOPED_TRACE(sub);
        EXPECT_EQ(modeOf(home + sub), 0700);
    }
    store.reset();
}

// A database left readable by others by an earlier version is closed to
// them when it is opened again; its rows stay.
TEST(BGStoreFileModes, ReopeningTightensAnOpenDatabase) {
    platform::testing::Harness harness;
    declareKeys();
    const std::string db = BGStore::defaultPath();
    {
        auto store = BGStore::open(db);
        ASSERT_TRUE(store);
        ASSERT_TRUE(store->save("BG_r1", makeMsg("1").get()));
    }
    // Run with the store closed. The results are not looked at, because the WAL files may be gone
    // by then.
    for (const std::string& f : {db, db + "-wal", db + "-shm"}) ::chmod(f.c_str(), 0644);
    auto store = BGStore::open(db);
    ASSERT_TRUE(store);
    // Reads the row first, so the modes are checked on a database that has been used since it was
    // opened.
    EXPECT_EQ(store->count("BG_r1"), 1);
    for (const std::string& f : {db, db + "-wal", db + "-shm"}) {
        SCOPED_TRACE(f);
        struct stat st {};
        if (::stat(f.c_str(), &st) != 0) continue;  // a WAL file may be gone after a checkpoint
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
}

// A prefix condition reads through a case-folded range where an index
// serves it; it must find exactly the rows SQLite's own LIKE rule finds
// (ASCII letters in either case, every other character as itself, "%", "_"
// and "\" literal), also at the edges of the folded range.
TEST_F(BGStoreTest, IndexedPrefixSearchFindsWhatLikeFinds) {
    // "@" and "[" stand directly before "A" and after "Z" in ASCII, "`" and "{" before "a" and
    // after "z". A folded range that is off by one at either end would take them in or lose a
    // letter.
    const std::vector<std::string> texts = {"abc",
                                            "ABC",
                                            "Abc def",
                                            "ab",
                                            "a",
                                            "cab",
                                            "50%off",
                                            "50x",
                                            "5_0",
                                            "500",
                                            "a\\b",
                                            "axb",
                                            "中文消息",
                                            "中文",
                                            "中",
                                            "中国",
                                            "é",
                                            "É",
                                            "Ébc",
                                            "éBC",
                                            "z",
                                            "Z",
                                            "{",
                                            "`",
                                            "@",
                                            "[",
                                            "[x",
                                            "_x",
                                            "%x",
                                            "\\x",
                                            "",
                                            "Straße",
                                            "STRASSE",
                                            "😀 hi",
                                            "\x7f",
                                            "~tilde",
                                            "a b",
                                            " lead",
                                            "ǅ",
                                            "ǆ",
                                            "zz top",
                                            "ZZ",
                                            "\xef\xbf\xbd",
                                            "ab\xe4\xb8\xad",
                                            "AB中",
                                            "Ab中文",
                                            "1",
                                            "10",
                                            "2"};
    for (size_t i = 0; i < texts.size(); ++i) {
        // The position in the list is the row's id, so a mismatch in the sets below can be traced
        // straight to its text.
        ASSERT_TRUE(store->save("BG_r1", makeMsg(std::to_string(i), "r1", texts[i]).get()));
    }
    RawDb raw(path);
    // The table is in the one search index and has none of its own.
    EXPECT_EQ(raw.one("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND tbl_name = "
                      "'BG_r1' AND sql LIKE '%COLLATE NOCASE%'"),
              "0");
    EXPECT_EQ(raw.one("SELECT COUNT(*) FROM \"bg.search.tables\" WHERE name = 'BG_r1'"), "1");
    // Each keyword is tried against every text, so what must not be found is covered along with
    // what must.
    const std::vector<std::string> keywords = {"ab",     "AB",
                                               "aB",     "Ab",
                                               "a",      "A",
                                               "50%",    "5_",
                                               "a\\",    "\\",
                                               "%",      "_",
                                               "中",     "中文",
                                               "中文消", "é",
                                               "É",      "😀",
                                               "zz",     "z",
                                               "Z",      "{",
                                               "@",      "[",
                                               "`",      "~",
                                               " ",      "a b",
                                               "ß",      "S",
                                               "s",      "\x7f",
                                               "ǅ",      "\xef\xbf\xbd",
                                               "AB中",   "ab中",
                                               "1",      "10",
                                               "abcd",   "",
                                               "Ab中文", "[x",
                                               "%x",     "_x"};
    // For example "5_" becomes "5\_%": the underscore is literal and the last sign is the one
    // wildcard.
    auto likePattern = [](const std::string& k) {
        std::string p;
        for (char ch : k) {
            if (ch == '%' || ch == '_' || ch == '\\') p += '\\';
            p += ch;
        }
        return p + "%";
    };
    for (const auto& k : keywords) {
        SCOPED_TRACE("keyword [" + k + "]");
        std::set<std::string> want;
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        // NOT INDEXED keeps this side on the rows of the table, so a fault in an index cannot hide
        // by being in both results.
        ASSERT_EQ(sqlite3_prepare_v2(db,
                                     "SELECT BG_msg_id FROM BG_r1 NOT INDEXED WHERE BG_msg LIKE ? "
                                     "ESCAPE '\\'",
                                     -1, &st, nullptr),
                  SQLITE_OK);
        const std::string pattern = likePattern(k);
        sqlite3_bind_text(st, 1, pattern.data(), int(pattern.size()), SQLITE_TRANSIENT);
        while (sqlite3_step(st) == SQLITE_ROW) {
            want.insert(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        }
        sqlite3_finalize(st);
        sqlite3_close(db);

        std::set<std::string> got;
        BGCondition cond{"msg", k, BGMatch::Prefix};
        for (auto& r : store->query("BG_r1", Msg::classInfo(), {{cond}})) {
            got.insert(std::dynamic_pointer_cast<Msg>(r.record)->msg_id);
        }
        EXPECT_EQ(got, want);
        // The number must agree as well: a row found twice would vanish in the set but not in the
        // count.
        EXPECT_EQ(store->count("BG_r1", {cond}), int64_t(want.size()));
    }
}

// A message table of an older version (its own case-folding index, not in
// the search index) is searched all the same, and its next write moves it
// into the search index and drops the old index.
TEST_F(BGStoreTest, ATableOfTheEarlierLayoutJoinsTheSearchIndexOnItsNextWrite) {
    for (const char* text : {"needle one", "NEEDLE two", "hay"}) {
        ASSERT_TRUE(store->save("BG_r1", makeMsg(text, "r1", text).get()));
    }
    // The store has to be closed before the file is changed behind it; the next open then meets
    // the table as an older one.
    store.reset();
    RawDb raw(path);
    // The search tables are emptied, not dropped, so they exist but know nothing of BG_r1: the
    // state of one table not moved yet.
    raw.rows("DELETE FROM \"bg.search\"");
    raw.rows("DELETE FROM \"bg.search.tables\"");
    raw.rows("CREATE INDEX \"BG_r1.bg_nocase_msg\" ON BG_r1 (BG_msg COLLATE NOCASE)");
    // Indexes that SQLite makes for unique and primary keys have no SQL text of their own, so this
    // counts the ones made by CREATE INDEX.
    const std::string indexCount =
        "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND tbl_name = 'BG_r1' AND sql "
        "IS NOT NULL";
    ASSERT_EQ(raw.one(indexCount), "1");

    store = BGStore::open(path);
    ASSERT_TRUE(store);
    BGCondition cond{"msg", std::string("needle"), BGMatch::Prefix};
    // Searched before any write, so both hits must come from a table the search index does not
    // list.
    EXPECT_EQ(store->count("BG_r1", {cond}), 2);
    EXPECT_EQ(store->query("BG_r1", Msg::classInfo(), {{cond}}).size(), 2u);
    ASSERT_TRUE(store->save("BG_r1", makeMsg("x", "r1", "needle three").get()));
    EXPECT_EQ(raw.one(indexCount), "0");
    // LIKE folds ASCII case, so this counts "needle one", "NEEDLE two" and the new row. It shows
    // that the rows already there were moved along and not just the one written.
    EXPECT_EQ(raw.one("SELECT COUNT(*) FROM \"bg.search\" WHERE text LIKE 'needle%'"), "3");
    EXPECT_EQ(store->count("BG_r1", {cond}), 3);
}

// The stamps are the date formatter's text of the (virtual) clock, also
// around whole seconds and milliseconds, where a cheaper formatting could
// round differently.
TEST_F(BGStoreTest, StampsAreTheFormattersTextOfTheClock) {
    // An independent formatter with the stored pattern, asked at the same moment of the virtual
    // clock, says what the stamp must be.
    auto reference = alloc<NSDateFormatter>();
    reference->setDateFormat("yyyy-MM-dd HH:mm:ss.SSS");
    // The steps add up: 0.0004, then 0.0005, 0.9999, 1.0005, 1.2505, 61, 3661.0005 and 90060.9005
    // seconds after the start. They stop around half a millisecond and just before a full second,
    // and go on past a minute, an hour and a day.
    const double steps[] = {0.0, 0.0004, 0.0001, 0.9994, 0.0006, 0.25, 59.7495, 3600.0005, 86399.9};
    int id = 0;
    for (double step : steps) {
        SCOPED_TRACE(step);
        platform::testing::advance(step);
        // Taken before the insert, which relies on the virtual clock standing still until the next
        // advance.
        const std::string expected = reference->stringFromDate(NSDate::date());
        const std::string msgId = std::to_string(++id);
        ASSERT_TRUE(store->insert("BG_r1", makeMsg(msgId).get()));
        auto rows = store->query("BG_r1", Msg::classInfo(), {{{"msg_id", msgId}}});
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].createTime, expected);
        EXPECT_EQ(rows[0].updateTime, expected);
    }
}

}  // namespace

// ---- change observers ------------------------------------------------------

namespace {

// What one observer heard, on which thread.
struct Heard {
    // The numeric values of BGChange in order of delivery; in the cases below 0 is an insert, 1 an
    // update, 2 a delete and 3 a drop.
    std::vector<int> kinds;
    // Stays true once a single call came on another thread, so one check at the end covers them
    // all.
    bool offMain = false;
};

// Registers a block that lasts as long as owner does; the caller has to hold on to owner while it
// wants to hear changes. The block captures the record of what was heard and not the owner, which
// it would otherwise keep alive itself.
std::shared_ptr<Heard> observe(BGStore& store, const std::string& table,
                               const std::shared_ptr<int>& owner,
                               const std::string& identifier = "change") {
    auto heard = std::make_shared<Heard>();
    store.registerChange(table, identifier, owner, [heard](BGChange change) {
        if (!platform::isMainThread()) heard->offMain = true;
        heard->kinds.push_back(static_cast<int>(change));
    });
    return heard;
}

TEST_F(BGStoreTest, ChangeObserversHearEachCommittedChangeOfTheirTableOnTheMainThread) {
    struct Case {
        const char* what;
        std::function<void(BGStore&)> act;
        std::vector<int> heard;  // by the observer of BG_watched
    };
    // Each case begins with no table, so a leading 0 is the insert that sets the scene. What is
    // refused or touches no row must add nothing, even where the call itself returns true, as with
    // a delete that matches no row.
    const Case cases[] = {
        {"insert",
         [](BGStore& s) { ASSERT_TRUE(s.insert("BG_watched", makeMsg("1").get())); },
         {0}},
        {"insert or update of a new row",
         [](BGStore& s) { ASSERT_TRUE(s.save("BG_watched", makeMsg("1").get())); },
         {0}},
        {"update",
         [](BGStore& s) {
             ASSERT_TRUE(s.insert("BG_watched", makeMsg("1").get()));
             ASSERT_TRUE(s.save("BG_watched", makeMsg("1", "r1", "edited").get()));
         },
         {0, 1}},
        {"refused insert",
         [](BGStore& s) {
             ASSERT_TRUE(s.insert("BG_watched", makeMsg("1").get()));
             EXPECT_FALSE(s.insert("BG_watched", makeMsg("1").get()));
         },
         {0}},
        {"delete",
         [](BGStore& s) {
             ASSERT_TRUE(s.insert("BG_watched", makeMsg("1").get()));
             EXPECT_TRUE(s.remove("BG_watched", {BGCondition{"msg_id", std::string("1")}}));
         },
         {0, 2}},
        {"delete of no row",
         [](BGStore& s) {
             ASSERT_TRUE(s.insert("BG_watched", makeMsg("1").get()));
             EXPECT_TRUE(s.remove("BG_watched", {BGCondition{"msg_id", std::string("9")}}));
         },
         {0}},
        {"drop",
         [](BGStore& s) {
             ASSERT_TRUE(s.insert("BG_watched", makeMsg("1").get()));
             EXPECT_TRUE(s.dropTable("BG_watched"));
         },
         {0, 3}},
        {"drop of a missing table", [](BGStore& s) { EXPECT_TRUE(s.dropTable("BG_watched")); }, {}},
        {"many rows in one transaction",
         [](BGStore& s) {
             // Row "1" exists and is updated, row "2" is new, so after the first insert the batch
             // is heard as 1 and 0: one call per row, in the order of the rows.
             ASSERT_TRUE(s.insert("BG_watched", makeMsg("1").get()));
             s.writeAll("BG_watched", {makeMsg("1", "r1", "again"), makeMsg("2")},
                        BGWriteMode::InsertOrUpdate);
         },
         {0, 1, 0}},
        {"another table",
         [](BGStore& s) { ASSERT_TRUE(s.insert("BG_other", makeMsg("1").get())); },
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the case before left, ahead of registering the observer. Running until idle
        // then delivers or drops anything still pending, so that it cannot be counted for this
        // case.
        ASSERT_TRUE(store->dropTable("BG_watched"));
        ASSERT_TRUE(store->dropTable("BG_other"));
        platform::testing::runUntilIdle();
        auto owner = std::make_shared<int>(0);
        auto heard = observe(*store, "BG_watched", owner);
        c.act(*store);
        // Changes are handed to the main thread and arrive when it runs, so nothing can be
        // expected in heard before this.
        platform::testing::runUntilIdle();
        EXPECT_EQ(heard->kinds, c.heard);
        EXPECT_FALSE(heard->offMain);
        store->removeChange("BG_watched", "change");
    }
}

TEST_F(BGStoreTest, QueuedWritesAreHeardOnceCommitted) {
    auto owner = std::make_shared<int>(0);
    auto heard = observe(*store, "BG_queued", owner);
    std::atomic<int> answered{0};
    for (const char* id : {"1", "2", "1"})
        store->writeAsync("BG_queued", makeMsg(id), BGWriteMode::Insert, [&](bool) { ++answered; });
    // Waits for the answers from the worker first and lets the main thread deliver afterwards; the
    // other way round a change could still be on its way.
    ASSERT_TRUE(platform::testing::waitFor([&] { return answered == 3; }));
    platform::testing::runUntilIdle();
    // The refused third write is not heard.
    EXPECT_EQ(heard->kinds, (std::vector<int>{0, 0}));
    EXPECT_FALSE(heard->offMain);
}

TEST_F(BGStoreTest, ChangeObserversEndWithTheirOwnerAndAreReplacedByIdentifier) {
    auto first = std::make_shared<int>(0);
    auto heardFirst = observe(*store, "BG_t", first);
    auto second = std::make_shared<int>(0);
    // Another identifier on the same table is a registration of its own and must survive the
    // replacement of "change" below.
    auto heardOther = observe(*store, "BG_t", second, "other");
    EXPECT_TRUE(store->hasChangeObserver("BG_t", "change"));

    // A second registration under the same identifier replaces the first.
    auto third = std::make_shared<int>(0);
    auto heardThird = observe(*store, "BG_t", third);
    ASSERT_TRUE(store->insert("BG_t", makeMsg("1").get()));
    platform::testing::runUntilIdle();
    // The first owner is still alive, so its silence comes from being replaced and not from its
    // end.
    EXPECT_EQ(heardFirst->kinds, std::vector<int>{});
    EXPECT_EQ(heardThird->kinds, std::vector<int>{0});
    EXPECT_EQ(heardOther->kinds, std::vector<int>{0});

    // The owner goes: its block is not called again and the registration is gone.
    third.reset();
    // Asked before any further change: the registration counts as gone as soon as the owner is,
    // without a delivery having to find that out.
    EXPECT_FALSE(store->hasChangeObserver("BG_t", "change"));
    // The main thread does not run between these two inserts and the release of the second owner,
    // so both changes are still undelivered when it goes.
    ASSERT_TRUE(store->insert("BG_t", makeMsg("2").get()));
    // Gone between the change and its delivery: not called either.
    ASSERT_TRUE(store->insert("BG_t", makeMsg("3").get()));
    second.reset();
    platform::testing::runUntilIdle();
    EXPECT_EQ(heardThird->kinds, std::vector<int>{0});
    // Just the 0 from the first insert: the owner is looked at again on delivery and not merely
    // when the change is made.
    EXPECT_EQ(heardOther->kinds, std::vector<int>{0});
    EXPECT_FALSE(store->hasChangeObserver("BG_t", "other"));

    // Removed by name.
    auto fourth = std::make_shared<int>(0);
    auto heardFourth = observe(*store, "BG_t", fourth);
    // Here the owner lives on, so the silence that follows comes from the removal alone.
    store->removeChange("BG_t", "change");
    ASSERT_TRUE(store->insert("BG_t", makeMsg("4").get()));
    platform::testing::runUntilIdle();
    EXPECT_EQ(heardFourth->kinds, std::vector<int>{});
}

}  // namespace
