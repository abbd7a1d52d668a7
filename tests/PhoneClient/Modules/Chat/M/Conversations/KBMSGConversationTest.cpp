/*
 * Checks a conversation's message table and its in-memory list together, against the store's real
 * SQLite file. The fixture holds one conversation for kRoom; its helpers insert rows whose times
 * rise with their ids, ask for pages and wait for the callbacks. rawRows reads the same file over
 * a separate connection, so layout and stored values are checked without the code that wrote them.
 * The first page sets the position from which loadMoreMessagesPage goes back in time, and loading
 * pages also changes allItems and lastModel, which later checks read. Saved history goes into both
 * the table and allItems, ordered by time and with each id once.
 */
#include "PhoneClient/Modules/Chat/M/Conversations/KBMSGConversation.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <random>
#include <string>
#include <vector>

#include "Dispatch/Dispatch.h"
#include "Foundation/RunLoop/NSThread.h"
#include "PhoneClient/Modules/Chat/M/Store/BGStore.h"
#include "Testing/Harness.h"
#include "Vessa/Networking/Session/RXLogonSingleton.h"

namespace {

using chat::store::BGStore;

constexpr double kNowMs = 1768442400000.0;  // the harness's clock: 2026-01-15 10:00 +08:00
constexpr const char* kRoom = "1000000110000002";

// The id and the room together form the message table's key, so both are set here.
// latestMessageFromOthers accepts this sender. The same number goes into time and t, which the
// table keeps in different forms, a real column and a text one.
Ref<KBMsgListItemModel> message(const std::string& id, double time = kNowMs,
                                const std::string& text = "hi") {
    auto m = alloc<KBMsgListItemModel>();
    m->msg_id = id;
    m->chatroom = kRoom;
    m->sender = "10000002";
    m->msg = text;
    m->msg_type = "msg";
    m->time = time;
    m->t = time;
    m->at_uids = JsonValue::array({"10000001"});
    return m;
}

// A null entry or a missing id gets a marker instead of being dropped, so length and positions
// still match the list and a failed comparison shows where the gap is.
std::vector<std::string> ids(const std::vector<Ref<KBMsgListItemModel>>& list) {
    std::vector<std::string> out;
    for (const auto& m : list) out.push_back(m ? m->msg_id.value_or("?") : "<null>");
    return out;
}

// "n", "n-1", ... "m": newest first when n > m.
std::vector<std::string> range(int from, int to) {
    std::vector<std::string> out;
    // The direction is chosen by the same test in the condition and in the step, so both ends are
    // included either way: range(1, 3) gives 1, 2, 3, range(3, 1) gives 3, 2, 1, and range(2, 2)
    // gives just 2.
    for (int i = from; from <= to ? i <= to : i >= to; from <= to ? ++i : --i)
        out.push_back(std::to_string(i));
    return out;
}

// Reads the file from outside the store.
std::vector<std::vector<std::string>> rawRows(const std::string& sql) {
    // SQL that fails to prepare, for example on a table that does not exist, gives no rows and
    // reports nothing, so an empty result does not by itself prove an empty table.
    std::vector<std::vector<std::string>> out;
    sqlite3* db = nullptr;
    sqlite3_open(BGStore::defaultPath().c_str(), &db);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
                // SQLite returns a null pointer for a NULL column. The marker keeps NULL apart
                // from an empty string, and a std::string must not be built from null.
                row.push_back(t ? t : "<null>");
            }
            out.push_back(row);
        }
    }
    // Finalizing a null statement does nothing, so a failed prepare needs no branch of its own.
    // The statement goes before the connection because sqlite3_close refuses to close while one is
    // still open.
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

