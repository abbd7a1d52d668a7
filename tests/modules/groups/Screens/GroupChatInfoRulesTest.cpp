// The information screen's rows and its mute and top switches against the
// local service host, signed in as Dave: what shows to whom, the rows'
// heights, and flags that are stored only once the server agreed.
#include <cmath>
#include <memory>

#include "PhoneClient/Modules/Chat/M/Contacts/ZVGroupListModel.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBChatManager.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBMSGConversation.h"
#include "Vessa/Networking/Session/KBAccountGetModel.h"
#include "app/Tools/ZVStringTools.h"
#include "modules/groups/Screens/ZVGroupAccountFlags.h"
#include "modules/groups/Screens/ZVGroupMaterialRules.h"
#include "tests/modules/me/MeFixture.h"

namespace groupsinfotest {
namespace {

TEST(GroupChatInfoRules, RowsShowByRoleAndShareFlag) {
    struct Case {
        bool manager;
        const char* share;
        bool shareRow, manageRow;
    } cases[] = {
        {false, "0", false, false}, {false, "", false, false}, {false, "1", true, false},
        {true, "0", true, true},    {true, "1", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.manager ? "manager " : "member ") + c.share);
        EXPECT_EQ(zvGroupMaterialRowShown(0, 0, c.manager, c.share), c.shareRow);
        EXPECT_EQ(zvGroupMaterialRowShown(0, 2, c.manager, c.share), c.manageRow);
        // Hidden rows keep their place: 0 high, no title.
        EXPECT_EQ(zvGroupMaterialTitle(0, 0, c.shareRow), c.shareRow ? "群共享连接" : "");
        EXPECT_EQ(zvGroupMaterialHeight(0, 2, c.manageRow, "", 375), c.manageRow ? 43 : 0);
        for (int row : {1, 3, 4}) EXPECT_TRUE(zvGroupMaterialRowShown(0, row, c.manager, c.share));
    }
    EXPECT_EQ(zvGroupMaterialTitle(1, 1, true), "消息免打扰");
    EXPECT_EQ(zvGroupMaterialTitle(1, 2, true), "置顶聊天");
    EXPECT_EQ(zvGroupMaterialTitle(2, 0, true), "清空聊天记录");
    EXPECT_EQ(zvGroupMaterialTitle(2, 1, true), "");
    EXPECT_EQ(zvGroupMaterialText(false, std::nullopt), "");
    EXPECT_EQ(zvGroupMaterialText(true, std::nullopt), "暂无数据");
    EXPECT_EQ(zvGroupMaterialText(true, std::string()), "暂无数据");
    EXPECT_EQ(zvGroupMaterialText(true, std::string("周六集合")), "周六集合");
}

// Every character 10 wide, 15 high a line: lines wrap at the width.
class FixedMeasurer : public ZVTextMeasurer {
  public:
    ZVTextSize boundingSize(const std::string& text, double, double maxWidth,
                            double) override {
        const double width = 10.0 * text.size();
        if (maxWidth <= 0 || width <= maxWidth) return {width, 15};
        const double lines = std::ceil(width / maxWidth);
        return {maxWidth, 15 * lines};
    }
};

// The measurer lives in the test's own runtime.
class GroupChatInfoHeights : public metest::MeTest {};

TEST_F(GroupChatInfoHeights, TextRowsSizeToTheirText) {
    setZVTextMeasurer(std::make_shared<FixedMeasurer>());
    // 345 available at 375: 34 characters fit one line, 35 do not.
    EXPECT_EQ(zvGroupMaterialHeight(0, 3, true, std::string(34, 'a'), 375), 65);
    EXPECT_EQ(zvGroupMaterialHeight(0, 4, true, std::string(35, 'a'), 375), 30 + 54);
    EXPECT_EQ(zvGroupMaterialHeight(0, 3, true, std::string(200, 'a'), 375), 15 * 6 + 54);
    EXPECT_EQ(zvGroupMaterialHeight(1, 0, true, std::string(200, 'a'), 375), 43);
}

constexpr const char* kDave = "10000004";
constexpr const char* kHike = "2000000002";
constexpr const char* kBooks = "2000000003";
constexpr const char* kFlags = "/api/srvc/v1/accountGroupUpdate";

devhost::Json flagsSeed() {
    return devhost::Json::parse(R"({
    "version": 1,
    "settings": {"random_header": "a0123456789"},
    "users": [
      {"user_id": "10000004", "zv_id": "M000000004", "user_name": "Dave"},
      {"user_id": "10000005", "zv_id": "M000000005", "user_name": "Eve"}
    ],
    "groups": [
      {"group_id": "2000000002", "group_no": "600002", "group_name": "周末徒步",
       "members": [{"user_id": "10000004", "role": "1"}, {"user_id": "10000005", "role": "2"}]},
      {"group_id": "2000000003", "group_no": "600003", "group_name": "读书会",
       "members": [{"user_id": "10000005", "role": "1"}, {"user_id": "10000004", "role": "3"}]}
    ]
  })");
}

