// The history search over real message tables: prefix matching with the
// database's LIKE (ASCII case folded, "%" and "_" literal), one row per
// conversation that matched, the texts of one and of several matches, and
// the completion on the main thread.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>

#include "Core/MainThread.h"
#include "PhoneClient/Modules/Chat/M/Conversations/ConversationTestKit.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBChatManager.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBMessageSearchResultModel.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBChatBaseMessage.h"
#include "PhoneClient/Modules/Chat/M/Store/BGStore.h"
#include "Testing/Harness.h"

namespace {

using convtest::conversation;

// Room ids differ per test so rows of one test never meet another.
std::string freshRoom(const std::string& tag) {
    static int next = 0;
    return "S" + std::to_string(next++) + tag;
}

struct Outcome {
    int calls = 0;
    bool onMain = false;
    std::vector<Ref<KBMessageSearchResultModel>> rows;
    // The rows by title (reads finish in any order).
    std::map<std::string, Ref<KBMessageSearchResultModel>> byTitle() const {
        std::map<std::string, Ref<KBMessageSearchResultModel>> out;
        for (const auto& r : rows) out[r->title] = r;
        return out;
    }
};

class KBChatSearchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        convtest::signIn("M7000001", std::string("M7000001"), "10000005");
        manager = KBChatManager::sharedManager();
    }
    // A listed conversation titled `title` whose table holds `texts`.
    std::string room(const std::string& title, const std::vector<std::string>& texts,
                     RXText peer = std::nullopt) {
        const std::string id = freshRoom(title);
        auto c = conversation(id, 1);
        c->title = title;
        c->mapping_key = std::move(peer);
        manager->appendItem(c);
        convtest::storeTexts(id, texts);
        return id;
    }
    Outcome search(const std::string& keyword) {
        Outcome o;
        manager->searchChatHistoryWithKeyword(
            keyword, [&](const std::vector<Ref<KBMessageSearchResultModel>>& rows) {
                ++o.calls;
                o.onMain = platform::isMainThread();
                o.rows = rows;
            });
        platform::testing::runUntilIdle();
        return o;
    }

    platform::testing::Harness harness;
    Ref<KBChatManager> manager;
};

TEST_F(KBChatSearchTest, PrefixMatchesIgnoreAsciiCaseAndTakeWildcardsLiterally) {
    room("letters", {"abc", "ABC", "cab", "Abx"});
    room("percent", {"50% off", "500 items", "50 percent"});
    room("underscore", {"a_b", "axb", "a\\b", "a\\xb"});
    room("han", {"你好世界", "世界你好"});
    room("none", {"zzz"});
    struct Case {
        std::string keyword;
        std::map<std::string, std::string> texts;  // title -> text; "" for one match
    };
    const Case cases[] = {
        {"ab", {{"letters", "共3条 包含ab"}}},  // abc, ABC and Abx, not cab
        {"ABC", {{"letters", "共2条 包含ABC"}}},
        {"50%", {{"percent", ""}}},  // only "50% off"
        {"50", {{"percent", "共3条 包含50"}}},
        {"a_", {{"underscore", ""}}},                // "_" matches only itself
        {"a\\", {{"underscore", "共2条 包含a\\"}}},  // the escape character too
        {"你好", {{"han", ""}}},
        {"q", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keyword);
        auto o = search(c.keyword);
        ASSERT_EQ(o.calls, 1);
        EXPECT_TRUE(o.onMain);
        auto found = o.byTitle();
        ASSERT_EQ(found.size(), c.texts.size());
        for (const auto& [title, text] : c.texts) {
            ASSERT_TRUE(found.count(title)) << title;
            const auto& row = found[title];
            ASSERT_NE(row->message, nullptr);
            if (text.empty()) {
                // One match: its date, then what it says.
                EXPECT_FALSE(row->message->getDateStr().empty());
                EXPECT_EQ(row->text, row->message->getDateStr() + " 包含" + row->message->content);
            } else {
                EXPECT_EQ(row->text, text);
            }
        }
    }
}

TEST_F(KBChatSearchTest, OneMatchShowsTheMessageAndSeveralShowTheFirst) {
    room("solo", {"hello there", "bye"}, std::string("10000002"));
    room("many", {"xx", "hello one", "hello two"});
    auto o = search("hello");
    ASSERT_EQ(o.rows.size(), 2u);
    auto found = o.byTitle();
    auto solo = found["solo"];
    EXPECT_EQ(solo->userID, "10000002");
    EXPECT_EQ(solo->message->content, "hello there");
    EXPECT_EQ(solo->message->msgID, "1");
    EXPECT_EQ(solo->text, solo->message->getDateStr() + " 包含hello there");
    auto many = found["many"];
    EXPECT_EQ(many->userID, "");
    EXPECT_EQ(many->text, "共2条 包含hello");
    EXPECT_EQ(many->message->content, "hello one");  // the first in table order
}

TEST_F(KBChatSearchTest, EmptyListCompletesOnMainWithNothing) {
    manager->removeAllItems();
    int calls = 0;
    bool onMain = false;
    size_t count = 99;
    manager->searchChatHistoryWithKeyword("ab", [&](const auto& rows) {
        ++calls;
        onMain = platform::isMainThread();
        count = rows.size();
    });
    EXPECT_EQ(calls, 0);  // queued on the main queue, not called in place
    platform::testing::runUntilIdle();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(onMain);
    EXPECT_EQ(count, 0u);
}

TEST_F(KBChatSearchTest, RoomsWithoutTablesOrWithRefusedNamesFindNothing) {
    room("real", {"ab1"});
    manager->appendItem(conversation("never-stored", 1));
    manager->appendItem(conversation("bad room;--", 1));
    auto o = search("ab");
    ASSERT_EQ(o.calls, 1);
    ASSERT_EQ(o.rows.size(), 1u);
    EXPECT_EQ(o.rows.front()->title, "real");
}