// GoogleTest builds a new fixture for each test, so the paging position, allItems and lastModel
// start afresh every time.
class KBMSGConversationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        conv = alloc<KBMSGConversation>();
        conv->chatroom = kRoom;
        conv->conversationType = 1;
    }

    // Stores messages "from".."to" in that order (row ids follow it).
    void insertRange(int from, int to) {
        for (const auto& id : range(from, to)) {
            // Ids are one second apart: "1" lies 999 s before kNowMs and "50" lies 950 s before
            // it, so id order is also time order. A failed ASSERT leaves only this helper; the
            // calling test goes on.
            ASSERT_TRUE(conv->insertMessage(*message(id, kNowMs - 1000.0 * (1000 - std::stoi(id)))))
                << id;
        }
    }

    struct Page {
        std::vector<std::string> ids;
        std::string queue;
        bool onMain = false;
    };
    // Runs the asynchronous first page as if it were a plain call. The flag is set last in the
    // callback, so once it is seen the page's other fields are filled in.
    Page first(int32_t page, int32_t limit) {
        Page p;
        std::atomic<bool> done{false};
        conv->loadMessagesPage(page, limit, [&](const auto& list) {
            p.ids = ids(list);
            p.queue = dispatch_queue_get_label(DISPATCH_CURRENT_QUEUE_LABEL);
            p.onMain = NSThread::isMainThread();
            done = true;
        });
        EXPECT_TRUE(platform::testing::waitFor([&] { return done.load(); }));
        return p;
    }
    // The counterpart of first() for the pages after it. The flag can be a plain bool because the
    // callback comes on the main thread, the one that waits here; onMain lets a test check that.
    Page more(int32_t page, int32_t limit) {
        Page p;
        bool done = false;
        conv->loadMoreMessagesPage(page, limit, [&](const auto& list) {
            p.ids = ids(list);
            p.onMain = NSThread::isMainThread();
            done = true;
        });
        EXPECT_TRUE(platform::testing::waitFor([&] { return done; }));
        return p;
    }

    // Declared before conv so that it is built first and destroyed last: the conversation never
    // outlives the environment it runs in.
    platform::testing::Harness harness;
    Ref<KBMSGConversation> conv;
};

