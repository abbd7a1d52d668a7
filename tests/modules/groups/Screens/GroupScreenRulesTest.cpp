// What the group screens decide before they draw: the member grid for every
// kind of viewer and group size, the owner test, the badges, the guest link
// and the unread recount under bursts of group events.
#include <gtest/gtest.h>

#include "Vessa/Networking/Session/KBAccountGetModel.h"
#include "modules/groups/Screens/ZVGroupBadges.h"
#include "modules/groups/Screens/ZVGroupMemberGrid.h"
#include "modules/groups/Screens/ZVGroupUnreadCounter.h"
#include "tests/e2e/http/E2EFixture.h"

namespace groupstest {
namespace {

Ref<ZVGroupItemsDatModel> member(const std::string& id, std::optional<std::string> role,
                                 const std::string& name = "", const std::string& alias = "") {
    auto m = alloc<ZVGroupItemsDatModel>();
    m->user_id = id;
    m->role = std::move(role);
    m->user_name = name.empty() ? "U" + id : name;
    m->member_alias = alias;
    return m;
}

// A group of `n` members: the owner "1", admins "3" and "2" (in that order
// from the server), the rest ordinary, listed members first so the sort has
// work to do.
std::vector<Ref<ZVGroupItemsDatModel>> group(size_t n) {
    std::vector<Ref<ZVGroupItemsDatModel>> out;
    for (size_t i = 4; i <= n; ++i) out.push_back(member(std::to_string(i), "3"));
    if (n >= 3) out.push_back(member("3", "2"));
    if (n >= 2) out.push_back(member("2", "2"));
    if (n >= 1) out.push_back(member("1", "1"));
    return out;
}

std::string tilesOf(const ZVGroupGridLayout& g) {
    std::string out;
    for (const auto& t : g.tiles)
        out += (t.member ? *t.member->user_id : t.image == kZVGroupInviteTile ? "+" : "-") + " ";
    return out;
}

TEST(GroupMemberGrid, TilesHeaderAndMoreButtonByViewerAndSize) {
    struct Case {
        const char* name;
        size_t members;
        const char* viewer;
        const char* allowInvite;
        int hostType;
        const char* tiles;
        double header;
        const char* more;  // "" when no button
    } cases[] = {
        {"owner of 8: all members and both actions", 8, "1", "0", 1, "1 3 2 4 5 6 7 8 + - ", 305,
         "更多群成员（8）"},
        {"owner of 9: the first 8", 9, "1", "0", 1, "1 3 2 4 5 6 7 8 + - ", 305, "更多群成员（9）"},
        {"admin sees the same actions", 4, "2", "0", 2, "1 3 2 4 + - ", 270, ""},
        {"member of 12 who may invite", 12, "7", "1", 0, "1 3 2 4 5 6 7 8 9 + ", 305,
         "更多群成员（12）"},
        {"member of 10 who may not invite", 10, "7", "0", 0, "1 3 2 4 5 6 7 8 9 10 ", 305,
         "更多群成员（10）"},
        {"member of 11 who may not invite", 11, "7", "0", 0, "1 3 2 4 5 6 7 8 9 10 ", 305,
         "更多群成员（11）"},
        {"five tiles stay on one row", 4, "7", "1", 0, "1 3 2 4 + ", 204, ""},
        {"a sixth starts the second row", 5, "7", "1", 0, "1 3 2 4 5 + ", 270, ""},
        {"viewer not listed: only the flag counts", 3, "99", "1", 0, "1 3 2 + ", 204, ""},
        {"no members, may invite", 0, "1", "1", 0, "+ ", 204, ""},
        {"no members, may not invite", 0, "1", "0", 0, "", 204, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto g = zvGroupGridLayout(group(c.members), c.allowInvite, c.viewer, 375);
        EXPECT_EQ(g.hostType, c.hostType);
        EXPECT_EQ(tilesOf(g), c.tiles);
        EXPECT_EQ(g.header, CGRectMake(0, 0, 375, c.header));
        EXPECT_EQ(g.moreButton, std::string(c.more) != "");
        EXPECT_EQ(g.moreTitle, c.more);
        if (g.moreButton) {
            EXPECT_EQ(g.moreFrame, CGRectMake(87.5, 171, 200, 17));
        }
        EXPECT_LE(g.tiles.size(), 10u);
        for (size_t j = 0; j < g.tiles.size(); ++j) {
            EXPECT_EQ(g.tiles[j].tag, 8000 + static_cast<int>(j));
            EXPECT_EQ(g.tiles[j].frame.origin.x, 15 + 74.0 * (j % 5));
            EXPECT_EQ(g.tiles[j].frame.origin.y, j < 5 ? 15 : 94);
        }
    }
}

TEST(GroupMemberGrid, RoleOrderIsStableAndOddRolesSortFirst) {
    auto g = zvGroupGridLayout(
        {member("a", "3"), member("b", "3"), member("c", "2"), member("d", std::nullopt),
         member("e", "x"), member("f", "1"), member("g", "2"), member("h", "3")},
        "1", "f", 375);
    std::string order;
    for (const auto& m : g.ordered) order += *m->user_id;
    EXPECT_EQ(order, "defcgabh") << "no role and \"x\" count as 0; ties keep the server's order";
    // Records without a user id or duplicated ids do not break the layout.
    auto odd = zvGroupGridLayout({member("", "3"), member("1", "1"), member("1", "1"), nullptr},
                                 "0", "1", 375);
    EXPECT_EQ(odd.hostType, 1);
    EXPECT_EQ(odd.ordered.size(), 3u);
}

TEST(GroupMemberGrid, OnlyTheOwnerIsOfferedTheDismissal) {
    struct Case {
        const char* name;
        std::vector<Ref<ZVGroupItemsDatModel>> members;
        const char* viewer;
        bool owns;
    } cases[] = {
        {"owner", group(2), "1", true},
        {"admin of two", group(2), "2", false},
        {"ordinary member", group(5), "4", false},
        {"ordinary member, empty list", {}, "4", false},
        {"not in the list", group(3), "9", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(zvGroupViewerOwns(zvGroupGridLayout(c.members, "1", c.viewer, 375)), c.owns);
    }
}

TEST(GroupMemberGrid, TileNamesAndBadges) {
    EXPECT_EQ(zvGroupTileName(*member("1", "1", "Dave", "领队")), "领队");
    EXPECT_EQ(zvGroupTileName(*member("1", "1", "Dave", "")), "Dave");
    EXPECT_EQ(zvGroupRoleBadge(*member("1", "1")).text, "群主");
    EXPECT_EQ(zvGroupRoleBadge(*member("1", "1")).colour, "#FC7F85");
    EXPECT_EQ(zvGroupRoleBadge(*member("1", "2")).text, "管理");
    EXPECT_EQ(zvGroupRoleBadge(*member("1", "2")).colour, "#1C91ED");
    EXPECT_EQ(zvGroupRoleBadge(*member("1", "3")).text, "");
}

TEST(GroupBadges, TabBadgeAndGuestLink) {
    const std::pair<long, const char*> badges[] = {{-1, ""},   {0, ""},      {7, "7"},
                                                   {99, "99"}, {100, "99+"}, {12345, "99+"}};
    for (const auto& [n, want] : badges) EXPECT_EQ(zvGroupTabBadge(n), want) << n;

    const std::tuple<const char*, const char*, const char*> links[] = {
        {"http://127.0.0.1:18080", "2000000002",
         "http://127.0.0.1:18080/zv?path=chat%3Fguest%26group_id%3D2000000002"},
        {"https://im.example.test", "2000000002",
         "https://im.example.test/zv?path=chat%3Fguest%26group_id%3D2000000002"},
        {"http://h", "20&x=1 #", "http://h/zv?path=chat%3Fguest%26group_id%3D20%26x%3D1%20%23"},
    };
    for (const auto& [host, id, want] : links) EXPECT_EQ(zvGroupGuestLink(host, id), want);
}

// A fetch that answers when the test says so.
struct ManualFetch {
    std::vector<std::function<void(bool, long)>> open;
    int started = 0;
    ZVGroupUnreadCounter::Fetch fn() {
        return [this](std::function<void(bool, long)> done) {
            ++started;
            open.push_back(std::move(done));
        };
    }
    void answer(bool ok, long n) {
        auto done = std::move(open.front());
        open.erase(open.begin());
        done(ok, n);
    }
};

TEST(GroupUnreadCounter, ABurstOfEventsWaitsAsOneRecount) {
    ManualFetch fetch;
    ZVGroupUnreadCounter counter(fetch.fn());
    std::vector<long> shown;
    counter.onCount = [&](long n) { shown.push_back(n); };
    counter.recount();
    for (int i = 0; i < 200; ++i) counter.recount();
    EXPECT_EQ(fetch.started, 1);
    EXPECT_TRUE(counter.waiting());
    fetch.answer(true, 2);
    EXPECT_EQ(fetch.started, 2) << "one more recount after the burst";
    EXPECT_FALSE(counter.waiting());
    fetch.answer(true, 3);
    EXPECT_EQ(fetch.started, 2);
    EXPECT_EQ(counter.count(), 3);
    EXPECT_EQ(shown, (std::vector<long>{2, 3}));

    // A refusal or failure keeps the count; opening the list clears it.
    counter.recount();
    fetch.answer(false, 0);
    EXPECT_EQ(counter.count(), 3);
    counter.clear();
    EXPECT_EQ(counter.count(), 0);

    // An answer after the counter went away is dropped.
    auto gone = std::make_unique<ZVGroupUnreadCounter>(fetch.fn());
    gone->recount();
    gone.reset();
    fetch.answer(true, 9);
}

class GroupNoticeCountTest : public e2e::HttpE2ETest {};

TEST_F(GroupNoticeCountTest, CountsTheNoticesAfterTheStoredTime) {
    server_->withState([](devhost::State& st) {
        ASSERT_FALSE(st.load(devhost::Json::parse(R"({
          "version": 1, "settings": {"random_header": "a0123456789"},
          "users": [{"user_id": "10000001", "zv_id": "M000000001", "password": "e2e-pass-1", "user_name": "Alice"}],
          "groups": [{"group_id": "2000000001", "members": [{"user_id": "10000001", "role": "1"}]}],
          "group_notices": [
            {"recipient": "10000001", "group_id": "2000000001", "type": "upgrade_admin"},
            {"recipient": "10000001", "group_id": "2000000001", "type": "delMember"}]})")));
    });
    auto login = signIn("M000000001", e2e::kPassword);
    ASSERT_TRUE(login && !login->error());
    auto own = alloc<KBAccountGetModel>();
    own->user_id = std::string("10000001");
    own->saveData();

    ZVGroupUnreadCounter counter(ZVGroupUnreadCounter::noticeFetch());
    counter.recount();
    ASSERT_TRUE(platform::testing::waitFor([&] { return !counter.fetching(); }, 10));
    EXPECT_EQ(counter.count(), 2);

    // Refused: silent, the count stays.
    fault("POST", "/api/srvc/v1/groupNotiGet", {{"reply", {{"s", "-1"}, {"m", "nope"}}}});
    counter.recount();
    ASSERT_TRUE(platform::testing::waitFor([&] { return !counter.fetching(); }, 10));
    EXPECT_EQ(counter.count(), 2);
}

}  // namespace
}  // namespace groupstest