TEST_F(KBChatSearchTest, SearchesDoNotShareResults) {
    room("one", {"alpha"});
    room("two", {"beta"});
    Outcome a, b;
    manager->searchChatHistoryWithKeyword("al", [&](const auto& rows) {
        ++a.calls;
        a.rows = rows;
    });
    manager->searchChatHistoryWithKeyword("be", [&](const auto& rows) {
        ++b.calls;
        b.rows = rows;
    });
    platform::testing::runUntilIdle();
    ASSERT_EQ(a.calls, 1);
    ASSERT_EQ(b.calls, 1);
    ASSERT_EQ(a.rows.size(), 1u);
    ASSERT_EQ(b.rows.size(), 1u);
    EXPECT_EQ(a.rows.front()->title, "one");
    EXPECT_EQ(b.rows.front()->title, "two");
}

TEST_F(KBChatSearchTest, LaterSearchesSeeMessagesStoredSinceTheFirst) {
    const std::string id = room("growing", {"keep 1"});
    ASSERT_EQ(search("keep").rows.size(), 1u);
    // More rows, and then a whole new table, after the first search.
    convtest::storeTexts(id, {"keep 1", "keep 2", "keep 3"}, 1767225700000.0);
    room("late", {"keep late"});
    auto o = search("keep");
    auto found = o.byTitle();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found["growing"]->text, "共3条 包含keep");
    EXPECT_EQ(found["late"]->message->content, "keep late");
}

TEST_F(KBChatSearchTest, PreparedSearchIsReadyOnMainAndFindsRows) {
    room("ready", {"prepared text"});
    int calls = 0;
    bool onMain = false;
    manager->prepareSearch([&] {
        ++calls;
        onMain = platform::isMainThread();
    });
    platform::testing::runUntilIdle();
    ASSERT_TRUE(platform::testing::waitFor([&] { return calls == 1; }));
    EXPECT_TRUE(onMain);
    EXPECT_EQ(search("prep").rows.size(), 1u);
}

// Right after a first launch the database file may not exist yet: getting
// the search ready then neither opens the store nor waits for it on the
// main thread, and a search once the store is there finds its rows.
TEST_F(KBChatSearchTest, PreparingBeforeTheDatabaseExistsLeavesTheStoreAlone) {
    ASSERT_FALSE(std::filesystem::exists(chat::store::BGStore::defaultPath()));
    std::vector<std::string> uses;
    chat::store::BGStore::setMainThreadUseHook([&](const char* what) { uses.emplace_back(what); });
    int calls = 0;
    manager->prepareSearch([&] { ++calls; });
    platform::testing::runUntilIdle();
    ASSERT_TRUE(platform::testing::waitFor([&] { return calls == 1; }));
    chat::store::BGStore::setMainThreadUseHook({});
    EXPECT_TRUE(uses.empty()) << uses.front();
    EXPECT_FALSE(chat::store::BGStore::sharedIsOpen());

    room("first", {"first words"});
    EXPECT_EQ(search("first").rows.size(), 1u);
}

// A store written before the one search index (a case-folding index per
// room) gives the same rows before its upgrade, through each room's own
// read, and after it, through the index.
TEST_F(KBChatSearchTest, AStoreOfTheEarlierLayoutFindsTheSameBeforeAndAfterItsUpgrade) {
    const std::string a = room("mixed", {"Hello", "hello world", "HELLO 50%", "50% off", "a_b",
                                         "中文消息", "😀 smile", "axb"});
    const std::string b = room("other", {"hello again", "50_50", "中"});
    const std::vector<std::string> keywords = {"hello", "HeLLo", "50%", "50_", "a_",
                                               "中",    "😀",     "h",   "zzz"};
    auto results = [&] {
        std::map<std::string, std::map<std::string, std::string>> out;
        for (const auto& k : keywords) {
            out[k];
            for (const auto& [title, row] : search(k).byTitle()) out[k][title] = row->text;
        }
        return out;
    };
    const auto written = results();
    EXPECT_EQ(written.at("hello").at("mixed"), "共3条 包含hello");
    EXPECT_NE(written.at("50_").at("other").find("包含50_50"), std::string::npos);

    chat::store::BGStore::closeShared();
    platform::testing::runUntilIdle();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(chat::store::BGStore::defaultPath().c_str(), &db), SQLITE_OK);
    std::string sql = "DROP TABLE \"bg.search\"; DROP TABLE \"bg.search.tables\";";
    for (const auto& id : {a, b})
        sql += "CREATE INDEX \"BG_" + id + ".bg_nocase_msg\" ON \"BG_" + id +
               "\" (BG_msg COLLATE NOCASE);";
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    EXPECT_EQ(results(), written);

    std::atomic<int> upgraded{-1};
    chat::store::BGStore::shared()->upgradeSearchIndexAsync([&](bool ok) { upgraded = ok; });
    ASSERT_TRUE(platform::testing::waitFor([&] { return upgraded.load() != -1; }));
    EXPECT_EQ(upgraded.load(), 1);
    EXPECT_EQ(results(), written);
}

TEST(KBMessageSearchResultModelTest, InitWithMessageTakesTitleAndContent) {
    EXPECT_EQ(KBMessageSearchResultModel::initWithMessage(nullptr), nullptr);
    auto m = alloc<KBChatBaseMessage>();
    m->title = "Team";
    m->content = "hello";
    auto row = KBMessageSearchResultModel::initWithMessage(m);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->message, m);
    EXPECT_EQ(row->title, "Team");
    EXPECT_EQ(row->text, "hello");
    EXPECT_EQ(row->userID, "");
}

}  // namespace
