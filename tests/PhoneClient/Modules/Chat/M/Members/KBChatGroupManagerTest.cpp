// The group-member store against a real database file in the test's home:
// saving replaces a room's table, loading replaces the loaded list, the
// lookups, and the synchronous table changes.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Kits/Logging/LogCapture.h"
#include "PhoneClient/Modules/Chat/M/Members/KBChatGroupManager.h"
#include "PhoneClient/Modules/Chat/M/Members/ZVGroupItemsDatModel.h"
#include "PhoneClient/Modules/Chat/M/Store/BGStore.h"
#include "Testing/Harness.h"

namespace {

using chat::store::BGStore;

constexpr const char* kRoom = "2000000001";
constexpr const char* kLoadLine = "从数据库中加载会话";

Ref<ZVGroupItemsDatModel> member(const std::string& id, const std::string& name,
                                 RXText alias = std::nullopt, RXText role = std::string("3")) {
    auto m = alloc<ZVGroupItemsDatModel>();
    m->user_id = id;
    m->user_name = name;
    m->user_alias = std::move(alias);
    m->role = std::move(role);
    m->member_alias = "in-group-" + name;
    return m;
}

// Rows of a read-only statement on the database file, as text.
std::vector<std::vector<std::string>> rawRows(const std::string& sql) {
    std::vector<std::vector<std::string>> out;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(BGStore::defaultPath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK) {
        sqlite3_close(db);
        return out;
    }
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK) {
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                auto* text = sqlite3_column_text(stmt, i);
                row.push_back(text ? reinterpret_cast<const char*>(text) : "");
            }
            out.push_back(std::move(row));
        }
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return out;
}

class KBChatGroupManagerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        store = BGStore::open(BGStore::defaultPath());
        ASSERT_NE(store, nullptr);
        manager->setStore(store);
    }

    // User ids of the loaded members, in order.
    std::vector<std::string> loaded() const {
        std::vector<std::string> out;
        for (const auto& item : manager->allItems()) out.push_back(item->uniqueID().value_or("?"));
        return out;
    }
    // User ids stored in the room's table, in row order.
    std::vector<std::string> stored(const std::string& room = kRoom) const {
        std::vector<std::string> out;
        for (const auto& row :
             store->query(KBChatGroupManager::tableName(room), ZVGroupItemsDatModel::classInfo())) {
            auto m = std::dynamic_pointer_cast<ZVGroupItemsDatModel>(row.record);
            out.push_back(m && m->user_id ? *m->user_id : "?");
        }
        return out;
    }
    size_t countLines() const {
        auto infos = log.texts(kits::LogFlag::Info);
        return size_t(std::count_if(infos.begin(), infos.end(), [](const std::string& t) {
            return t.rfind("获取群组数据", 0) == 0;
        }));
    }
    void loadAndSettle(const std::string& room = kRoom) {
        manager->getAllGroupmembersFromDBforChatRoom(room);
        platform::testing::runUntilIdle();
    }

    platform::testing::Harness harness;
    kits::testing::LogCapture log;
    std::shared_ptr<BGStore> store;
    Ref<KBChatGroupManager> manager = KBChatGroupManager::sharedManager();
};

TEST_F(KBChatGroupManagerTest, SavedMembersLoadBackIntoTheRoomsOwnTable) {
    EXPECT_EQ(KBChatGroupManager::sharedManager(), manager);
    manager->saveDBModelNSArray({member("10000001", "Alice", std::nullopt, std::string("1")),
                                 member("10000002", "Bob"), member("10000003", "Carol")},
                                kRoom);
    EXPECT_EQ(manager->chatroom(), kRoom);
    // The saved list is the loaded list at once.
    EXPECT_EQ(loaded(), (std::vector<std::string>{"10000001", "10000002", "10000003"}));

    manager->clearSql();
    loadAndSettle();
    EXPECT_EQ(loaded(), (std::vector<std::string>{"10000001", "10000002", "10000003"}));
    EXPECT_TRUE(store->tableExists("Member2000000001"));
    auto first = std::dynamic_pointer_cast<ZVGroupItemsDatModel>(manager->allItems().front());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->member_alias, "in-group-Alice");
    EXPECT_EQ(first->role, "1");

    auto infos = log.texts(kits::LogFlag::Info);
    EXPECT_NE(std::find(infos.begin(), infos.end(), kLoadLine), infos.end());
    EXPECT_NE(std::find(infos.begin(), infos.end(), "获取群组数据3个"), infos.end());
}