TEST_F(KBMSGConversationTest, MessageTableHasTheStoredLayout) {
    ASSERT_TRUE(conv->insertMessage(*message("1")));
    // The conversation's own row goes into a table named after the account id, and loginState is
    // the first part of that table's key.
    RXLogonSingleton::shared()->setZv_id(std::string("10001"));
    conv->loginState = "10001";
    conv->lastModel = message("1");
    conv->allItems().push_back(message("1"));
    ASSERT_TRUE(BGStore::shared()->save("10001", conv.get()));

    using Cols = std::vector<std::vector<std::string>>;  // name, type, position in the key
    auto text = [](const char* n) { return std::vector<std::string>{n, "text", "0"}; };
    // The lists are compared whole, so the order of the columns counts as well as their names and
    // types. In the key, the message id comes first and the room second.
    Cols msgCols = {{"BG_bg_id", "integer", "0"},
                    text("BG_bg_createTime"),
                    text("BG_bg_updateTime"),
                    {"BG_msg_id", "text", "1"},
                    text("BG_sender"),
                    text("BG_msg"),
                    text("BG_del_by"),
                    text("BG_del"),
                    {"BG_time", "real", "0"},
                    text("BG_ref_g"),
                    text("BG_at_uids"),
                    text("BG_name"),
                    text("BG_uuid"),
                    text("BG_role"),
                    text("BG_msg_type"),
                    text("BG_p"),
                    {"BG_chatroom", "text", "2"},
                    text("BG_api"),
                    text("BG_isDel"),
                    text("BG_state"),
                    text("BG_d"),
                    text("BG_temptimestr"),
                    text("BG_t"),
                    text("BG_allItems"),
                    text("BG_description")};
    Cols convCols = {{"BG_bg_id", "integer", "0"},
                     text("BG_bg_createTime"),
                     text("BG_bg_updateTime"),
                     {"BG_index", "integer", "0"},
                     text("BG_title"),
                     {"BG_conversationType", "integer", "0"},
                     {"BG_chatroom", "text", "2"},
                     text("BG_unread"),
                     text("BG_msg_id"),
                     text("BG_sender"),
                     text("BG_msg"),
                     text("BG_time"),
                     text("BG_ref_g"),
                     text("BG_is_at"),
                     text("BG_name"),
                     text("BG_uuid"),
                     text("BG_role"),
                     text("BG_msg_type"),
                     text("BG_msg_ver"),
                     text("BG_mapping_key"),
                     text("BG_is_mute"),
                     text("BG_is_top"),
                     {"BG_loginState", "text", "1"},
                     text("BG_lastModel"),
                     text("BG_allItems"),
                     text("BG_description")};
    struct Case {
        std::string table;
        Cols cols;
        std::string unique;
    } cases[] = {{std::string("BG_") + kRoom, msgCols, "BG_msg_id"},
                 {"10001", convCols, "BG_chatroom"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        Cols got;
        // Each row of table_info is cid, name, type, notnull, default and pk, hence the indexes 1,
        // 2 and 5. Types are lowercased so that the case used in the CREATE statement does not
        // matter.
        for (auto& r : rawRows("PRAGMA table_info(\"" + c.table + "\")")) {
            std::string type = r[2];
            for (char& ch : type) ch = char(std::tolower(static_cast<unsigned char>(ch)));
            got.push_back({r[1], type, r[5]});
        }
        EXPECT_EQ(got, c.cols);
        auto sql = rawRows("SELECT sql FROM sqlite_master WHERE name = '" + c.table + "'");
        ASSERT_EQ(sql.size(), 1u);
        // The two-column key alone would allow one id to appear twice with different partners; the
        // unique on this single column forbids it. table_info does not report that constraint, so
        // it is looked up in the CREATE text.
        EXPECT_NE(sql[0][0].find("\"" + c.unique + "\" text unique"), std::string::npos)
            << sql[0][0];
    }
    // typeof tells how the value is really held, which the declared column type does not prove.
    // BG_t got the same double as BG_time but must read as whole digits, with no fraction or
    // exponent.
    auto stored = rawRows("SELECT typeof(BG_time), BG_at_uids, BG_t, BG_description FROM \"BG_" +
                          std::string(kRoom) + "\"");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0][0], "real");
    EXPECT_EQ(stored[0][1], R"([{"BGValue":"10000001"}])");
    EXPECT_EQ(stored[0][2], "1768442400000");
    EXPECT_EQ(stored[0][3], "<null>") << "no heap addresses on disk";
    // The message row itself carries no entries; the conversation row does.
    auto convRow = rawRows("SELECT BG_allItems, BG_lastModel FROM \"10001\"");
    ASSERT_EQ(convRow.size(), 1u);
    // rfind with position 0 can match only at the very start, so this is a prefix test: the entry
    // must begin with its class tag, followed by the message as a quoted string.
    EXPECT_EQ(convRow[0][0].rfind(R"([{"BGModel*KBMsgListItemModel":")", 0), 0u) << convRow[0][0];
    EXPECT_EQ(convRow[0][1].rfind(R"([{"BGModel*KBMsgListItemModel":")", 0), 0u);
}

TEST_F(KBMSGConversationTest, ConversationRowReadsBackItsMessagesButJsonStaysTheSame) {
    conv->loginState = "10001";
    conv->title = "Bob";
    conv->time = kNowMs;
    conv->lastModel = message("7", kNowMs, "last");
    conv->allItems() = {message("8"), message("9", kNowMs, "it's \"quoted\"")};
    // Taken before the save and compared after it. The two list and description columns exist only
    // in the table, so they must not appear in the JSON, and saving must not change the record.
    JsonValue before = conv->toDictionary();
    EXPECT_FALSE(before.contains("allItems"));
    EXPECT_FALSE(before.contains("description"));
    ASSERT_TRUE(BGStore::shared()->save("10001", conv.get()));
    EXPECT_EQ(conv->toDictionary(), before);

    auto rows = BGStore::shared()->query("10001", KBMSGConversation::classInfo());
    ASSERT_EQ(rows.size(), 1u);
    auto back = std::dynamic_pointer_cast<KBMSGConversation>(rows[0].record);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->title, "Bob");
    ASSERT_TRUE(back->lastModel);
    EXPECT_EQ(back->lastModel->msg, "last");
    EXPECT_EQ(back->lastModel->at_uids, JsonValue::array({"10000001"}));
    auto items = back->messages();
    ASSERT_EQ(ids(items), (std::vector<std::string>{"8", "9"}));
    // The text is a string inside a message that is itself stored as a string in one column, so
    // its quotes are escaped more than once. A level missed on either way would show here.
    EXPECT_EQ(items[1]->msg, "it's \"quoted\"");
    EXPECT_EQ(items[1]->time, kNowMs);
}