class GroupSwitchTest : public metest::MeTest {
  protected:
    void SetUp() override {
        startHost(flagsSeed());
        auto own = alloc<KBAccountGetModel>();
        own->user_id = std::string(kDave);
        own->user_name = std::string("Dave");
        own->zv_id = std::string("M000000004");
        own->saveData();
        startWindow();
    }
    // Only the hike group is cached.
    void cacheHike(const std::string& mute, const std::string& top) {
        auto list = alloc<ZVGroupListArarryModel>();
        auto g = alloc<ZVGroupListModel>();
        g->group_id = std::string(kHike);
        g->group_name = std::string("周末徒步");
        g->status = std::string("1");
        g->is_mute = mute;
        g->is_top = top;
        list->dataAr.push_back(g);
        list->saveData();
    }
    std::string cached(const std::string& groupId, bool mute) {
        if (auto list = ZVGroupListArarryModel::getData())
            for (const auto& g : list->dataAr)
                if (g->group_id == groupId) return (mute ? g->is_mute : g->is_top).value_or("");
        return "<none>";
    }
    std::pair<std::string, std::string> hostFlags(const std::string& groupId) {
        std::pair<std::string, std::string> out;
        server_->withState([&](devhost::State& s) {
            if (auto m = s.member(groupId, kDave)) out = {m->is_mute, m->is_top};
        });
        return out;
    }
    // Sends the flags and answers what `done` got.
    std::optional<bool> send(const std::string& groupId, const std::string& mute,
                             const std::string& top) {
        std::optional<bool> got;
        zvGroupSendAccountFlags(groupId, mute, top, window, [&](bool ok) { got = ok; });
        waitUntil([&] {
            settle(0.05);
            return got.has_value();
        });
        return got;
    }
};

TEST_F(GroupSwitchTest, FlagsAreStoredOnlyOnceTheServerAgreed) {
    cacheHike("0", "0");
    auto manager = KBChatManager::sharedManager();
    auto conversation = KBMSGConversation::conversationWithTarget(kHike);
    manager->allItems().push_back(conversation);
    ASSERT_TRUE(manager->updateConversation(conversation));

    // Accepted: the host, the cached record and the stored conversation.
    EXPECT_EQ(send(kHike, "1", "0"), true);
    EXPECT_EQ(hostFlags(kHike), std::make_pair(std::string("1"), std::string("0")));
    EXPECT_EQ(cached(kHike, true), "1");
    auto stored = manager->getConversationForChatRoom(kHike);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->is_mute, "1");
    EXPECT_EQ(stored->is_top, "0");

    // Refused: nothing changes anywhere and the reason shows.
    fault(kFlags, {{"reply", {{"s", "-1"}, {"m", "noPermission"}}}});
    EXPECT_EQ(send(kHike, "1", "1"), false);
    EXPECT_TRUE(waitUntil([&] {
        settle(0.05);
        return shows("noPermission");
    }));
    EXPECT_EQ(hostFlags(kHike).second, "0");
    EXPECT_EQ(cached(kHike, false), "0");
    EXPECT_EQ(manager->getConversationForChatRoom(kHike)->is_top, "0");
    settle(2.5);

    // Dropped on the way: no reply, nothing stored.
    fault(kFlags, {{"drop", "before_reply"}});
    EXPECT_EQ(send(kHike, "0", "1"), false);
    EXPECT_EQ(cached(kHike, true), "1");
    EXPECT_EQ(cached(kHike, false), "0");
    settle(2.5);

    // A list saved meanwhile by a re-sync is kept: only this group's flags
    // are written into the list as it is at the reply.
    cacheHike("1", "0");
    {
        auto list = ZVGroupListArarryModel::getData();
        auto books = alloc<ZVGroupListModel>();
        books->group_id = std::string(kBooks);
        books->status = std::string("1");
        list->dataAr.push_back(books);
        list->saveData();
    }
    EXPECT_EQ(send(kHike, "1", "1"), true);
    EXPECT_EQ(cached(kHike, false), "1");
    EXPECT_EQ(cached(kBooks, false), "");
}

TEST_F(GroupSwitchTest, AGroupWithoutACachedRecordSendsTheSwitchesAsShown) {
    // No cached record of "读书会": both flags go as the switches show them,
    // and no record is made up in the cache.
    cacheHike("0", "0");
    EXPECT_EQ(send(kBooks, "0", "1"), true);
    EXPECT_EQ(hostFlags(kBooks), std::make_pair(std::string("0"), std::string("1")));
    EXPECT_EQ(cached(kBooks, true), "<none>");
}

}  // namespace
}  // namespace groupsinfotest