TEST_F(KBChatGroupManagerTest, SavingAgainReplacesTheWholeTable) {
    manager->saveDBModelNSArray({member("A", "a"), member("B", "b"), member("C", "c")}, kRoom);
    manager->saveDBModelNSArray({member("A", "a2"), member("B", "b")}, kRoom);
    platform::testing::runUntilIdle();
    EXPECT_EQ(stored(), (std::vector<std::string>{"A", "B"}));

    // Another room's table is its own.
    manager->saveDBModelNSArray({member("Z", "z")}, "2000000002");
    platform::testing::runUntilIdle();
    EXPECT_EQ(stored(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(stored("2000000002"), (std::vector<std::string>{"Z"}));
}

TEST_F(KBChatGroupManagerTest, LoadingTwiceListsEveryMemberOnce) {
    manager->saveDBModelNSArray({member("A", "a"), member("B", "b")}, kRoom);
    loadAndSettle();
    loadAndSettle();
    EXPECT_EQ(loaded(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(countLines(), 2u);
}

TEST_F(KBChatGroupManagerTest, MissingOrEmptyTableLeavesTheListAsItWas) {
    manager->saveDBModelNSArray({member("A", "a")}, kRoom);
    loadAndSettle();
    ASSERT_EQ(loaded(), std::vector<std::string>{"A"});
    log.clear();

    loadAndSettle("2000000099");  // never saved: no table
    EXPECT_EQ(loaded(), std::vector<std::string>{"A"});

    manager->saveDBModelNSArray({}, "2000000098");  // a table with no rows
    EXPECT_TRUE(manager->allItems().empty());       // ... and a group with none
    loadAndSettle();
    ASSERT_EQ(loaded(), std::vector<std::string>{"A"});
    log.clear();
    loadAndSettle("2000000098");
    EXPECT_EQ(loaded(), std::vector<std::string>{"A"});
    EXPECT_EQ(countLines(), 0u);
}

// The first visit to a group after a fresh sign-in: its table is still
// empty when the chat opens, and the member list arrives from the service
// afterwards. The names must be known as soon as that list is saved, not
// only after the next visit loads the table.
TEST_F(KBChatGroupManagerTest, SavedMembersAnswerLookupsAtOnce) {
    manager->getAllGroupmembersFromDBforChatRoom(kRoom);  // nothing stored yet
    platform::testing::runUntilIdle();
    ASSERT_TRUE(manager->allItems().empty());
    ASSERT_EQ(manager->getUserNameForUserID("10000007"), std::nullopt);

    manager->saveDBModelNSArray({member("10000007", "Grace", std::string("小葛")),
                                 member("10000006", "Frank", std::nullopt, std::string("1"))},
                                kRoom);
    EXPECT_EQ(manager->getUserNameForUserID("10000007"), "小葛");
    EXPECT_EQ(manager->getUserNameForUserID("10000006"), "Frank");
    EXPECT_EQ(manager->groupUserLevelForUserId("10000006"), "1");

    // A load started before a save reads the older rows; when they arrive
    // they must not replace the newer list.
    manager->getAllGroupmembersFromDBforChatRoom(kRoom);
    manager->saveDBModelNSArray({member("10000007", "Grace", std::string("阿葛"))}, kRoom);
    platform::testing::runUntilIdle();
    EXPECT_EQ(loaded(), std::vector<std::string>{"10000007"});
    EXPECT_EQ(manager->getUserNameForUserID("10000007"), "阿葛");
    EXPECT_EQ(stored(), std::vector<std::string>{"10000007"});

    // A save of another room's members replaces the list: the lookups
    // serve the chat saved or opened last.
    manager->saveDBModelNSArray({member("B", "Bob")}, "2000000002");
    EXPECT_EQ(loaded(), std::vector<std::string>{"B"});
    EXPECT_EQ(manager->getUserNameForUserID("10000007"), std::nullopt);
}

TEST_F(KBChatGroupManagerTest, ALoadThatFinishesAfterTheChatClosedIsDropped) {
    manager->saveDBModelNSArray({member("A", "a")}, kRoom);
    manager->getAllGroupmembersFromDBforChatRoom(kRoom);
    manager->clearSql();  // the screen closes before the rows arrive
    platform::testing::runUntilIdle();
    EXPECT_TRUE(manager->allItems().empty());

    // Likewise when another room was opened meanwhile.
    manager->getAllGroupmembersFromDBforChatRoom(kRoom);
    manager->getAllGroupmembersFromDBforChatRoom("2000000099");
    platform::testing::runUntilIdle();
    EXPECT_TRUE(manager->allItems().empty());
    EXPECT_EQ(manager->chatroom(), "2000000099");
}

TEST_F(KBChatGroupManagerTest, LookupsAnswerFromTheFirstLoadedMember) {
    manager->saveDBModelNSArray({member("A", "Ann", std::string("Annie"), std::string("1")),
                                 member("B", "Bob", std::string(""), std::string("2")),
                                 member("C", "Cy", std::nullopt, std::nullopt)},
                                kRoom);
    loadAndSettle();

    struct Case {
        std::string id;
        std::optional<std::string> name;
        std::optional<std::string> level;
    };
    const std::vector<Case> cases = {
        {"A", "Annie", "1"},                // a remark wins
        {"B", "Bob", "2"},                  // an empty remark falls back to the nickname
        {"C", "Cy", std::nullopt},          // no role stored
        {"D", std::nullopt, std::nullopt},  // not a member
        {"", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(manager->getUserNameForUserID(c.id), c.name);
        EXPECT_EQ(manager->groupUserLevelForUserId(c.id), c.level);
    }

    manager->clearSql();
    EXPECT_EQ(manager->chatroom(), "");
    EXPECT_TRUE(manager->allItems().empty());
    EXPECT_EQ(manager->getUserNameForUserID("A"), std::nullopt);
    EXPECT_EQ(manager->groupUserLevelForUserId("A"), std::nullopt);
    EXPECT_TRUE(store->tableExists("Member2000000001"));  // the table stays
}

TEST_F(KBChatGroupManagerTest, SynchronousChangesWorkOnTheCurrentRoomsTable) {
    manager->saveDBModelNSArray({member("A", "a"), member("B", "b")}, kRoom);
    platform::testing::runUntilIdle();

    // A new member is added; a known one is updated in place.
    EXPECT_TRUE(manager->updateMember(member("C", "c")));
    EXPECT_TRUE(manager->updateMember(member("A", "a", std::nullopt, std::string("2"))));
    EXPECT_EQ(stored(), (std::vector<std::string>{"A", "B", "C"}));
    loadAndSettle();
    EXPECT_EQ(manager->groupUserLevelForUserId("A"), "2");

    // The id is a bound value: a crafted id matches no row.
    EXPECT_TRUE(manager->deleteMember(member("x' OR '1'='1", "evil")));
    EXPECT_EQ(stored(), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_TRUE(manager->deleteMember(member("B", "b")));
    EXPECT_EQ(stored(), (std::vector<std::string>{"A", "C"}));
    EXPECT_FALSE(manager->deleteMember(nullptr));

    EXPECT_TRUE(manager->deleteALL());
    EXPECT_FALSE(store->tableExists("Member2000000001"));
}

TEST_F(KBChatGroupManagerTest, RoomIdsOutsideThePatternTouchNoTable) {
    const std::string evil = "1\"; DROP TABLE \"Member2000000001";
    manager->saveDBModelNSArray({member("A", "a")}, kRoom);
    manager->saveDBModelNSArray({member("X", "x")}, evil);
    loadAndSettle(evil);
    EXPECT_TRUE(manager->allItems().empty());
    EXPECT_EQ(stored(), std::vector<std::string>{"A"});
    EXPECT_FALSE(manager->updateMember(member("Y", "y")));
    EXPECT_FALSE(log.texts(kits::LogFlag::Error).empty());
}

TEST_F(KBChatGroupManagerTest, MemberTableHasTheStoredLayout) {
    manager->saveDBModelNSArray({member("A", "a"), member("B", "b")}, kRoom);
    platform::testing::runUntilIdle();

    std::vector<std::pair<std::string, std::string>> columns;
    for (auto& r : rawRows("PRAGMA table_info(\"Member2000000001\")")) {
        std::string type = r[2];  // SQLite reports declared types in capitals
        std::transform(type.begin(), type.end(), type.begin(), ::tolower);
        columns.emplace_back(r[1], type);
    }
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"BG_bg_id", "integer"},     {"BG_bg_createTime", "text"}, {"BG_bg_updateTime", "text"},
        {"BG_member_alias", "text"}, {"BG_role", "text"},          {"BG_user_id", "text"},
        {"BG_user_name", "text"},    {"BG_zv_id", "text"},         {"BG_user_alias", "text"},
        {"BG_user_image", "text"},   {"BG_is_mute", "text"},       {"BG_is_top", "text"},
        {"BG_status", "text"},       {"BG_name", "text"},          {"BG_isSelected", "text"},
        {"BG_markAr", "text"},       {"BG_noChoose", "text"},      {"BG_is_blacklist", "text"},
        {"BG_description", "text"},
    };
    EXPECT_EQ(columns, expected);

    auto sql = rawRows("SELECT sql FROM sqlite_master WHERE name = 'Member2000000001'");
    ASSERT_EQ(sql.size(), 1u);
    EXPECT_NE(sql[0][0].find("\"BG_bg_id\" integer primary key autoincrement"), std::string::npos)
        << sql[0][0];
    EXPECT_NE(sql[0][0].find("\"BG_user_id\" text unique"), std::string::npos) << sql[0][0];
    // Row ids count from 1 in a new table.
    auto ids = rawRows("SELECT BG_bg_id, BG_user_id FROM \"Member2000000001\" ORDER BY BG_bg_id");
    EXPECT_EQ(ids, (std::vector<std::vector<std::string>>{{"1", "A"}, {"2", "B"}}));
}

}  // namespace