TEST_F(KBMSGConversationTest, PagesOfFiftyRowsAreTwentyTwoTwentyOneAndSeven) {
    insertRange(1, 50);
    // With a limit of 22 the first page holds up to 22 rows, and each later one up to 21. Fifty
    // rows therefore split into 29 to 50, 8 to 28 and 1 to 7.
    auto p1 = first(1, 22);
    EXPECT_EQ(p1.ids, range(29, 50)) << "the 22 newest, oldest first";
    EXPECT_TRUE(p1.onMain) << "the page is laid in on the main thread, where allItems lives";
    ASSERT_TRUE(conv->lastModel);
    EXPECT_EQ(conv->lastModel->msg_id, "29");

    auto p2 = more(2, 22);
    EXPECT_TRUE(p2.onMain);
    EXPECT_EQ(p2.ids, range(8, 28));
    EXPECT_EQ(conv->lastModel->msg_id, "8");
    EXPECT_EQ(ids(conv->messages()), p2.ids) << "allItems holds only the last page";

    auto p3 = more(3, 22);
    EXPECT_EQ(p3.ids, range(1, 7));
    EXPECT_EQ(conv->lastModel->msg_id, "8") << "a short page leaves lastModel";
    // lastModel still names "8" here, so a position taken from it alone would read 1 to 7 a second
    // time. The empty page shows that paging does not depend on lastModel alone.
    EXPECT_TRUE(more(4, 22).ids.empty());
}

TEST_F(KBMSGConversationTest, PushesWhilePagingNeitherRepeatNorSkipRows) {
    insertRange(1, 50);
    std::vector<std::string> seen;
    // Pages arrive from new to old, but each is oldest first inside. Putting each one in front
    // keeps seen in time order without sorting or removing duplicates, so a repeated or skipped
    // row fails the last comparison.
    auto add = [&](const std::vector<std::string>& page) {
        seen.insert(seen.begin(), page.begin(), page.end());
    };
    add(first(1, 22).ids);
    int next = 100;
    auto push = [&](int n) {
        for (int i = 0; i < n; ++i) {
            auto id = std::to_string(next++);
            ASSERT_TRUE(conv->insertMessage(*message(id, kNowMs + next)));
        }
    };
    // These rows are newer than everything stored. Skipping 22 rows from the newest would now
    // start page 2 at "33" and give 29 to 33 twice, so the position has to be a fixed row and not
    // a count.
    push(5);
    auto p2 = more(2, 22);
    EXPECT_EQ(p2.ids.size(), 21u);
    add(p2.ids);
    push(30);
    ASSERT_TRUE(conv->deleteMessageWithId("3"));  // a deletion in history does not shift either
    add(more(3, 22).ids);
    EXPECT_TRUE(more(4, 22).ids.empty());
    auto expected = range(1, 50);
    // Index 2 is "3", which was deleted before page 3 reached it.
    expected.erase(expected.begin() + 2);
    EXPECT_EQ(seen, expected);
}

TEST_F(KBMSGConversationTest, EmptyOrMissingTablePagesAreEmpty) {
    auto p = first(1, 22);
    EXPECT_TRUE(p.ids.empty());
    EXPECT_FALSE(conv->lastModel);
    // A further page asked for after an empty first one is empty too, and lastModel stays null
    // throughout.
    EXPECT_TRUE(more(2, 22).ids.empty());
    EXPECT_FALSE(conv->lastModel);
    EXPECT_FALSE(conv->latestMessageFromOthers());
    EXPECT_FALSE(conv->loadMessageWithId("1"));
    // Limits below the minimum read nothing.
    insertRange(1, 3);
    // Three rows are stored by now, so these empty pages come from the arguments and not from a
    // missing table.
    EXPECT_TRUE(first(1, 0).ids.empty());
    EXPECT_TRUE(more(1, 22).ids.empty());
}

TEST_F(KBMSGConversationTest, InsertRefusesAStoredIdAndUpdateKeepsCreateTime) {
    ASSERT_TRUE(conv->insertMessage(*message("1", kNowMs, "original")));
    EXPECT_FALSE(conv->insertMessage(*message("1", kNowMs, "other")));
    EXPECT_EQ(conv->loadMessageWithId("1")->msg, "original");
    auto table = "\"BG_" + std::string(kRoom) + "\"";
    auto before = rawRows("SELECT BG_bg_createTime, BG_bg_updateTime FROM " + table);

    // The clock has to move before the update; otherwise the new update time could equal the old
    // one and the check for a change would fail.
    platform::testing::advance(3);
    auto recalled = message("1", kNowMs, "original");
    recalled->p = "msgRecall";
    recalled->del = "1";
    ASSERT_TRUE(conv->updateMessage(*recalled));
    auto after = rawRows("SELECT BG_bg_createTime, BG_bg_updateTime, BG_p FROM " + table);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0][0], before[0][0]);
    EXPECT_NE(after[0][1], before[0][1]);
    EXPECT_EQ(after[0][2], "msgRecall");
    EXPECT_EQ(conv->loadMessageWithId("1")->del, "1");
}

TEST_F(KBMSGConversationTest, RowIdsAndLookupsByBoundIds) {
    insertRange(1, 5);
    // Removing the newest row frees row id 5, which the next insert takes again: "6" ends up with
    // row id 5. Row ids are therefore no lasting identity for a message.
    ASSERT_TRUE(conv->deleteMessageWithId("5"));
    ASSERT_TRUE(conv->insertMessage(*message("6")));
    auto table = "\"BG_" + std::string(kRoom) + "\"";
    EXPECT_EQ(rawRows("SELECT BG_bg_id FROM " + table + " WHERE BG_msg_id = '1'")[0][0], "1");
    EXPECT_EQ(rawRows("SELECT BG_bg_id FROM " + table + " WHERE BG_msg_id = '6'")[0][0], "5");
    EXPECT_EQ(conv->latestMessageFromOthers()->msg_id, "6");

    // Ids reach the database as values, never as SQL.
    EXPECT_FALSE(conv->loadMessageWithId("1' OR '1'='1"));
    // Deleting an id that matches no row still counts as success. That "2" is still there shows
    // that the text after the quote was not run as a condition.
    EXPECT_TRUE(conv->deleteMessageWithId("x' OR 1=1 --"));
    EXPECT_TRUE(conv->loadMessageWithId("2"));

    // This drops the table itself and not just its rows, and lookups afterwards find nothing
    // instead of failing.
    ASSERT_TRUE(conv->deleteAllMessages());
    EXPECT_FALSE(BGStore::shared()->tableExists("BG_" + std::string(kRoom)));
    EXPECT_FALSE(conv->latestMessageFromOthers());
    // A chat room id outside the table-name pattern touches nothing.
    auto bad = alloc<KBMSGConversation>();
    bad->chatroom = "1\"; DROP TABLE x; --";
    EXPECT_FALSE(bad->insertMessage(*message("1")));
    EXPECT_FALSE(bad->deleteAllMessages());
}

TEST_F(KBMSGConversationTest, HistoryRowsAreStoredOnceEachAndMergedWithoutDuplicates) {
    conv->time = kNowMs;
    insertRange(1, 3);
    auto p = first(1, 22);
    ASSERT_EQ(p.ids, range(1, 3));

    auto row = [](const std::string& id, double time) {
        auto m = message(id, time);
        m->chatroom = "elsewhere";  // the conversation's room wins
        return m;
    };
    // "2" is in allItems already; "0" and "-1" are older history.
    conv->saveDBModelNSArray({row("2", kNowMs - 998000), row("0", kNowMs - 1000000 - 1),
                              row("-1", kNowMs - 1000000 - 2)});
    // "0" and "-1" lie 1 ms and 2 ms further back than 1000 s before kNowMs, while "1" lies 999 s
    // before it, so both go in front, the older one first. "2" keeps its single entry.
    EXPECT_EQ(ids(conv->messages()), (std::vector<std::string>{"-1", "0", "1", "2", "3"}));
    EXPECT_EQ(BGStore::shared()->count("BG_" + std::string(kRoom)), 5);
    auto stored = conv->loadMessageWithId("0");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->chatroom, kRoom);
    // The row's own time would read 09:43, so this label does not come from it; 10:00 is the label
    // of conv->time, set at the top.
    EXPECT_EQ(stored->temptimestr, "10:00");
    // Saving the same rows again replaces them.
    conv->saveDBModelNSArray({row("0", kNowMs - 1000000 - 1)});
    EXPECT_EQ(BGStore::shared()->count("BG_" + std::string(kRoom)), 5);
    EXPECT_EQ(conv->messages().size(), 5u);
}

TEST_F(KBMSGConversationTest, HistoryStoredWhileTheFirstPageIsReadIsKeptOnce) {
    insertRange(1, 5);
    // The chat screen asks for its first page and, before the read has
    // come back, stores a history reply (one row the page may read too).
    bool done = false;
    bool onMain = false;
    std::vector<std::string> delivered;
    conv->loadMessagesPage(1, 22, [&](const auto& list) {
        delivered = ids(list);
        onMain = NSThread::isMainThread();
        done = true;
    });
    // Runs before the callback of the page asked for above. When the page arrives it must be
    // merged with these rows: replacing allItems would lose "0", and appending could list "6"
    // twice.
    conv->saveDBModelNSArray({message("6", kNowMs + 6), message("0", kNowMs - 1.0e9)});
    ASSERT_TRUE(platform::testing::waitFor([&] { return done; }));
    EXPECT_TRUE(onMain);
    // Every message once, oldest first, whichever side saw "6".
    const std::vector<std::string> all{"0", "1", "2", "3", "4", "5", "6"};
    EXPECT_EQ(delivered, all);
    EXPECT_EQ(ids(conv->messages()), all);
    ASSERT_TRUE(conv->lastModel);
    EXPECT_EQ(conv->lastModel->msg_id, "1") << "the page's oldest row";
    // Further pages go on below the oldest row the first page read, by
    // time: "0", stored while the page was read, is older still.
    EXPECT_EQ(more(2, 22).ids, std::vector<std::string>{"0"});
    EXPECT_TRUE(more(3, 22).ids.empty());
}

// Older history stored after newer messages (a page fetched from the
// server while the user pages back) takes its place by time: the first
// page is still the newest, and the pages after it go on back in time.
TEST_F(KBMSGConversationTest, OlderHistoryStoredLaterPagesByTime) {
    // The newer rows go in first, so insertion order and time order disagree. Going by insertion
    // order, the first page would hold 8 to 29 instead of 29 to 50.
    insertRange(30, 50);
    std::vector<Ref<KBMsgListItemModel>> older;
    for (const auto& id : range(1, 29))
        older.push_back(message(id, kNowMs - 1000.0 * (1000 - std::stoi(id))));
    conv->saveDBModelNSArray(older);
    EXPECT_EQ(first(1, 22).ids, range(29, 50));
    EXPECT_EQ(more(2, 22).ids, range(8, 28));
    EXPECT_EQ(more(3, 22).ids, range(1, 7));
    EXPECT_TRUE(more(4, 22).ids.empty());
}

TEST_F(KBMSGConversationTest, SortIsByTimeAndKeepsTheOrderOfEqualTimes) {
    // Two pairs share a time, b and d at 1, c and e at 2. Each pair must keep its order from this
    // list, which an unstable sort would not promise.
    conv->allItems() = {message("a", 3), message("b", 1), message("c", 2), message("d", 1),
                        message("e", 2)};
    conv->sortItemsByDate();
    EXPECT_EQ(ids(conv->messages()), (std::vector<std::string>{"b", "d", "c", "e", "a"}));
}

// Pages merged one after another leave allItems exactly as a full stable
// sort by time would: pages older and newer than the list, times shared
// across pages, rows already listed, a list that was out of order before
// (a push appended out of time), through the synchronous and the queued
// save alike.
TEST_F(KBMSGConversationTest, MergedPagesKeepTheOrderOfAFullStableSort) {
    for (bool queued : {false, true}) {
        SCOPED_TRACE(queued ? "queued" : "synchronous");
        auto c = alloc<KBMSGConversation>();
        // Both passes use the same store, so each needs a room of its own; otherwise the second
        // would start with the first one's rows in its table.
        c->chatroom = queued ? "1000000110000008" : "1000000110000009";
        // The fixed seed gives both passes the same pages and makes a failure repeatable.
        std::mt19937 random(7);
        std::vector<RXListItemRef> reference;
        int next = 0;
        for (int page = 0; page < 40; ++page) {
            if (page == 20) {
                // Out of time: the merge must still end sorted.
                auto late = message("late", 5);
                c->appendItem(late);
                reference.push_back(late);
            }
            std::vector<Ref<KBMsgListItemModel>> rows;
            for (int i = 0; i < 20; ++i) {
                // About one row in five reuses an earlier id, possibly one from the same page. The
                // check on next comes first because the modulo below would otherwise divide by
                // zero.
                const bool again = next > 0 && random() % 5 == 0;
                const std::string id =
                    again ? std::to_string(random() % next) : std::to_string(next++);
                // Only 50 different times for hundreds of rows, so many are shared within and
                // across pages. A reused id usually gets a new time as well, which must not move
                // the entry already listed.
                rows.push_back(message(id, double(random() % 50)));
            }
            for (const auto& r : rows) {
                auto listed = std::find_if(reference.begin(), reference.end(), [&](const auto& e) {
                    return e->uniqueID() == r->uniqueID();
                });
                // The first entry with an id wins and a later one is ignored, even if its time
                // differs. New rows go at the end, so after the stable sort they follow older
                // entries of equal time.
                if (listed == reference.end()) reference.push_back(r);
            }
            std::stable_sort(reference.begin(), reference.end(), [](const auto& a, const auto& b) {
                auto time = [](const RXListItemRef& e) {
                    return *std::dynamic_pointer_cast<KBMsgListItemModel>(e)->time;
                };
                return time(a) < time(b);
            });
            if (queued) {
                bool done = false;
                c->saveDBModelNSArrayAsync(rows, [&](bool ok) {
                    EXPECT_TRUE(ok);
                    done = true;
                });
                ASSERT_TRUE(platform::testing::waitFor([&] { return done; }));
            } else {
                c->saveDBModelNSArray(rows);
            }
            std::vector<std::string> want;
            for (const auto& e : reference) want.push_back(*e->uniqueID());
            // Compared after every page, so a failure names the first merge that went wrong
            // instead of only the final state.
            ASSERT_EQ(ids(c->messages()), want) << "page " << page;
        }
    }
}

TEST_F(KBMSGConversationTest, TimeStrAndIdentity) {
    // A negative time has no label, while a missing one counts as 0. kNowMs - 999 is 09:59:59.001
    // and must not round up to 10:00. 9.3e18 lies just above the largest 64-bit signed integer,
    // about 9.22e18, where converting the double would be undefined.
    struct Case {
        std::optional<double> time;
        std::string label;
    } cases[] = {
        {-1, ""},
        // Without a time, the label of time 0 (08:00 on 1 January 1970 in the
        // harness's zone).
        {std::nullopt, "70-1-01 08:00"},
        {0, "70-1-01 08:00"},
        {kNowMs, "10:00"},
        {kNowMs - 86400000.0, "昨天 10:00"},
        {kNowMs - 999.0, "09:59"},  // the fraction of a second counts
        // Stamps from a reply outside any clock's range get no label either.
        {-1e300, ""},
        {1e300, ""},
        {9.3e18, ""},
    };
    for (const auto& c : cases) {
        conv->time = c.time;
        EXPECT_EQ(conv->timeStr(), c.label) << c.time.value_or(0);
    }
    EXPECT_EQ(conv->uniqueID(), kRoom);
    EXPECT_EQ(conv->messageTableName(), std::string("BG_") + kRoom);
    // The conversation has no account id set in this test, so zvid() must take it from the
    // signed-in session.
    RXLogonSingleton::shared()->setZv_id(std::string("10001"));
    EXPECT_EQ(conv->zvid(), "10001");
}

}  // namespace
